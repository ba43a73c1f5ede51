// SPDX-License-Identifier: GPL-3.0-or-later
// PulseAudio backend (also pipewire-pulse): a record stream on libpulse's threaded main
// loop, asking for one fragment of about a buffer (200 frames at the rate, rounded up to
// a sound-server cycle, never under 4 ms) in the instrument's own format, which the
// server converts to. Frames go to the sink from the loop's thread. While nothing is
// wanted for a while the stream is released, so a stopped instrument costs the server
// nothing; a queued buffer brings it back through an event the loop watches, so the GUI
// thread never waits on the server.
// Every wait for the server is bounded: a server that is gone or frozen is reported,
// never waited on.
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
#include <string>
#include <vector>

#include "platform/wavein/caps_fields.h"
#include "platform/wavein/client_identity.h"
#include "platform/wavein/graph_cycle.h"
#include "platform/wavein/input_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

// Under the wave-input layer's own bound, so that the box says which server is silent.
constexpr pa_usec_t answerLimit = 4 * PA_USEC_PER_SEC;
constexpr pa_usec_t probeLimit = 1 * PA_USEC_PER_SEC;
// Longer than any gap between two passes, so a running instrument never rests.
constexpr pa_usec_t restAfter = 500 * PA_USEC_PER_MSEC;
constexpr pa_usec_t watchEvery = 1 * PA_USEC_PER_SEC;
// How long a wanted stream may bring nothing before its source counts as gone: longer
// than a server takes to start a stream or to come back from a short suspend.
constexpr auto minimumStall = std::chrono::seconds(5);
constexpr unsigned minimumDeliveryMs = 4;

std::string quoted(const std::string& source) { return source.empty() ? std::string() : " « " + source + " »"; }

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
  // loop's thread; the loop is left locked whatever the outcome.
  bool connect(pa_usec_t limit, pa_context_flags_t flags, std::string& reason) {
    if (!context_) {
      reason = "PulseAudio : bibliothèque indisponible";
      return false;
    }
    pa_context_set_state_callback(context_, &Connection::signalState, loop_);
    if (pa_context_connect(context_, nullptr, flags, nullptr) < 0) {
      reason = "PulseAudio : " + std::string(pa_strerror(pa_context_errno(context_)));
      lock();  // as promised, even though the thread never ran
      return false;
    }
    if (pa_threaded_mainloop_start(loop_) < 0) {
      reason = "PulseAudio : fil de la boucle non créé";
      lock();
      return false;
    }
    lock();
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

  static void signalState(pa_context*, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
  }

 private:
  struct Expiry {
    pa_threaded_mainloop* loop;
    bool* expired;
  };
  static void expire(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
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
  std::string description;
  uint8_t channels = 0;
};

void takeSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* s = static_cast<SourceInfo*>(data);
  if (eol) {
    s->done = true;
    pa_threaded_mainloop_signal(s->loop, 0);
  } else if (info) {
    s->found = true;
    s->description = info->description ? info->description : info->name;
    s->channels = info->channel_map.channels;
  }
}

class PulseStream final : public InputStream {
 public:
  PulseStream(std::unique_ptr<Connection> c, std::string source, const PCMWAVEFORMAT& f)
      : c_(std::move(c)), source_(std::move(source)) {
    spec_.format = f.wBitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec_.channels = static_cast<uint8_t>(f.wf.nChannels);
    spec_.rate = f.wf.nSamplesPerSec;
    // A few frames over a cycle: the server cuts fragments in microseconds, rounding
    // down, and pipewire-pulse rounds the cycle down again.
    const std::size_t frames =
        std::max<std::size_t>(graphCycle::framesAt(spec_.rate) + 2, spec_.rate * minimumDeliveryMs / 1000);
    fragmentBytes_ = static_cast<uint32_t>(frames * pa_frame_size(&spec_));
    joined_.resize(std::max<std::size_t>(16 * fragmentBytes_, 64 * 1024));
    const auto bufferTime = std::chrono::microseconds(1'000'000ull * graphCycle::bufferFrames / std::max(spec_.rate, 1u));
    stall_ = std::max<Clock::duration>(minimumStall, 3 * bufferTime);
  }

