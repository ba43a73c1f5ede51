// SPDX-License-Identifier: GPL-3.0-or-later
// PipeWire backend: a capture pw_stream on a pw_thread_loop, in the instrument's own
// format (the server converts); a sink named as the target is recorded from its
// monitor. The stream asks the graph for no latency of its own: it runs at the cycle the
// other clients ask for, or the server's default (1024 frames, about a display frame),
// and a long cycle's frames complete several buffers in order. Frames go to the stream
// keeper from the process callback on the library's data thread, its one wake-up per
// cycle; the loop's thread only looks at the keeper now and then, which says when the
// stream leaves the graph to rest (a stopped instrument leaves the graph alone) and when
// it has failed; a queued buffer brings it back through an event of the loop, so the
// GUI thread never waits on the server. Every wait for the server is bounded: a server
// that is gone or frozen is reported, never waited on.
#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/json.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/wavein/backend_factories.h"
#include "platform/wavein/c_callback.h"
#include "platform/wavein/caps_fields.h"
#include "platform/wavein/client_identity.h"
#include "platform/wavein/stream_keeper.h"

namespace {

using Clock = StreamKeeper::Clock;

constexpr int64_t nanoseconds(Clock::duration d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); }
constexpr int64_t answerLimitNs = nanoseconds(StreamKeeper::serverAnswerLimit);
constexpr int64_t probeLimitNs = nanoseconds(StreamKeeper::serverProbeLimit);
constexpr uint32_t maxRate = 768000;

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// "PipeWire", or "PipeWire « target »".
std::string named(const std::string& target) { return target.empty() ? "PipeWire" : "PipeWire « " + target + " »"; }

