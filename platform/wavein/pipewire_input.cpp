// SPDX-License-Identifier: GPL-3.0-or-later
// PipeWire backend: a capture pw_stream on a pw_thread_loop, in the instrument's own
// format (the server converts), asking the graph for about one delivery per buffer
// (200 frames at the rate, in a cycle of at least 5 ms). Frames go to the sink from the stream's
// process callback. While nothing is wanted for a while the stream is disconnected, so
// a stopped instrument leaves the graph alone; a queued buffer brings it back through
// an event of the loop, so the GUI thread never waits on the server. Every wait for
// the server is bounded: a server that is gone or frozen is reported, never waited on.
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
#include <string>

#include "platform/wavein/caps_fields.h"
#include "platform/wavein/client_identity.h"
#include "platform/wavein/graph_cycle.h"
#include "platform/wavein/input_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

// Under the wave-input layer's own bound, so that the box says which server is silent.
constexpr int64_t answerLimitNs = 4'000'000'000;
constexpr int64_t probeLimitNs = 1'000'000'000;
// Longer than any gap between two passes, so a running instrument never rests.
constexpr auto restAfter = std::chrono::milliseconds(500);
constexpr auto watchEvery = std::chrono::seconds(1);
// How long a wanted stream may bring nothing before its source counts as gone: longer
// than the session manager takes to link a stream or a source to come back from suspend.
constexpr auto minimumStall = std::chrono::seconds(5);
constexpr uint32_t maxRate = 768000;

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

std::string quoted(const std::string& target) { return target.empty() ? std::string() : " « " + target + " »"; }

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
  // loop's thread; the loop is left locked whatever the outcome.
  bool connect(int64_t limitNs, std::string& reason) {
    if (!context_) {
      reason = "PipeWire : bibliothèque indisponible";
      lock();
      return false;
    }
    if (pw_thread_loop_start(loop_) < 0) {
      reason = "PipeWire : fil de la boucle non créé";
      lock();
      return false;
    }
    lock();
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
  static void onDone(void* data, uint32_t id, int seq) {
    auto* self = static_cast<Connection*>(data);
    if (id != PW_ID_CORE) return;
    self->doneSeq_ = seq;
    pw_thread_loop_signal(self->loop_, false);
  }
  static void onError(void* data, uint32_t id, int, int res, const char* message) {
    auto* self = static_cast<Connection*>(data);
    // Errors of other objects reach their own listeners (the stream's state).
    if (id != PW_ID_CORE) return;
    self->lastError_ = message ? message : std::strerror(-res);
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
  static void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
    auto* self = static_cast<SourceList*>(data);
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
      if (std::strcmp(mediaClass, "Audio/Sink") == 0) n.description = "Moniteur de " + n.description;
      self->nodes_[id] = std::move(n);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0 && !self->metadata_) {
      const char* name = spa_dict_lookup(props, PW_KEY_METADATA_NAME);
      if (!name || std::strcmp(name, "default") != 0) return;
      self->metadata_ = bindMetadata(self->c_.registry(), id);
      if (!self->metadata_) return;
      static const pw_metadata_events events = [] {
        pw_metadata_events e{};
        e.version = PW_VERSION_METADATA_EVENTS;
        e.property = &SourceList::onProperty;
        return e;
      }();
      addMetadataListener(self->metadata_, &self->metadataHook_, &events, self);
    }
  }

  // "default.audio.source" = { "name": "..." }
  static int onProperty(void* data, uint32_t subject, const char* key, const char*, const char* value) {
    auto* self = static_cast<SourceList*>(data);
    if (subject != PW_ID_CORE || !key || !value || std::strcmp(key, "default.audio.source") != 0) return 0;
    spa_json it[2];
    spa_json_init(&it[0], value, std::strlen(value));
    if (spa_json_enter_object(&it[0], &it[1]) <= 0) return 0;
    char k[64];
    while (spa_json_get_string(&it[1], k, sizeof k) > 0) {
      char v[256];
      if (std::strcmp(k, "name") == 0 && spa_json_get_string(&it[1], v, sizeof v) > 0) {
        self->defaultSource_ = v;
        break;
      }
      const char* skipped;
      if (spa_json_next(&it[1], &skipped) <= 0) break;
    }
    return 0;
  }

  Connection& c_;
  spa_hook registryHook_{};
  pw_metadata* metadata_ = nullptr;
  spa_hook metadataHook_{};
  std::map<uint32_t, Node> nodes_;
  std::string defaultSource_;
};

class PipewireStream final : public InputStream {
 public:
  PipewireStream(std::unique_ptr<Connection> c, std::string target, const PCMWAVEFORMAT& f)
      : c_(std::move(c)), target_(std::move(target)), format_(f) {
    const uint32_t rate = std::max<uint32_t>(f.wf.nSamplesPerSec, 1);
    latency_ = std::to_string(graphCycle::cycleFor(rate)) + "/" + std::to_string(graphCycle::graphRate);
    const auto bufferTime = std::chrono::microseconds(1'000'000ull * graphCycle::bufferFrames / rate);
    stall_ = std::max<Clock::duration>(minimumStall, 3 * bufferTime);
  }

