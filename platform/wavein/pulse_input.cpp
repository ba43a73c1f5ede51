// SPDX-License-Identifier: GPL-3.0-or-later
// PulseAudio backend (also pipewire-pulse): a record stream on libpulse's threaded main
// loop, asking for fragments of a server's longest usual cycle (42.7 ms, never under
// 4 ms; several buffers at fast rates) in the instrument's own format, which the server
// converts to. Frames go to the stream keeper from the loop's thread, and the
// keeper says when the stream is released to rest (a stopped instrument costs the server
// nothing) and when it has failed; a queued buffer brings it back through an event the
// loop watches, so the GUI thread never waits on the server. Every wait for the server
// is bounded: a server that is gone or frozen is reported, never waited on.
#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/wavein/backend_factories.h"
#include "platform/wavein/c_callback.h"
#include "platform/wavein/caps_fields.h"
#include "platform/wavein/client_identity.h"
#include "platform/wavein/graph_cycle.h"
#include "platform/wavein/stream_keeper.h"

namespace {

using Clock = StreamKeeper::Clock;

constexpr pa_usec_t microseconds(Clock::duration d) {
  return static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}
constexpr pa_usec_t answerLimit = microseconds(StreamKeeper::serverAnswerLimit);
constexpr pa_usec_t probeLimit = microseconds(StreamKeeper::serverProbeLimit);
constexpr unsigned minimumDeliveryMs = 4;

// "PulseAudio", or "PulseAudio « source »".
std::string named(const std::string& source) { return source.empty() ? "PulseAudio" : "PulseAudio « " + source + " »"; }

// One connection to the server: a threaded loop and a context that names the program.
// Everything but the constructor and destructor runs with the loop locked.
class Connection {
 public:
  Connection() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return;
    pa_proplist* p = pa_proplist_new();
    pa_proplist_sets(p, PA_PROP_APPLICATION_NAME, std::string(clientIdentity::applicationName).c_str());
    pa_proplist_sets(p, PA_PROP_APPLICATION_ICON_NAME, std::string(clientIdentity::iconName).c_str());
    pa_proplist_sets(p, PA_PROP_APPLICATION_ID, std::string(clientIdentity::iconName).c_str());
    pa_proplist_sets(p, PA_PROP_MEDIA_ROLE, std::string(clientIdentity::pulseRole).c_str());
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_),
                                            std::string(clientIdentity::applicationName).c_str(), p);
    pa_proplist_free(p);
  }
  ~Connection() {
    if (loop_) pa_threaded_mainloop_stop(loop_);
    // The loop's thread has ended: nothing runs callbacks any more.
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_threaded_mainloop_free(loop_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* context() const { return context_; }
  pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(loop_); }
  void lock() { pa_threaded_mainloop_lock(loop_); }
  void unlock() { pa_threaded_mainloop_unlock(loop_); }

  // Connects and waits, at most limit, for the server to accept the program. Starts the
  // loop's thread; the loop is left unlocked whatever the outcome.
  bool connect(pa_usec_t limit, pa_context_flags_t flags, std::string& reason) {
    if (!context_) {
      reason = "PulseAudio : bibliothèque indisponible";
      return false;
    }
    pa_context_set_state_callback(context_, &Connection::signalState, loop_);
    if (pa_context_connect(context_, nullptr, flags, nullptr) < 0) {
      reason = "PulseAudio : " + std::string(pa_strerror(pa_context_errno(context_)));
      return false;
    }
    if (pa_threaded_mainloop_start(loop_) < 0) {
      reason = "PulseAudio : fil de la boucle non créé";
      return false;
    }
    std::lock_guard held(*this);
    const bool answered = waitFor(limit, [this] {
      const pa_context_state_t s = pa_context_get_state(context_);
      return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    });
    if (pa_context_get_state(context_) == PA_CONTEXT_READY) return true;
    reason = answered ? "PulseAudio : " + std::string(pa_strerror(pa_context_errno(context_)))
                      : "PulseAudio : le serveur ne répond pas";
    return false;
  }

  // Waits, with the loop locked, until done() or limit has passed; false on time-out.
  template <class Done>
  bool waitFor(pa_usec_t limit, Done done) {
    bool expired = false;
    Expiry e{loop_, &expired};
    pa_time_event* timer = pa_context_rttime_new(context_, pa_rtclock_now() + limit, &Connection::expire, &e);
    while (!done() && !expired) pa_threaded_mainloop_wait(loop_);
    if (timer) api()->time_free(timer);
    return !expired || done();
  }

  static void signalState(pa_context*, void* loop) noexcept {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
  }

 private:
  struct Expiry {
    pa_threaded_mainloop* loop;
    bool* expired;
  };
  static void expire(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) noexcept {
    auto* e = static_cast<Expiry*>(data);
    *e->expired = true;
    pa_threaded_mainloop_signal(e->loop, 0);
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};


struct SourceInfo {
  pa_threaded_mainloop* loop = nullptr;
  bool done = false;
  bool found = false;
  bool noMemory = false;
  std::string description;
  std::string name;
  uint8_t channels = 0;
};

void takeSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) noexcept {
  auto* s = static_cast<SourceInfo*>(data);
  if (eol) {
    s->done = true;
    pa_threaded_mainloop_signal(s->loop, 0);
  } else if (info) {
    cCallback(
        [&] {
          s->description = info->description ? info->description : info->name;
          s->name = info->name ? info->name : "";
        },
        [s] { s->noMemory = true; });
    s->found = true;
    s->channels = info->channel_map.channels;
  }
}