// The library's method calls are macros that cast the C way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
void addCoreListener(pw_core* c, spa_hook* h, const pw_core_events* e, void* data) {
  pw_core_add_listener(c, h, e, data);
}
int coreSync(pw_core* c) { return pw_core_sync(c, PW_ID_CORE, 0); }
pw_registry* registryOf(pw_core* c) { return pw_core_get_registry(c, PW_VERSION_REGISTRY, 0); }
void addRegistryListener(pw_registry* r, spa_hook* h, const pw_registry_events* e, void* data) {
  pw_registry_add_listener(r, h, e, data);
}
pw_metadata* bindMetadata(pw_registry* r, uint32_t id) {
  return static_cast<pw_metadata*>(pw_registry_bind(r, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
}
void addMetadataListener(pw_metadata* m, spa_hook* h, const pw_metadata_events* e, void* data) {
  pw_metadata_add_listener(m, h, e, data);
}
#pragma GCC diagnostic pop

timespec nsFromNow(pw_thread_loop* loop, int64_t ns) {
  timespec t{};
  pw_thread_loop_get_time(loop, &t, ns);
  return t;
}

// One connection to the server: a thread loop, a context that names the program and
// its core. Everything but the constructor, connect() and the destructor runs with the
// loop locked.
class Connection {
 public:
  Connection() {
    initLibrary();
    loop_ = pw_thread_loop_new("trazan-pipewire", nullptr);
    if (!loop_) return;
    pw_properties* p = pw_properties_new(PW_KEY_APP_NAME, std::string(clientIdentity::applicationName).c_str(),
                                         PW_KEY_APP_ICON_NAME, std::string(clientIdentity::iconName).c_str(),
                                         PW_KEY_APP_ID, std::string(clientIdentity::iconName).c_str(), nullptr);
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), p, 0);
  }
  ~Connection() {
    if (loop_) pw_thread_loop_stop(loop_);
    // The loop's thread has ended: nothing runs callbacks any more.
    if (registry_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    if (core_) {
      spa_hook_remove(&coreHook_);
      pw_core_disconnect(core_);
    }
    if (context_) pw_context_destroy(context_);
    if (loop_) pw_thread_loop_destroy(loop_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  pw_thread_loop* threadLoop() const { return loop_; }
  pw_loop* loop() const { return pw_thread_loop_get_loop(loop_); }
  pw_core* core() const { return core_; }
  void lock() {
    if (loop_) pw_thread_loop_lock(loop_);
  }
  void unlock() {
    if (loop_) pw_thread_loop_unlock(loop_);
  }

  // Connects and waits, at most limitNs, for the server's first answer. Starts the
  // loop's thread; the loop is left unlocked whatever the outcome.
  bool connect(int64_t limitNs, std::string& reason) {
    if (!context_) {
      reason = "PipeWire : bibliothèque indisponible";
      return false;
    }
    if (pw_thread_loop_start(loop_) < 0) {
      reason = "PipeWire : fil de la boucle non créé";
      return false;
    }
    std::lock_guard held(*this);
    core_ = pw_context_connect(context_, nullptr, 0);
    if (!core_) {
      reason = "PipeWire : pas de serveur (" + std::string(std::strerror(errno)) + ")";
      return false;
    }
    static const pw_core_events events = [] {
      pw_core_events e{};
      e.version = PW_VERSION_CORE_EVENTS;
      e.done = &Connection::onDone;
      e.error = &Connection::onError;
      return e;
    }();
    addCoreListener(core_, &coreHook_, &events, this);
    if (!roundTrip(limitNs)) {
      reason = serverLost_ ? "PipeWire : " + lastError_ : "PipeWire : le serveur ne répond pas";
      return false;
    }
    if (noMemory_) throw std::bad_alloc();
    return true;
  }

  // Waits until the server has answered everything asked so far; false on time-out or
  // when the server went away.
  bool roundTrip(int64_t limitNs) {
    const int seq = coreSync(core_);
    timespec until = nsFromNow(loop_, limitNs);
    while (doneSeq_ != seq && !serverLost_)
      if (pw_thread_loop_timed_wait_full(loop_, &until) == -ETIMEDOUT) break;
    return doneSeq_ == seq && !serverLost_;
  }

  bool serverLost() const { return serverLost_; }
  // A callback of the library ran out of memory.
  bool noMemory() const { return noMemory_; }
  void setNoMemory() { noMemory_ = true; }
  const std::string& lastError() const { return lastError_; }

  // Called, on the loop's thread, when the server goes away after connect().
  void onLost(void (*callback)(void*), void* data) {
    lostCallback_ = callback;
    lostData_ = data;
  }

  pw_registry* registry() {
    if (!registry_) registry_ = registryOf(core_);
    return registry_;
  }

 private:
  static void onDone(void* data, uint32_t id, int seq) noexcept {
    auto* self = static_cast<Connection*>(data);
    if (id != PW_ID_CORE) return;
    self->doneSeq_ = seq;
    pw_thread_loop_signal(self->loop_, false);
  }
  static void onError(void* data, uint32_t id, int, int res, const char* message) noexcept {
    auto* self = static_cast<Connection*>(data);
    // Errors of other objects reach their own listeners (the stream's state).
    if (id != PW_ID_CORE) return;
    cCallback([&] { self->lastError_ = message ? message : std::strerror(-res); }, [self] {
      self->lastError_.clear();
      self->noMemory_ = true;
    });
    if (res == -EPIPE) {
      self->serverLost_ = true;
      if (self->lostCallback_) self->lostCallback_(self->lostData_);
    }
    pw_thread_loop_signal(self->loop_, false);
  }

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_registry* registry_ = nullptr;
  spa_hook coreHook_{};
  int doneSeq_ = -1;
  bool serverLost_ = false;
  bool noMemory_ = false;
  std::string lastError_;
  void (*lostCallback_)(void*) = nullptr;
  void* lostData_ = nullptr;
};


// The audio sources (and sinks, whose monitors can be recorded) the registry lists,
// and the default source the session manager's metadata names.
class SourceList {
 public:
  explicit SourceList(Connection& c) : c_(c) {
    static const pw_registry_events events = [] {
      pw_registry_events e{};
      e.version = PW_VERSION_REGISTRY_EVENTS;
      e.global = &SourceList::onGlobal;
      return e;
    }();
    addRegistryListener(c_.registry(), &registryHook_, &events, this);
  }
  ~SourceList() {
    spa_hook_remove(&registryHook_);
    if (metadata_) {
      spa_hook_remove(&metadataHook_);
      pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata_));
    }
  }
  SourceList(const SourceList&) = delete;
  SourceList& operator=(const SourceList&) = delete;

  // Two round trips: the globals, then what the metadata bound on the first says.
  bool load(int64_t limitNs) { return c_.roundTrip(limitNs) && (!metadata_ || c_.roundTrip(limitNs)); }

  struct Node {
    std::string name, serial, description;
    bool sink = false;  // recorded from its monitor
  };
  // A node named or numbered target, or the default source when target is empty.
  const Node* find(const std::string& target) const {
    const std::string& want = target.empty() ? defaultSource_ : target;
    if (want.empty()) return nullptr;
    for (const auto& [id, n] : nodes_)
      if (n.name == want || (!target.empty() && n.serial == want)) return &n;
    return nullptr;
  }

 private:
  static void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) noexcept {
    auto* self = static_cast<SourceList*>(data);
    cCallback([&] { self->takeGlobal(id, type, props); }, [self] { self->c_.setNoMemory(); });
  }

  void takeGlobal(uint32_t id, const char* type, const spa_dict* props) {
    if (!props) return;
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
      const char* mediaClass = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
      if (!mediaClass || (std::strcmp(mediaClass, "Audio/Source") != 0 && std::strcmp(mediaClass, "Audio/Sink") != 0 &&
                          std::strcmp(mediaClass, "Audio/Duplex") != 0))
        return;
      Node n;
      const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
      const char* serial = spa_dict_lookup(props, PW_KEY_OBJECT_SERIAL);
      const char* description = spa_dict_lookup(props, PW_KEY_NODE_DESCRIPTION);
      const char* nick = spa_dict_lookup(props, PW_KEY_NODE_NICK);
      n.name = name ? name : "";
      n.serial = serial ? serial : "";
      n.description = description ? description : nick ? nick : n.name;
      // What is recorded from a sink is its monitor.
      n.sink = std::strcmp(mediaClass, "Audio/Sink") == 0;
      if (n.sink) n.description = "Moniteur de " + n.description;
      nodes_[id] = std::move(n);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0 && !metadata_) {
      const char* name = spa_dict_lookup(props, PW_KEY_METADATA_NAME);
      if (!name || std::strcmp(name, "default") != 0) return;
      metadata_ = bindMetadata(c_.registry(), id);
      if (!metadata_) return;
      static const pw_metadata_events events = [] {
        pw_metadata_events e{};
        e.version = PW_VERSION_METADATA_EVENTS;
        e.property = &SourceList::onProperty;
        return e;
      }();
      addMetadataListener(metadata_, &metadataHook_, &events, this);
    }
  }

  // "default.audio.source" = { "name": "..." }
  static int onProperty(void* data, uint32_t subject, const char* key, const char*, const char* value) noexcept {
    auto* self = static_cast<SourceList*>(data);
    if (subject != PW_ID_CORE || !key || !value || std::strcmp(key, "default.audio.source") != 0) return 0;
    cCallback([&] { self->takeDefault(value); }, [self] { self->c_.setNoMemory(); });
    return 0;
  }

  void takeDefault(const char* value) {
    spa_json it[2];
    spa_json_init(&it[0], value, std::strlen(value));
    if (spa_json_enter_object(&it[0], &it[1]) <= 0) return;
    char k[64];
    while (spa_json_get_string(&it[1], k, sizeof k) > 0) {
      char v[256];
      if (std::strcmp(k, "name") == 0 && spa_json_get_string(&it[1], v, sizeof v) > 0) {
        defaultSource_ = v;
        break;
      }
      const char* skipped;
      if (spa_json_next(&it[1], &skipped) <= 0) break;
    }
  }

  Connection& c_;
  spa_hook registryHook_{};
  pw_metadata* metadata_ = nullptr;
  spa_hook metadataHook_{};
  std::map<uint32_t, Node> nodes_;
  std::string defaultSource_;
};