  ~PipewireStream() override {
    // Stops the loop's thread first: from then on no callback runs.
    pw_thread_loop_stop(c_->threadLoop());
    if (stream_) {
      spa_hook_remove(&streamHook_);
      pw_stream_destroy(stream_);
    }
    if (wake_) pw_loop_destroy_source(c_->loop(), wake_);
    if (restTimer_) pw_loop_destroy_source(c_->loop(), restTimer_);
    if (watchTimer_) pw_loop_destroy_source(c_->loop(), watchTimer_);
    c_.reset();
  }

  MMRESULT start(FrameSink& sink, std::string& reason) override {
    std::lock_guard held(*c_);
    sink_ = &sink;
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
        std::string(clientIdentity::streamDescription).c_str(), PW_KEY_NODE_LATENCY, latency_.c_str(), nullptr);
    if (!target_.empty()) {
      pw_properties_set(p, PW_KEY_TARGET_OBJECT, target_.c_str());
      // The source asked for, or nothing: a stream moved elsewhere would show other signals.
      pw_properties_set(p, PW_KEY_NODE_DONT_RECONNECT, "true");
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
      e.process = &PipewireStream::onProcess;
      return e;
    }();
    pw_stream_add_listener(stream_, &streamHook_, &events, this);
    wake_ = pw_loop_add_event(c_->loop(), &PipewireStream::onWake, this);
    restTimer_ = pw_loop_add_timer(c_->loop(), &PipewireStream::onRestTimer, this);
    watchTimer_ = pw_loop_add_timer(c_->loop(), &PipewireStream::onWatch, this);
    if (!wake_ || !restTimer_ || !watchTimer_) {
      reason = "PipeWire : événements de la boucle non créés";
      return MMSYSERR_NOMEM;
    }
    if (int err = connectStream(); err < 0) {
      reason = "PipeWire" + quoted(target_) + " : " + std::strerror(-err);
      return MMSYSERR_NODRIVER;
    }
    c_->onLost(&PipewireStream::onServerLost, this);
    lastFrames_ = Clock::now();
    timespec every{std::chrono::duration_cast<std::chrono::seconds>(watchEvery).count(), 0};
    pw_loop_update_timer(c_->loop(), watchTimer_, &every, &every, false);
    running_ = true;
    return MMSYSERR_NOERROR;
  }

  void bufferQueued() override {
    queued_.fetch_add(1);
    if (resting_.load()) pw_loop_signal_event(c_->loop(), wake_);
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
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
    return pw_stream_connect(stream_, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1);
  }

  void fail(MMRESULT code, const std::string& reason) {
    if (failed_) return;
    failed_ = true;
    sink_->failed(code, reason);
  }

  // ---- on the loop's thread -------------------------------------------------------

  static void onProcess(void* data) {
    auto* self = static_cast<PipewireStream*>(data);
    pw_buffer* b = pw_stream_dequeue_buffer(self->stream_);
    if (!b) return;
    const spa_data& d = b->buffer->datas[0];
    if (d.data && d.chunk) {
      const uint32_t offset = std::min(d.chunk->offset, d.maxsize);
      const uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
      const uint32_t frames = size / self->format_.wf.nBlockAlign;
      if (frames > 0) {
        self->sink_->frames(static_cast<const char*>(d.data) + offset, frames);
        self->lastFrames_ = Clock::now();
      }
    }
    pw_stream_queue_buffer(self->stream_, b);
    if (!self->restArmed_ && self->sink_->framesWanted() == 0) {
      self->restArmed_ = true;
      self->queuedWhenArmed_ = self->queued_.load();
      timespec after{0, std::chrono::duration_cast<std::chrono::nanoseconds>(restAfter).count()};
      pw_loop_update_timer(self->c_->loop(), self->restTimer_, &after, nullptr, false);
    }
  }

  // No buffer queued since the timer was set and none wanted: the stream leaves the
  // graph until a buffer is queued. (Wanted alone is not enough: it is 0 too between a
  // buffer's completion and its re-queue, and while frames kept from the last delivery
  // cover a queued buffer that the next delivery completes.)
  static void onRestTimer(void* data, uint64_t) {
    auto* self = static_cast<PipewireStream*>(data);
    self->restArmed_ = false;
    if (self->resting_.load() || self->failed_) return;
    self->resting_.store(true);
    // Checked after resting_ is set, so a buffer queued meanwhile is not missed.
    if (self->queued_.load() != self->queuedWhenArmed_ || self->sink_->framesWanted() != 0) {
      self->resting_.store(false);
      return;
    }
    self->disconnecting_ = true;
    pw_stream_disconnect(self->stream_);
    self->disconnecting_ = false;
  }

  static void onWake(void* data, uint64_t) {
    auto* self = static_cast<PipewireStream*>(data);
    if (!self->resting_.load() || self->failed_) return;
    self->resting_.store(false);
    self->lastFrames_ = Clock::now();
    if (int err = self->connectStream(); err < 0)
      self->fail(MMSYSERR_NODRIVER, "PipeWire" + quoted(self->target_) + " : " + std::strerror(-err));
  }

  static void onWatch(void* data, uint64_t) {
    auto* self = static_cast<PipewireStream*>(data);
    if (self->resting_.load() || self->failed_) return;
    const auto silent = Clock::now() - self->lastFrames_;
    if (silent <= self->stall_) return;
    if (self->sink_->framesWanted() == 0) {
      self->lastFrames_ = Clock::now();
      return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silent).count();
    self->fail(MMSYSERR_NODRIVER,
               "PipeWire" + quoted(self->target_) + " : aucun échantillon depuis " + std::to_string(seconds) + " s");
  }

  static void onState(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* self = static_cast<PipewireStream*>(data);
    if (!self->running_ || self->disconnecting_) return;
    if (state == PW_STREAM_STATE_ERROR) {
      self->fail(MMSYSERR_NODRIVER, "PipeWire" + quoted(self->target_) + " : " + (error ? error : "erreur du flux"));
    } else if (state == PW_STREAM_STATE_UNCONNECTED) {
      // Its node was taken away: the source is gone and the stream was told not to move.
      self->fail(MMSYSERR_NODRIVER, self->c_->serverLost() ? "PipeWire : " + self->c_->lastError()
                                                           : "PipeWire" + quoted(self->target_) + " : source retirée");
    }
  }

  static void onServerLost(void* data) {
    auto* self = static_cast<PipewireStream*>(data);
    self->fail(MMSYSERR_NODRIVER, "PipeWire : " + self->c_->lastError());
  }

  std::unique_ptr<Connection> c_;
  std::string target_;
  PCMWAVEFORMAT format_;
  std::string latency_;
  Clock::duration stall_{};
  FrameSink* sink_ = nullptr;
  pw_stream* stream_ = nullptr;
  spa_hook streamHook_{};
  spa_source* wake_ = nullptr;
  spa_source* restTimer_ = nullptr;
  spa_source* watchTimer_ = nullptr;
  // The loop's thread only, once started.
  bool running_ = false;
  bool disconnecting_ = false;  // on purpose, to rest
  bool restArmed_ = false;
  uint32_t queuedWhenArmed_ = 0;
  bool failed_ = false;
  Clock::time_point lastFrames_{};
  // Shared with the GUI thread's bufferQueued().
  std::atomic<bool> resting_{false};
  std::atomic<uint32_t> queued_{0};
};