  ~PulseStream() override {
    // Stops the loop's thread first: from then on no callback runs, so the rest can
    // go without the lock.
    pa_threaded_mainloop_stop(c_->loop());
    pa_context_set_state_callback(c_->context(), nullptr, nullptr);
    dropStream();
    if (restTimer_) c_->api()->time_free(restTimer_);
    if (watchTimer_) c_->api()->time_free(watchTimer_);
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
    sink_ = &sink;
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c_->context()))) {
      reason = "PulseAudio : " + std::string(pa_strerror(pa_context_errno(c_->context())));
      return MMSYSERR_NODRIVER;
    }
    if (!openStream(reason)) return MMSYSERR_NODRIVER;
    const bool answered = c_->waitFor(answerLimit, [this] {
      const pa_stream_state_t s = pa_stream_get_state(stream_);
      return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    });
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      reason = answered ? streamError() : "PulseAudio" + quoted(source_) + " : le serveur ne répond pas";
      dropStream();
      return pa_context_get_state(c_->context()) == PA_CONTEXT_READY ? MMSYSERR_BADDEVICEID : MMSYSERR_NODRIVER;
    }
    pa_mainloop_api* api = c_->api();
    wakeEvent_ = api->io_new(api, wakeFd_, PA_IO_EVENT_INPUT, &PulseStream::onWake, this);
    restTimer_ = pa_context_rttime_new(c_->context(), PA_USEC_INVALID, &PulseStream::onRestTimer, this);
    watchTimer_ = pa_context_rttime_new(c_->context(), pa_rtclock_now() + watchEvery, &PulseStream::onWatch, this);
    lastFrames_ = Clock::now();
    // From here on the context's end is this stream's failure.
    pa_context_set_state_callback(c_->context(), &PulseStream::onContextState, this);
    return MMSYSERR_NOERROR;
  }

  void bufferQueued() override {
    queued_.fetch_add(1);
    if (resting_.load()) {
      const uint64_t one = 1;
      [[maybe_unused]] auto w = ::write(wakeFd_, &one, sizeof one);
    }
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
    return "PulseAudio" + quoted(source_) + " : " + (err == PA_ERR_KILLED ? "source retirée" : pa_strerror(err));
  }

  void fail(MMRESULT code, const std::string& reason) {
    if (failed_) return;
    failed_ = true;
    dropStream();
    sink_->failed(code, reason);
  }

  // ---- on the loop's thread -------------------------------------------------------

  static void onRead(pa_stream* s, std::size_t, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    const std::size_t frameBytes = pa_frame_size(&self->spec_);
    // The server hands one wake-up's frames over in pieces (memory blocks); together
    // they are one delivery, whose frames after a buffer's last frame start the next.
    std::vector<char>& joined = self->joined_;
    std::size_t have = 0;
    while (pa_stream_readable_size(s) > 0) {
      const void* p = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(s, &p, &bytes) < 0 || bytes == 0) break;
      // A hole (p null) is a gap in the source; nothing to hand on.
      if (p) {
        if (have + bytes > joined.size()) {
          self->sink_->frames(joined.data(), have / frameBytes);
          have = 0;
        }
        if (bytes > joined.size()) {
          self->sink_->frames(p, bytes / frameBytes);
        } else {
          std::memcpy(joined.data() + have, p, bytes);
          have += bytes;
        }
      }
      pa_stream_drop(s);
    }
    if (have > 0) self->sink_->frames(joined.data(), have / frameBytes);
    self->lastFrames_ = Clock::now();
    if (!self->restArmed_ && self->sink_->framesWanted() == 0) {
      self->restArmed_ = true;
      self->queuedWhenArmed_ = self->queued_.load();
      pa_context_rttime_restart(self->c_->context(), self->restTimer_, pa_rtclock_now() + restAfter);
    }
  }

  // No buffer queued since the timer was set and none wanted: the stream goes until a
  // buffer is queued. (Wanted alone is not enough: it is 0 too between a buffer's
  // completion and its re-queue, and while frames kept from the last delivery cover a
  // queued buffer that the next delivery completes.)
  static void onRestTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    self->restArmed_ = false;
    if (!self->stream_) return;
    self->resting_.store(true);
    // Checked after resting_ is set, so a buffer queued meanwhile is not missed.
    if (self->queued_.load() != self->queuedWhenArmed_ || self->sink_->framesWanted() != 0) {
      self->resting_.store(false);
      return;
    }
    self->dropStream();
  }

  static void onWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    uint64_t count;
    [[maybe_unused]] auto r = ::read(fd, &count, sizeof count);
    if (self->stream_ || self->failed_ || !self->resting_.load()) return;
    self->resting_.store(false);
    self->lastFrames_ = Clock::now();
    std::string reason;
    if (!self->openStream(reason)) self->fail(MMSYSERR_NODRIVER, reason);
  }

  static void onWatch(pa_mainloop_api*, pa_time_event* e, const struct timeval*, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    pa_context_rttime_restart(self->c_->context(), e, pa_rtclock_now() + watchEvery);
    if (!self->stream_ || self->failed_) return;
    const auto silent = Clock::now() - self->lastFrames_;
    if (silent <= self->stall_) return;
    if (self->sink_->framesWanted() == 0) {
      self->lastFrames_ = Clock::now();
      return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silent).count();
    self->fail(MMSYSERR_NODRIVER, "PulseAudio" + quoted(self->source_) + " : aucun échantillon depuis " +
                                      std::to_string(seconds) + " s");
  }

  static void onStreamState(pa_stream* s, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    pa_threaded_mainloop_signal(self->c_->loop(), 0);
    if (!self->sink_ || self->restTimer_ == nullptr) return;  // start() is waiting for it
    const pa_stream_state_t state = pa_stream_get_state(s);
    // Its source gone (unplugged, module unloaded) with nowhere to move to.
    if (!PA_STREAM_IS_GOOD(state)) {
      const bool serverUp = pa_context_get_state(self->c_->context()) == PA_CONTEXT_READY;
      self->fail(MMSYSERR_NODRIVER, serverUp ? self->streamError() : "PulseAudio : connexion au serveur perdue");
    }
  }

  static void onContextState(pa_context* c, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    pa_threaded_mainloop_signal(self->c_->loop(), 0);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)))
      self->fail(MMSYSERR_NODRIVER, "PulseAudio : " + std::string(pa_strerror(pa_context_errno(c))));
  }

  std::unique_ptr<Connection> c_;
  std::string source_;
  pa_sample_spec spec_{};
  uint32_t fragmentBytes_ = 0;
  std::vector<char> joined_;  // one delivery's pieces, end to end
  Clock::duration stall_{};
  FrameSink* sink_ = nullptr;
  pa_stream* stream_ = nullptr;
  int wakeFd_ = -1;
  pa_io_event* wakeEvent_ = nullptr;
  pa_time_event* restTimer_ = nullptr;
  pa_time_event* watchTimer_ = nullptr;
  // The loop's thread only, once started.
  bool restArmed_ = false;
  uint32_t queuedWhenArmed_ = 0;
  bool failed_ = false;
  Clock::time_point lastFrames_{};
  // Shared with the GUI thread's bufferQueued().
  std::atomic<bool> resting_{false};
  std::atomic<uint32_t> queued_{0};
};