class PipewireStream final : public KeptStream {
 public:
  // sinkTarget: the target is a sink, whose monitor is recorded.
  PipewireStream(std::unique_ptr<Connection> c, std::string target, bool sinkTarget, const PCMWAVEFORMAT& f)
      : c_(std::move(c)), target_(std::move(target)), sinkTarget_(sinkTarget), format_(f) {}

  ~PipewireStream() override {
    // Stops the loop's thread first: from then on no callback runs.
    pw_thread_loop_stop(c_->threadLoop());
    if (stream_) {
      spa_hook_remove(&streamHook_);
      pw_stream_destroy(stream_);
    }
    if (wake_) pw_loop_destroy_source(c_->loop(), wake_);
    if (lookTimer_) pw_loop_destroy_source(c_->loop(), lookTimer_);
    c_.reset();
  }

  MMRESULT start(FrameSink& sink, std::string& reason) override {
    std::lock_guard held(*c_);
    KeeperSetup setup;
    setup.rate = format_.wf.nSamplesPerSec;
    setup.name = named(target_);
    keep(sink, std::move(setup), &PipewireStream::onQueued, this);
    if (c_->serverLost()) {
      reason = "PipeWire : " + c_->lastError();
      return MMSYSERR_NODRIVER;
    }
    pw_properties* p = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE,
        std::string(clientIdentity::pipewireRole).c_str(), PW_KEY_APP_NAME,
        std::string(clientIdentity::applicationName).c_str(), PW_KEY_APP_ICON_NAME,
        std::string(clientIdentity::iconName).c_str(), PW_KEY_NODE_NAME, "trazan", PW_KEY_NODE_DESCRIPTION,
        std::string(clientIdentity::streamDescription).c_str(), PW_KEY_MEDIA_NAME,
        std::string(clientIdentity::streamDescription).c_str(), nullptr);
    if (!target_.empty()) {
      pw_properties_set(p, PW_KEY_TARGET_OBJECT, target_.c_str());
      // The source asked for, or nothing: a stream moved elsewhere would show other signals.
      pw_properties_set(p, PW_KEY_NODE_DONT_RECONNECT, "true");
      // The session manager links a sink named as the target only to a stream that asks
      // for a sink's capture: its monitor, which is what a user means.
      if (sinkTarget_) pw_properties_set(p, PW_KEY_STREAM_CAPTURE_SINK, "true");
    }
    stream_ = pw_stream_new(c_->core(), "Trazan", p);
    if (!stream_) {
      reason = "PipeWire : flux non créé (" + std::string(std::strerror(errno)) + ")";
      return MMSYSERR_NOMEM;
    }
    static const pw_stream_events events = [] {
      pw_stream_events e{};
      e.version = PW_VERSION_STREAM_EVENTS;
      e.state_changed = &PipewireStream::onState;
      e.io_changed = &PipewireStream::onIo;
      e.param_changed = &PipewireStream::onParam;
      e.process = &PipewireStream::onProcess;
      return e;
    }();
    pw_stream_add_listener(stream_, &streamHook_, &events, this);
    wake_ = pw_loop_add_event(c_->loop(), &PipewireStream::onWake, this);
    lookTimer_ = pw_loop_add_timer(c_->loop(), &PipewireStream::onLookTimer, this);
    if (!wake_ || !lookTimer_) {
      reason = "PipeWire : événements de la boucle non créés";
      return MMSYSERR_NOMEM;
    }
    if (int err = connectStream(); err < 0) {
      reason = named(target_) + " : " + std::strerror(-err);
      return MMSYSERR_NODRIVER;
    }
    c_->onLost(&PipewireStream::onServerLost, this);
    running_ = true;
    apply(keeper().look(Clock::now()));
    running();
    return MMSYSERR_NOERROR;
  }

 private:
  int connectStream() {
    uint8_t buffer[512];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, buffer, sizeof buffer);
    spa_audio_info_raw info{};
    info.format = format_.wBitsPerSample == 8 ? SPA_AUDIO_FORMAT_U8 : SPA_AUDIO_FORMAT_S16_LE;
    info.rate = format_.wf.nSamplesPerSec;
    info.channels = format_.wf.nChannels;
    if (info.channels == 1) {
      info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    } else {
      info.position[0] = SPA_AUDIO_CHANNEL_FL;
      info.position[1] = SPA_AUDIO_CHANNEL_FR;
    }
    const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
    // The frames are taken on the data thread that the graph wakes anyway: handing each
    // cycle to the loop's thread would wake a second one.
    const auto flags =
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    linked_ = false;
    lastCycleEnd_ = 0;
    const int err = pw_stream_connect(stream_, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1);
    connected_ = err >= 0;
    return err;
  }

  // ---- on the loop's thread -------------------------------------------------------

  // What the keeper says when asked, on the loop's thread: the deliveries do not ask, so
  // it is asked again within a rest's wait at the latest, and a stream that nothing
  // wants rests within two. The stream leaves the graph from the timer, never from
  // inside its own callbacks.
  void apply(const StreamKeeper::Decision& look) {
    const Clock::time_point now = Clock::now();
    const Clock::time_point next = std::min(look.next, now + keeper().setup().restAfter);
    if (look.verdict == StreamKeeper::Verdict::rest) {
      timespec soon{0, 1};
      pw_loop_update_timer(c_->loop(), lookTimer_, &soon, nullptr, false);
    } else if (look.verdict == StreamKeeper::Verdict::go && keeper().rearm(next, now)) {
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(next.time_since_epoch()).count();
      timespec at{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
      pw_loop_update_timer(c_->loop(), lookTimer_, &at, nullptr, true);
    }
  }

  // Every buffer the stream holds: one left queued would hold the next cycle's frames
  // back, and a full queue drops the oldest. The graph's clock says where each cycle
  // starts: one that starts later than the last one ended, with no buffer held over for
  // it, ran without this stream, whose frames of that cycle are lost (or were never
  // made, when the driver itself came late: the keeper is told it cannot say how many).
  // On the library's data thread, the only one the graph wakes each cycle.
  static void onProcess(void* data) noexcept {
    auto* self = static_cast<PipewireStream*>(data);
    self->guarded([self] { self->process(); });
  }

  void process() {
    StreamKeeper& k = keeper();
    int buffers = 0;
    while (pw_buffer* b = pw_stream_dequeue_buffer(stream_)) {
      if (++buffers == 1 && cycleMissed()) k.skipped(0);
      const spa_data& d = b->buffer->datas[0];
      if (d.data && d.chunk) {
        const uint32_t offset = std::min(d.chunk->offset, d.maxsize);
        const uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
        k.frames(static_cast<const char*>(d.data) + offset, size / format_.wf.nBlockAlign);
      }
      pw_stream_queue_buffer(stream_, b);
    }
    if (buffers > 1) lastCycleEnd_ = 0;  // caught up: what came late was not lost
  }

  bool cycleMissed() {
    const spa_io_position* position = position_.load(std::memory_order_acquire);
    if (!position) return false;
    const spa_io_clock& clock = position->clock;
    const bool missed = lastCycleEnd_ != 0 && clock.position > lastCycleEnd_;
    lastCycleEnd_ = clock.position + clock.duration;
    return missed;
  }

  static void onIo(void* data, uint32_t id, void* area, uint32_t size) noexcept {
    auto* self = static_cast<PipewireStream*>(data);
    if (id == SPA_IO_Position)
      self->position_.store(area && size >= sizeof(spa_io_position) ? static_cast<spa_io_position*>(area) : nullptr,
                            std::memory_order_release);
  }

  static void onLookTimer(void* data, uint64_t) noexcept {
    auto* self = static_cast<PipewireStream*>(data);
    self->guarded([self] {
      if (!self->keeper().resting()) return self->apply(self->keeper().look(Clock::now()));
      if (!self->connected_) return;
      self->disconnecting_ = true;
      pw_stream_disconnect(self->stream_);
      self->disconnecting_ = self->connected_ = false;
    });
  }

  static void onQueued(void* data) {
    auto* self = static_cast<PipewireStream*>(data);
    pw_loop_signal_event(self->c_->loop(), self->wake_);
  }

  static void onWake(void* data, uint64_t) noexcept {
    auto* self = static_cast<PipewireStream*>(data);
    self->guarded([self] { self->resume(); });
  }

  void resume() {
    StreamKeeper& k = keeper();
    if (!k.resting() || k.hasFailed()) return;
    if (int err = connected_ ? 0 : connectStream(); err < 0) {
      k.failed(MMSYSERR_NODRIVER, named(target_) + " : " + std::strerror(-err));
      return;
    }
    k.resumed(Clock::now(), std::nullopt);
    apply(k.look(Clock::now()));
  }

  // A format is set once the session manager has linked the stream to its source.
  static void onParam(void* data, uint32_t id, const spa_pod* param) {
    auto* self = static_cast<PipewireStream*>(data);
    if (id == SPA_PARAM_Format && param) self->linked_ = true;
  }

  static void onState(void* data, pw_stream_state, pw_stream_state state, const char* error) noexcept {
    auto* self = static_cast<PipewireStream*>(data);
    if (!self->running_ || self->disconnecting_) return;
    self->guarded([&] { self->stateFailed(state, error); });
  }

  void stateFailed(pw_stream_state state, const char* error) {
    if (state != PW_STREAM_STATE_ERROR && state != PW_STREAM_STATE_UNCONNECTED) return;
    std::string why;
    if (c_->serverLost()) {
      why = "PipeWire : " + c_->lastError();
    } else if (!linked_) {
      // Never linked: the session manager would not give it the source it named.
      why = named(target_) + " : liaison refusée par le gestionnaire de session";
    } else if (state == PW_STREAM_STATE_ERROR) {
      why = named(target_) + " : " + (error ? error : "erreur du flux");
    } else {
      // Its node was taken away: the source is gone and the stream was told not to move.
      why = named(target_) + " : source retirée";
    }
    keeper().failed(MMSYSERR_NODRIVER, why);
  }

  static void onServerLost(void* data) noexcept {
    auto* self = static_cast<PipewireStream*>(data);
    self->guarded([self] { self->keeper().failed(MMSYSERR_NODRIVER, "PipeWire : " + self->c_->lastError()); });
  }

  std::unique_ptr<Connection> c_;
  std::string target_;
  bool sinkTarget_;
  PCMWAVEFORMAT format_;
  pw_stream* stream_ = nullptr;
  spa_hook streamHook_{};
  spa_source* wake_ = nullptr;
  spa_source* lookTimer_ = nullptr;
  // The loop's thread only, once started.
  bool running_ = false;
  bool connected_ = false;
  bool disconnecting_ = false;  // on purpose, to rest
  bool linked_ = false;         // since the last connection
  std::atomic<spa_io_position*> position_{nullptr};
  uint64_t lastCycleEnd_ = 0;  // the data thread's: where the graph's last cycle with this stream ended
};

