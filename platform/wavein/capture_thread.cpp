// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/capture_thread.h"

#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>

namespace {

using Clock = CaptureTiming::Clock;
// Frame counts times nanoseconds overflow 64 bits within hours.
__extension__ typedef __int128 Wide;

// Sent to a capture thread to break a read that blocks inside a device's library (a
// plugin reading a FIFO nobody writes). Its handler does nothing and is installed
// without SA_RESTART, so the interrupted call returns.
int watchSignal() { return SIGRTMIN + 7; }

void onWatchSignal(int) {}

void installWatchHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = &onWatchSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(watchSignal(), &action, nullptr);
  });
}

int makeEventFd() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  return fd;
}

void signalFd(int fd) {
  const uint64_t one = 1;
  [[maybe_unused]] auto w = ::write(fd, &one, sizeof one);
}

void clearFd(int fd) {
  uint64_t count;
  [[maybe_unused]] auto r = ::read(fd, &count, sizeof count);
}

timespec toTimespec(Clock::duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(d, Clock::duration::zero())).count();
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// A timer that interrupts this thread's blocked read after a while, so that a source
// stuck in a read still has its stall noticed.
class ReadWatchdog {
 public:
  explicit ReadWatchdog(Clock::duration bound) {
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = watchSignal();
    event._sigev_un._tid = ::gettid();
    armed_ = {{0, 0}, toTimespec(bound)};
    ok_ = timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
  }
  ~ReadWatchdog() {
    if (ok_) timer_delete(timer_);
  }
  ReadWatchdog(const ReadWatchdog&) = delete;
  ReadWatchdog& operator=(const ReadWatchdog&) = delete;
  void arm() {
    if (ok_) timer_settime(timer_, 0, &armed_, nullptr);
  }
  void disarm() {
    static constexpr itimerspec off{};
    if (ok_) timer_settime(timer_, 0, &off, nullptr);
  }

 private:
  timer_t timer_{};
  itimerspec armed_{};
  bool ok_ = false;
};

}  // namespace

CaptureThread::CaptureThread(CaptureSource& source, CaptureTiming timing)
    : source_(source), timing_(std::move(timing)) {
  timing_.rate = std::max(timing_.rate, 1u);
  timing_.periodFrames = std::max<std::size_t>(timing_.periodFrames, 1);
  stopFd_ = makeEventFd();
  try {
    wakeFd_ = makeEventFd();
    doneFd_ = makeEventFd();
  } catch (...) {
    for (int fd : {stopFd_, wakeFd_})
      if (fd >= 0) ::close(fd);
    throw;
  }
}

CaptureThread::~CaptureThread() {
  stop();
  for (int fd : {stopFd_, wakeFd_, doneFd_}) ::close(fd);
}

void CaptureThread::start(FrameSink& sink) {
  installWatchHandler();
  thread_ = std::thread([this, &sink] { run(sink); });
}

void CaptureThread::bufferQueued() {
  queuedCount_.fetch_add(1, std::memory_order_relaxed);
  if (resting_.load()) signalFd(wakeFd_);
}

void CaptureThread::stop() {
  if (!thread_.joinable()) return;
  stopping_.store(true);
  signalFd(stopFd_);
  // The thread sees the stop event at its next wait; one blocked in a read is
  // interrupted until it gets there.
  pollfd done{doneFd_, POLLIN, 0};
  while (::poll(&done, 1, 50) <= 0) pthread_kill(thread_.native_handle(), watchSignal());
  thread_.join();
}

void CaptureThread::fail(FrameSink& sink, MMRESULT code, const std::string& reason) {
  if (!stopping_.load()) sink.failed(code, reason);
}