class PipewireBackend final : public InputBackend {
 public:
  explicit PipewireBackend(std::string target) : target_(std::move(target)) {}

  MMRESULT getDevCaps(WAVEINCAPS& caps, std::string& reason) override {
    Connection c;
    const bool up = c.connect(answerLimitNs, reason);
    std::lock_guard held(c, std::adopt_lock);
    if (!up) return MMSYSERR_BADDEVICEID;
    SourceList sources(c);
    if (!sources.load(answerLimitNs)) {
      reason = c.serverLost() ? "PipeWire : " + c.lastError() : "PipeWire : le serveur ne répond pas";
      return MMSYSERR_BADDEVICEID;
    }
    const SourceList::Node* n = sources.find(target_);
    if (!n) {
      reason = target_.empty() ? "PipeWire : aucune source par défaut" : "PipeWire : cible « " + target_ + " » introuvable";
      return MMSYSERR_BADDEVICEID;
    }
    caps = {};
    // The server converts to any rate, width and channel count.
    caps.dwFormats = 0x0FFF;
    caps.wChannels = 2;
    caps.vDriverVersion = driverVersionOf(pw_get_library_version());
    copyName(caps.szPname, n->description);
    return MMSYSERR_NOERROR;
  }

  MMRESULT open(const PCMWAVEFORMAT& f, std::unique_ptr<InputStream>& stream, std::string& reason) override {
    if (f.wf.nSamplesPerSec == 0 || f.wf.nSamplesPerSec > maxRate) {
      reason = "PipeWire : " + std::to_string(f.wf.nSamplesPerSec) + " Hz refusés";
      return WAVERR_BADFORMAT;
    }
    auto c = std::make_unique<Connection>();
    const bool up = c->connect(answerLimitNs, reason);
    c->unlock();
    if (!up) return MMSYSERR_BADDEVICEID;
    stream = std::make_unique<PipewireStream>(std::move(c), target_, f);
    return MMSYSERR_NOERROR;
  }

 private:
  std::string target_;
};

}  // namespace

bool pipewireServerAnswers() {
  Connection c;
  std::string reason;
  const bool up = c.connect(probeLimitNs, reason);
  c.unlock();
  return up;
}

std::unique_ptr<InputBackend> makePipewireBackend(std::string target) {
  return std::make_unique<PipewireBackend>(std::move(target));
}