// The node a target names (the default source for none), with the connection locked;
// null with reason when there is none.
const SourceList::Node* findTarget(Connection& c, SourceList& sources, const std::string& target, std::string& reason) {
  if (!sources.load(answerLimitNs)) {
    reason = c.serverLost() ? "PipeWire : " + c.lastError() : "PipeWire : le serveur ne répond pas";
    return nullptr;
  }
  if (c.noMemory()) throw std::bad_alloc();
  const SourceList::Node* n = sources.find(target);
  if (!n) reason = target.empty() ? "PipeWire : aucune source par défaut" : "PipeWire : cible « " + target + " » introuvable";
  return n;
}

class PipewireBackend final : public InputBackend {
 public:
  explicit PipewireBackend(std::string target) : target_(std::move(target)) {}

  std::string name() const override { return named(target_); }

  // The node found, by its name, whether it was named by its serial or is the default.
  std::string resolvedName() const override {
    std::lock_guard held(resolvedM_);
    return resolved_.empty() ? std::string() : "pipewire:" + resolved_;
  }

  MMRESULT getDevCaps(WAVEINCAPS& caps, std::string& reason) override {
    Connection c;
    if (!c.connect(answerLimitNs, reason)) return MMSYSERR_BADDEVICEID;
    std::lock_guard held(c);
    SourceList sources(c);
    const SourceList::Node* n = findTarget(c, sources, target_, reason);
    if (!n) return MMSYSERR_BADDEVICEID;
    caps = serverSourceCaps(n->description, pw_get_library_version());
    std::lock_guard keep(resolvedM_);
    resolved_ = n->name;
    return MMSYSERR_NOERROR;
  }