// While nothing is wanted the device is let go and the thread sleeps until a buffer is
// queued: frames nobody asked for would be dropped anyway, and a stream kept open only
// corked keeps a sound server busy. False when the thread is to end.
bool CaptureThread::rest(FrameSink& sink) {
  source_.release();
  clearFd(wakeFd_);
  resting_.store(true);
  // Asked again once resting_ is set, so a buffer queued meanwhile is not missed, and
  // now and then besides: a queue may say it wants frames only once started, after
  // its buffers were queued.
  constexpr timespec recheck{0, 100'000'000};
  pollfd p[2] = {{stopFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  while (!stopping_.load() && sink.framesWanted() == 0) {
    if (::ppoll(p, 2, &recheck, nullptr) > 0 && p[1].revents) clearFd(wakeFd_);
  }
  resting_.store(false);
  if (stopping_.load()) return false;
  std::string reason;
  if (MMRESULT code = source_.begin(reason); code != MMSYSERR_NOERROR) {
    fail(sink, code, reason);
    return false;
  }
  return true;
}

void CaptureThread::run(FrameSink& sink) {
  sigset_t watch;
  sigemptyset(&watch);
  sigaddset(&watch, watchSignal());
  pthread_sigmask(SIG_UNBLOCK, &watch, nullptr);
  pthread_setname_np(pthread_self(), "trazan-capture");

  const unsigned rate = timing_.rate;
  const std::size_t period = timing_.periodFrames, slack = timing_.paceSlack;
  const auto framesTime = [rate](std::size_t frames) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(static_cast<int64_t>(static_cast<Wide>(frames) * 1'000'000'000 / rate)));
  };
  const auto framesIn = [rate](Clock::duration d) -> std::size_t {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return ns <= 0 ? 0 : static_cast<std::size_t>(static_cast<Wide>(ns) * rate / 1'000'000'000);
  };
  // The descriptors wait at most this long, so rest and stall are looked at even when
  // the device says nothing; the clock waits at most a period.
  constexpr Clock::duration fdTimeout = std::chrono::milliseconds(100);
  const Clock::duration clockStep = std::min<Clock::duration>(framesTime(period), fdTimeout);
  ReadWatchdog watchdog(std::max<Clock::duration>(std::chrono::milliseconds(250), 2 * framesTime(period)));

  std::string reason;
  if (MMRESULT code = source_.begin(reason); code != MMSYSERR_NOERROR) {
    fail(sink, code, reason);
  } else {
    constexpr int room = 16;
    pollfd fds[room + 1];
    Clock::time_point origin = Clock::now(), lastFrames = origin, lastWanted = origin;
    std::size_t consumed = 0;  // frames read since origin
    int emptyWakes = 0;
    uint64_t queuedSeen = queuedCount_.load(std::memory_order_relaxed);
    // The frames the clock allows now: those due since origin, a little ahead.
    const auto allowedAt = [&](Clock::time_point t) {
      const std::size_t due = framesIn(t - origin) + slack;
      return due > consumed ? due - consumed : 0;
    };
    while (!stopping_.load()) {
      Clock::time_point now = Clock::now();
      const std::size_t wanted = sink.framesWanted();
      // Asked right after a delivery that filled a buffer, the answer is nothing until the
      // program queues its next one: a buffer queued since the last look counts as wanted.
      const uint64_t queued = queuedCount_.load(std::memory_order_relaxed);
      if (wanted != 0 || queued != queuedSeen) {
        lastWanted = now;
        queuedSeen = queued;
      } else if (now - lastWanted >= restAfter) {
        if (!rest(sink)) break;
        origin = lastFrames = lastWanted = Clock::now();
        consumed = 0;
        emptyWakes = 0;
        continue;
      }
      if (now - lastFrames > timing_.stallLimit) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - lastFrames).count();
        fail(sink, MMSYSERR_NODRIVER, timing_.name + " : aucun échantillon depuis " + std::to_string(seconds) + " s");
        break;
      }
      // A buffer about to fill is read as soon as its last frame can be.
      const std::size_t enough = wanted > 0 && wanted < period ? wanted : period;
      int count = 0;
      Clock::duration timeout = fdTimeout;
      if (allowedAt(now) < enough) {
        // Ahead of the clock (a source that always has frames): wait until they are due.
        const std::size_t target = consumed + enough - std::min(slack, consumed + enough);
        timeout = std::min(origin + framesTime(target) + std::chrono::microseconds(1) - now, clockStep);
      } else if (emptyWakes >= maxEmptyWakes) {
        timeout = clockStep;
      } else {
        count = source_.descriptors(fds, room, reason);
        if (count < 0) {
          fail(sink, MMSYSERR_NODRIVER, reason);
          break;
        }
        count = std::min(count, room);
        if (count == 0) timeout = Clock::duration::zero();  // paced by the clock alone
      }
      fds[count] = {stopFd_, POLLIN, 0};
      const timespec ts = toTimespec(timeout);
      const int ready = ::ppoll(fds, static_cast<nfds_t>(count + 1), &ts, nullptr);
      if (ready < 0) {
        if (errno == EINTR) continue;
        fail(sink, MMSYSERR_NODRIVER, std::string("ppoll : ") + std::strerror(errno));
        break;
      }
      if (fds[count].revents) break;
      now = Clock::now();
      const std::size_t limit = allowedAt(now);
      if (limit == 0) continue;
      watchdog.arm();
      const CaptureSource::Read got = source_.read(sink, limit, fds, count, reason);
      watchdog.disarm();
      if (got.failure != MMSYSERR_NOERROR) {
        fail(sink, got.failure, reason);
        break;
      }
      if (got.frames > 0) {
        lastFrames = Clock::now();
        consumed += got.frames;
        emptyWakes = std::max(emptyWakes - 1, 0);
      } else if (ready > 0 || count == 0) {
        // Woken by the device, or by the clock alone, for nothing.
        emptyWakes = std::min(emptyWakes + 1, maxEmptyWakes);
      }
      if (got.dry) {
        origin = Clock::now();
        consumed = 0;
      }
    }
  }
  source_.release();
  signalFd(doneFd_);
}