class PulseStream final : public KeptStream {
 public:
  PulseStream(std::unique_ptr<Connection> c, std::string source, const PCMWAVEFORMAT& f)
      : c_(std::move(c)), source_(std::move(source)) {
    spec_.format = f.wBitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec_.channels = static_cast<uint8_t>(f.wf.nChannels);
    spec_.rate = f.wf.nSamplesPerSec;
    // A few frames over a cycle: the server cuts fragments in microseconds, rounding
    // down, and pipewire-pulse rounds the cycle down again.
    const std::size_t frames = std::max<std::size_t>(graphCycle::framesAt(spec_.rate, graphCycle::serverCycle) + 2,
                                                     spec_.rate * minimumDeliveryMs / 1000);
    fragmentBytes_ = static_cast<uint32_t>(frames * pa_frame_size(&spec_));
    joined_.resize(std::max<std::size_t>(16 * fragmentBytes_, 64 * 1024));
  }

  ~PulseStream() override {
    // Stops the loop's thread first: from then on no callback runs, so the rest can
    // go without the lock.
    pa_threaded_mainloop_stop(c_->loop());
    pa_context_set_state_callback(c_->context(), nullptr, nullptr);
    dropStream();
    if (lookTimer_) c_->api()->time_free(lookTimer_);
    if (wakeEvent_) c_->api()->io_free(wakeEvent_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    c_.reset();
  }

  MMRESULT start(FrameSink& sink, std::string& reason) override {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
      reason = std::string("eventfd : ") + std::strerror(errno);
      return MMSYSERR_NOMEM;
    }
    std::lock_guard held(*c_);
    KeeperSetup setup;
    setup.rate = spec_.rate;
    setup.name = named(source_);
    keep(sink, std::move(setup), &PulseStream::onQueued, this);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c_->context()))) {
      reason = "PulseAudio : " + std::string(pa_strerror(pa_context_errno(c_->context())));
      return MMSYSERR_NODRIVER;
    }
    // Before the stream is asked for: while this waits for it to be ready, the loop may
    // already hand over its first frames, and the keeper's verdict then sets the timer.
    pa_mainloop_api* api = c_->api();
    wakeEvent_ = api->io_new(api, wakeFd_, PA_IO_EVENT_INPUT, &PulseStream::onWake, this);
    lookTimer_ = pa_context_rttime_new(c_->context(), PA_USEC_INVALID, &PulseStream::onLookTimer, this);
    if (!openStream(reason)) return MMSYSERR_NODRIVER;
    const bool answered = c_->waitFor(answerLimit, [this] {
      const pa_stream_state_t s = pa_stream_get_state(stream_);
      return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    });
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      reason = answered ? streamError() : named(source_) + " : le serveur ne répond pas";
      dropStream();
      return pa_context_get_state(c_->context()) == PA_CONTEXT_READY ? MMSYSERR_BADDEVICEID : MMSYSERR_NODRIVER;
    }
    // From here on the context's end is this stream's failure, and so is the stream's.
    started_ = true;
    pa_context_set_state_callback(c_->context(), &PulseStream::onContextState, this);
    apply(keeper().look(Clock::now()));
    running();
    return MMSYSERR_NOERROR;
  }

 private:
  // With the loop locked. The stream names what it is; the context names the program.
  bool openStream(std::string& reason) {
    pa_proplist* p = pa_proplist_new();
    pa_proplist_sets(p, PA_PROP_MEDIA_ROLE, std::string(clientIdentity::pulseRole).c_str());
    pa_proplist_sets(p, PA_PROP_MEDIA_ICON_NAME, std::string(clientIdentity::iconName).c_str());
    const std::string name(clientIdentity::streamDescription);
    stream_ = pa_stream_new_with_proplist(c_->context(), name.c_str(), &spec_, nullptr, p);
    pa_proplist_free(p);
    if (!stream_) {
      reason = "PulseAudio : " + std::string(pa_strerror(pa_context_errno(c_->context())));
      return false;
    }
    pa_stream_set_state_callback(stream_, &PulseStream::onStreamState, this);
    pa_stream_set_read_callback(stream_, &PulseStream::onRead, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = fragmentBytes_;
    // A source asked for by name, or nothing: moved elsewhere it would show other signals.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                      (source_.empty() ? PA_STREAM_NOFLAGS : PA_STREAM_DONT_MOVE));
    if (pa_stream_connect_record(stream_, source_.empty() ? nullptr : source_.c_str(), &attr, flags) < 0) {
      reason = streamError();
      dropStream();
      return false;
    }
    return true;
  }

  void dropStream() {
    if (!stream_) return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }

  std::string streamError() const {
    const int err = pa_context_errno(c_->context());
    // The server ends a stream that may not move when its source goes.
    return named(source_) + " : " + (err == PA_ERR_KILLED ? "source retirée" : pa_strerror(err));
  }

  // ---- on the loop's thread -------------------------------------------------------

  void fail(const std::string& reason) {
    dropStream();
    keeper().failed(MMSYSERR_NODRIVER, reason);
  }

  // What the keeper says after a delivery or when asked again. The stream is released
  // from the timer, never from inside its own callbacks.
  void apply(const StreamKeeper::Decision& look) {
    if (look.verdict == StreamKeeper::Verdict::rest) {
      pa_context_rttime_restart(c_->context(), lookTimer_, pa_rtclock_now());
    } else if (look.verdict == StreamKeeper::Verdict::go && keeper().rearm(look.next, Clock::now())) {
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(look.next.time_since_epoch()).count();
      pa_context_rttime_restart(c_->context(), lookTimer_, static_cast<pa_usec_t>(us));
    }
  }

  static void onRead(pa_stream* s, std::size_t, void* data) noexcept {
    auto* self = static_cast<PulseStream*>(data);
    self->guarded([self, s] { self->takeFrames(s); });
  }

  void takeFrames(pa_stream* s) {
    StreamKeeper& k = keeper();
    const std::size_t frameBytes = pa_frame_size(&spec_);
    // The server hands one wake-up's frames over in pieces (memory blocks); together
    // they are one delivery, whose frames after a buffer's last frame start the next.
    std::vector<char>& joined = joined_;
    std::size_t have = 0;
    const auto handOver = [&] {
      k.frames(joined.data(), have / frameBytes);
      have = 0;
    };
    while (pa_stream_readable_size(s) > 0) {
      const void* p = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(s, &p, &bytes) < 0 || bytes == 0) break;
      if (!p) {
        // A hole: the source lost these frames.
        handOver();
        k.skipped(bytes / frameBytes);
      } else if (have + bytes <= joined.size()) {
        std::memcpy(joined.data() + have, p, bytes);
        have += bytes;
      } else {
        handOver();
        k.frames(p, bytes / frameBytes);
      }
      pa_stream_drop(s);
    }
    handOver();
    apply(k.look(Clock::now()));
  }

  static void onLookTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) noexcept {
    auto* self = static_cast<PulseStream*>(data);
    self->guarded([self] {
      // Before start() has its stream the end of start() looks again.
      if (!self->started_ || !self->stream_ || self->keeper().hasFailed()) return;
      if (!self->keeper().resting()) return self->apply(self->keeper().look(Clock::now()));
      self->dropStream();
    });
  }

  static void onQueued(void* data) {
    auto* self = static_cast<PulseStream*>(data);
    const uint64_t one = 1;
    [[maybe_unused]] auto w = ::write(self->wakeFd_, &one, sizeof one);
  }

  static void onWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* data) noexcept {
    auto* self = static_cast<PulseStream*>(data);
    uint64_t count;
    [[maybe_unused]] auto r = ::read(fd, &count, sizeof count);
    self->guarded([self] { self->resume(); });
  }

  void resume() {
    StreamKeeper& k = keeper();
    if (!k.resting() || k.hasFailed()) return;
    std::string reason;
    if (!stream_ && !openStream(reason)) return fail(reason);
    k.resumed(Clock::now(), std::nullopt);
    apply(k.look(Clock::now()));
  }

  static void onStreamState(pa_stream* s, void* data) noexcept {
    auto* self = static_cast<PulseStream*>(data);
    pa_threaded_mainloop_signal(self->c_->loop(), 0);
    if (!self->started_) return;  // start() is waiting for it
    // Its source gone (unplugged, module unloaded) with nowhere to move to.
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) {
      self->guarded([self] {
        const bool serverUp = pa_context_get_state(self->c_->context()) == PA_CONTEXT_READY;
        self->fail(serverUp ? self->streamError() : "PulseAudio : connexion au serveur perdue");
      });
    }
  }

  static void onContextState(pa_context* c, void* data) noexcept {
    auto* self = static_cast<PulseStream*>(data);
    pa_threaded_mainloop_signal(self->c_->loop(), 0);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)))
      self->guarded([self, c] { self->fail("PulseAudio : " + std::string(pa_strerror(pa_context_errno(c)))); });
  }

  std::unique_ptr<Connection> c_;
  std::string source_;
  pa_sample_spec spec_{};
  uint32_t fragmentBytes_ = 0;
  std::vector<char> joined_;  // one delivery's pieces, end to end
  pa_stream* stream_ = nullptr;
  int wakeFd_ = -1;
  pa_io_event* wakeEvent_ = nullptr;
  pa_time_event* lookTimer_ = nullptr;
  bool started_ = false;
};