class PulseBackend final : public InputBackend {
 public:
  explicit PulseBackend(std::string source) : source_(std::move(source)) {}

  MMRESULT getDevCaps(WAVEINCAPS& caps, std::string& reason) override {
    auto c = std::make_unique<Connection>();
    {
      const bool up = c->connect(answerLimit, PA_CONTEXT_NOFLAGS, reason);
      std::lock_guard held(*c, std::adopt_lock);
      if (!up) return MMSYSERR_BADDEVICEID;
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
      if (!info.found) {
        if (!answered) reason = "PulseAudio : le serveur ne répond pas";
        else if (source_.empty()) reason = "PulseAudio : aucune source par défaut";
        else reason = "PulseAudio : source « " + source_ + " » introuvable";
        return MMSYSERR_BADDEVICEID;
      }
      caps = {};
      // The server converts to any rate, width and channel count.
      caps.dwFormats = 0x0FFF;
      caps.wChannels = 2;
      caps.vDriverVersion = driverVersionOf(pa_get_library_version());
      copyName(caps.szPname, info.description);
    }
    return MMSYSERR_NOERROR;
  }

  MMRESULT open(const PCMWAVEFORMAT& f, std::unique_ptr<InputStream>& stream, std::string& reason) override {
    if (f.wf.nSamplesPerSec == 0 || f.wf.nSamplesPerSec > PA_RATE_MAX) {
      reason = "PulseAudio : " + std::to_string(f.wf.nSamplesPerSec) + " Hz refusés";
      return WAVERR_BADFORMAT;
    }
    auto c = std::make_unique<Connection>();
    {
      const bool up = c->connect(answerLimit, PA_CONTEXT_NOFLAGS, reason);
      c->unlock();
      if (!up) return MMSYSERR_BADDEVICEID;
    }
    stream = std::make_unique<PulseStream>(std::move(c), source_, f);
    return MMSYSERR_NOERROR;
  }

 private:
  std::string source_;
};

}  // namespace

bool pulseServerAnswers() {
  Connection c;
  std::string reason;
  // A probe must not start a server of its own.
  const bool up = c.connect(probeLimit, PA_CONTEXT_NOAUTOSPAWN, reason);
  c.unlock();
  return up;
}

std::unique_ptr<InputBackend> makePulseBackend(std::string source) {
  return std::make_unique<PulseBackend>(std::move(source));
}