  MMRESULT open(const PCMWAVEFORMAT& f, std::unique_ptr<InputStream>& stream, std::string& reason) override {
    if (MMRESULT r = serverRateRefused(f.wf.nSamplesPerSec, maxRate, "PipeWire", reason)) return r;
    auto c = std::make_unique<Connection>();
    if (!c->connect(answerLimitNs, reason)) return MMSYSERR_BADDEVICEID;
    bool sinkTarget = false;
    if (!target_.empty()) {
      std::lock_guard held(*c);
      SourceList sources(*c);
      const SourceList::Node* n = findTarget(*c, sources, target_, reason);
      if (!n) return MMSYSERR_BADDEVICEID;
      sinkTarget = n->sink;
    }
    stream = std::make_unique<PipewireStream>(std::move(c), target_, sinkTarget, f);
    return MMSYSERR_NOERROR;
  }

 private:
  std::string target_;
  // A query left behind by its caller may still answer.
  mutable std::mutex resolvedM_;
  std::string resolved_;
};

}  // namespace

bool pipewireServerAnswers() {
  Connection c;
  std::string reason;
  return c.connect(probeLimitNs, reason);
}

std::unique_ptr<InputBackend> makePipewireBackend(std::string target) {
  return std::make_unique<PipewireBackend>(std::move(target));
}