class PulseBackend final : public InputBackend {
 public:
  explicit PulseBackend(std::string source) : source_(std::move(source)) {}

  std::string name() const override { return named(source_); }

  // The source found, by its name: the default one's too.
  std::string resolvedName() const override {
    std::lock_guard held(resolvedM_);
    return resolved_.empty() ? std::string() : "pulse:" + resolved_;
  }

  MMRESULT getDevCaps(WAVEINCAPS& caps, std::string& reason) override {
    auto c = std::make_unique<Connection>();
    {
      if (!c->connect(answerLimit, PA_CONTEXT_NOFLAGS, reason)) return MMSYSERR_BADDEVICEID;
      std::lock_guard held(*c);
      SourceInfo info;
      info.loop = c->loop();
      const std::string name = source_.empty() ? "@DEFAULT_SOURCE@" : source_;
      pa_operation* op = pa_context_get_source_info_by_name(c->context(), name.c_str(), &takeSourceInfo, &info);
      const bool answered = op && c->waitFor(answerLimit, [&] {
        return info.done || pa_context_get_state(c->context()) != PA_CONTEXT_READY;
      });
      if (op) {
        pa_operation_cancel(op);
        pa_operation_unref(op);
      }
      if (info.noMemory) throw std::bad_alloc();
      if (!info.found) {
        if (!answered) reason = "PulseAudio : le serveur ne répond pas";
        else if (source_.empty()) reason = "PulseAudio : aucune source par défaut";
        else reason = "PulseAudio : source « " + source_ + " » introuvable";
        return MMSYSERR_BADDEVICEID;
      }
      caps = serverSourceCaps(info.description, pa_get_library_version());
      std::lock_guard keep(resolvedM_);
      resolved_ = info.name;
    }
    return MMSYSERR_NOERROR;
  }

  MMRESULT open(const PCMWAVEFORMAT& f, std::unique_ptr<InputStream>& stream, std::string& reason) override {
    if (MMRESULT r = serverRateRefused(f.wf.nSamplesPerSec, PA_RATE_MAX, "PulseAudio", reason)) return r;
    auto c = std::make_unique<Connection>();
    if (!c->connect(answerLimit, PA_CONTEXT_NOFLAGS, reason)) return MMSYSERR_BADDEVICEID;
    stream = std::make_unique<PulseStream>(std::move(c), source_, f);
    return MMSYSERR_NOERROR;
  }

 private:
  std::string source_;
  // A query left behind by its caller may still answer.
  mutable std::mutex resolvedM_;
  std::string resolved_;
};

}  // namespace

bool pulseServerAnswers() {
  Connection c;
  std::string reason;
  // A probe must not start a server of its own.
  return c.connect(probeLimit, PA_CONTEXT_NOAUTOSPAWN, reason);
}

std::unique_ptr<InputBackend> makePulseBackend(std::string source) {
  return std::make_unique<PulseBackend>(std::move(source));
}
