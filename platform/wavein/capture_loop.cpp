// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/capture_loop.h"

#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>

namespace {

using Clock = frameClock::Clock;
using namespace std::chrono_literals;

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

int checkedFd(int fd, const char* what) {
  if (fd < 0) throw std::system_error(errno, std::generic_category(), what);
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

int64_t nsOf(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
Clock::time_point pointOf(int64_t ns) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns)));
}

// The steady clock is CLOCK_MONOTONIC, which the timer counts in.
void setTimerAt(int fd, Clock::time_point at) {
  itimerspec when{};
  when.it_value = toTimespec(at.time_since_epoch());
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr);
}
void disarmTimer(int fd) {
  static constexpr itimerspec off{};
  timerfd_settime(fd, 0, &off, nullptr);
}

// A timer that interrupts this thread's blocked read after a while, so that a source
// stuck in a read still has its stall noticed. It is set for a deadline between half
// the bound and the bound ahead of each read and pushed on only when half of it has
// gone, not set and cleared around every read: one going off meanwhile only cuts a
// wait short.
class ReadWatchdog {
 public:
  explicit ReadWatchdog(Clock::duration bound) : bound_(bound) {
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = watchSignal();
    event._sigev_un._tid = ::gettid();
    ok_ = timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
  }
  ~ReadWatchdog() {
    if (ok_) timer_delete(timer_);
  }
  ReadWatchdog(const ReadWatchdog&) = delete;
  ReadWatchdog& operator=(const ReadWatchdog&) = delete;
  void arm(Clock::time_point now) {
    if (!ok_ || (deadline_ != Clock::time_point{} && deadline_ - now >= bound_ / 2)) return;
    deadline_ = now + bound_;
    const itimerspec at{{0, 0}, toTimespec(deadline_.time_since_epoch())};
    timer_settime(timer_, TIMER_ABSTIME, &at, nullptr);
  }
  void disarm() {
    static constexpr itimerspec off{};
    if (!ok_ || deadline_ == Clock::time_point{}) return;
    deadline_ = {};
    timer_settime(timer_, 0, &off, nullptr);
  }

 private:
  const Clock::duration bound_;
  Clock::time_point deadline_{};  // set for; none while disarmed
  timer_t timer_{};
  bool ok_ = false;
};

}  // namespace

CaptureLoop::CaptureLoop(CaptureSource& source, LoopTiming timing)
    : source_(source), timing_(std::move(timing)), rate_(std::max(timing_.keeper.rate, 1u)) {
  int* const fds[] = {&stopFd_, &wakeFd_, &doneFd_, &timerFd_};
  try {
    for (int* fd : {fds[0], fds[1], fds[2]}) *fd = checkedFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd");
    timerFd_ = checkedFd(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK), "timerfd");
  } catch (...) {
    for (int* fd : fds)
      if (*fd >= 0) ::close(*fd);
    throw;
  }
}

CaptureLoop::~CaptureLoop() {
  stop();
  for (int fd : {stopFd_, wakeFd_, doneFd_, timerFd_}) ::close(fd);
}

void CaptureLoop::start(FrameSink& sink) {
  installWatchHandler();
  keeper_.emplace(sink, timing_.keeper);
  keeper_->setWake(&CaptureLoop::wakeFromQueue, this);
  thread_ = std::thread([this] { run(); });
  started_.store(&*keeper_, std::memory_order_release);
}

void CaptureLoop::bufferQueued() {
  if (StreamKeeper* k = started_.load(std::memory_order_acquire)) k->bufferQueued();
}

void CaptureLoop::stop() {
  if (!thread_.joinable()) return;
  stopping_.store(true);
  signalFd(stopFd_);
  // The thread sees the stop event at its next wait; one blocked in a read is
  // interrupted until it gets there.
  pollfd done{doneFd_, POLLIN, 0};
  while (::poll(&done, 1, 50) <= 0) pthread_kill(thread_.native_handle(), watchSignal());
  thread_.join();
}

void CaptureLoop::wakeFromQueue(void* loop) { static_cast<CaptureLoop*>(loop)->onQueued(); }

// On the thread that queued, while the loop listens or rests. A source paced by the
// clock is woken just when the queued buffer's last frame is due, not twice.
void CaptureLoop::onQueued() {
  if (armed_.exchange(true)) return;
  timerAtNs_.store(0, std::memory_order_relaxed);
  StreamKeeper* k = started_.load(std::memory_order_acquire);
  if (!timing_.clockOnly || !k) return signalFd(wakeFd_);
  const Clock::time_point origin = pointOf(originNs_.load(std::memory_order_acquire));
  const uint64_t consumed = consumed_.load(std::memory_order_acquire);
  // A rest ends here: nobody wanted the frames due meanwhile, not even a reader that
  // opens just now, so they are lost. A loop that listens for a reader goes on making
  // every frame, and the buffer takes the next ones.
  const uint64_t dueNow = frameClock::framesIn(Clock::now() - origin, rate_);
  resumeFrame_.store(std::max(consumed, dueNow), std::memory_order_release);
  const uint64_t from = k->streamWanted() ? consumed : std::max(consumed, dueNow);
  const std::size_t wanted = k->framesWantedWithin(timing_.batchFrames);
  if (wanted == 0 || wanted == FrameSink::unknownWanted) return signalFd(wakeFd_);
  const Clock::time_point at = origin + frameClock::timeOfFrame(from + wanted, rate_);
  timerAtNs_.store(nsOf(at), std::memory_order_relaxed);
  setTimerAt(timerFd_, at);
}

void CaptureLoop::clearWakes() {
  // Before the keeper listens again: a queuing from then on sets the wake-ups anew. What
  // went off was read back by the wait; a timer still to go off is disarmed, and one
  // set too late to be seen here goes off once for nothing.
  if (!armed_.exchange(false)) return;
  if (const int64_t at = timerAtNs_.load(std::memory_order_relaxed); at != 0 && pointOf(at) > Clock::now())
    disarmTimer(timerFd_);
}

int CaptureLoop::wait(pollfd* fds, int count, Clock::duration timeout) {
  fds[count] = {stopFd_, POLLIN, 0};
  fds[count + 1] = {wakeFd_, POLLIN, 0};
  fds[count + 2] = {timerFd_, POLLIN, 0};
  const timespec ts = toTimespec(timeout);
  const int ready = ::ppoll(fds, static_cast<nfds_t>(count + 3), timeout == Clock::duration::max() ? nullptr : &ts, nullptr);
  if (stopping_.load() || (ready > 0 && fds[count].revents)) return -1;
  // Read back at once, whoever armed them: one left readable would wake every wait.
  if (ready > 0 && fds[count + 1].revents) clearFd(wakeFd_);
  if (ready > 0 && fds[count + 2].revents) clearFd(timerFd_);
  if (ready < 0) {
    if (errno == EINTR) return 0;
    // The loop's own keeper exists before its thread: a failure at the first wait,
    // before start() has published it, is told all the same.
    keeper_->failed(MMSYSERR_NODRIVER, std::string("ppoll : ") + std::strerror(errno));
    return -1;
  }
  int own = 0;
  for (int i = 0; i < count; ++i) own += fds[i].revents != 0;
  return own;
}

// While nothing is wanted the device is let go and the loop sleeps until a buffer is
// queued: frames nobody asked for would be dropped anyway, and a stream kept open only
// corked keeps a sound server busy. False when the loop is to end.
bool CaptureLoop::rest() {
  source_.release();
  pollfd fds[3];
  int ready;
  while ((ready = wait(fds, 0, Clock::duration::max())) == 0 && !fds[1].revents && !fds[2].revents) {
  }
  if (ready < 0) return false;
  if (timing_.clockOnly) return true;
  std::string reason;
  if (MMRESULT code = source_.begin(reason); code != MMSYSERR_NOERROR) {
    if (!stopping_.load()) keeper_->failed(code, reason);
    return false;
  }
  return true;
}

PacedStep pacedStep(const frameClock::Pace& pace, frameClock::Clock::time_point now, std::size_t wanted,
                    bool wholeStream, std::size_t period) {
  // The whole buffer at once when its last frame is due; while every frame is wanted, a
  // period at a time besides.
  const bool known = wanted > 0 && wanted != FrameSink::unknownWanted;
  std::size_t ahead = known ? wanted : period;
  if (known && wholeStream) ahead = std::min(ahead, period);
  const frameClock::Clock::time_point due = pace.whenNext(ahead);
  if (now < due) return {0, due};
  // What no buffer wants would only be kept for the next one, and dropped if the loop
  // rests meanwhile: it is made only for a reader of the whole stream.
  uint64_t frames = pace.dueBy(now);
  if (known && !wholeStream) frames = std::min<uint64_t>(frames, wanted);
  return {static_cast<std::size_t>(frames), due};
}

void CaptureLoop::run() {
  sigset_t watch;
  sigemptyset(&watch);
  sigaddset(&watch, watchSignal());
  pthread_sigmask(SIG_UNBLOCK, &watch, nullptr);
  pthread_setname_np(pthread_self(), "trazan-capture");
  // A buffer is due at an exact instant; the default slack of a sleeping thread (50 µs)
  // would hold every pass back by as much.
  if (timing_.clockOnly) prctl(PR_SET_TIMERSLACK, 1000UL);

  std::string reason;
  if (MMRESULT code = source_.begin(reason); code != MMSYSERR_NOERROR) {
    fail(code, reason);
  } else {
    frameClock::Pace pace{Clock::now(), rate_, 0};
    originNs_.store(nsOf(pace.origin), std::memory_order_release);
    if (timing_.clockOnly) runPaced(pace);
    else runDescriptors(pace);
  }
  source_.release();
  signalFd(doneFd_);
}

void CaptureLoop::fail(MMRESULT code, const std::string& why) {
  if (!stopping_.load()) keeper_->failed(code, why);
}

// The keeper's word before each step, once the wakes of the last sleep are cleared.
StreamKeeper::Decision CaptureLoop::lookAgain(uint64_t consumed) {
  consumed_.store(consumed, std::memory_order_release);
  clearWakes();
  return keeper_->look(Clock::now());
}

// A source with no descriptors: it is read when what the queued buffers want is due,
// and the loop sleeps on the clock meanwhile (or on nothing, listening, while no buffer
// is queued), so it wakes once per batch of buffers.
void CaptureLoop::runPaced(frameClock::Pace& pace) {
  StreamKeeper& k = *keeper_;
  const std::size_t period = std::max<std::size_t>(timing_.periodFrames, 1);
  const auto resumed = [&](Clock::time_point now) {
    // Frames due while nothing wanted them are lost, as on a card.
    const uint64_t from = std::max(resumeFrame_.load(std::memory_order_acquire), pace.consumed);
    source_.lose(from - pace.consumed);
    k.resumed(now, from - pace.consumed);
    pace.consumed = from;
  };
  pollfd fds[3];
  std::string reason;
  while (!stopping_.load()) {
    const StreamKeeper::Decision look = lookAgain(pace.consumed);
    if (look.verdict == StreamKeeper::Verdict::stop) break;
    if (look.verdict == StreamKeeper::Verdict::rest) {
      if (!rest()) break;
      resumed(Clock::now());
      continue;
    }
    const Clock::time_point now = Clock::now();
    const std::size_t wanted = k.framesWantedWithin(timing_.batchFrames);
    const PacedStep step = pacedStep(pace, now, wanted, k.streamWanted(), period);
    if (step.frames == 0) {
      // A buffer queued meanwhile sets the wake-up for its own last frame.
      const bool listening = wanted == 0 && k.listen();
      if (wanted == 0 && !listening) continue;
      const int ready = wait(fds, 0, std::min(step.due, look.next) - now);
      if (listening) k.stopListening();
      if (ready < 0) break;
      continue;
    }
    const CaptureSource::Read got = source_.read(k, step.frames, fds, 0, reason);
    if (got.failure != MMSYSERR_NOERROR) {
      fail(got.failure, reason);
      break;
    }
    pace.consumed += got.frames;
  }
}

// A device with descriptors: the loop waits on them, reads what is there, and never
// reads faster than the clock allows (a plugin that always has frames); descriptors that
// say ready with nothing to read are left for the clock for a while.
void CaptureLoop::runDescriptors(frameClock::Pace& pace) {
  StreamKeeper& k = *keeper_;
  const std::size_t period = std::max<std::size_t>(timing_.periodFrames, 1), slack = timing_.paceSlack;
  const auto framesTime = [this](uint64_t frames) { return frameClock::timeOfFrame(frames, rate_); };
  // The descriptors wait at most this long, so rest and stall are looked at even when
  // the device says nothing; the clock waits at most a period.
  constexpr Clock::duration fdTimeout = 100ms;
  const Clock::duration clockStep = std::min<Clock::duration>(framesTime(period), fdTimeout);
  ReadWatchdog watchdog(std::max<Clock::duration>(250ms, 2 * framesTime(period)));
  int emptyWakes = 0;
  // The source runs on its own clock from here on.
  const auto restart = [&](Clock::time_point now) {
    pace.origin = now;
    pace.consumed = 0;
  };
  const auto resumed = [&](Clock::time_point now) {
    k.resumed(now, std::nullopt);
    restart(now);
    emptyWakes = 0;
  };

  constexpr int room = 16;
  pollfd fds[room + 3];
  std::string reason;
  while (!stopping_.load()) {
    const StreamKeeper::Decision look = lookAgain(pace.consumed);
    if (look.verdict == StreamKeeper::Verdict::stop) break;
    if (look.verdict == StreamKeeper::Verdict::rest) {
      watchdog.disarm();
      if (!rest()) break;
      resumed(Clock::now());
      continue;
    }
    Clock::time_point now = Clock::now();
    const std::size_t wanted = k.framesWanted();
    int count = 0;
    Clock::duration timeout = fdTimeout;
    if (const std::size_t enough = std::min(wanted > 0 ? wanted : period, period); pace.dueBy(now, slack) < enough) {
      // Ahead of the clock (a source that always has frames): wait until they are due.
      // A buffer about to fill is read as soon as its last frame can be.
      const uint64_t target = pace.consumed + enough - std::min<uint64_t>(slack, pace.consumed + enough);
      timeout = std::min(pace.timeOf(target) + 1us - now, clockStep);
    } else if (emptyWakes >= maxEmptyWakes) {
      timeout = clockStep;
    } else {
      count = source_.descriptors(fds, room, reason);
      if (count < 0) {
        fail(MMSYSERR_NODRIVER, reason);
        break;
      }
      count = std::min(count, room);
      if (count == 0) timeout = Clock::duration::zero();  // none this time: the clock alone
    }
    const int ready = wait(fds, count, std::min(timeout, look.next - now));
    if (ready < 0) break;
    now = Clock::now();
    const std::size_t limit = pace.dueBy(now, slack);
    if (limit == 0) continue;
    watchdog.arm(now);
    const CaptureSource::Read got = source_.read(k, limit, fds, count, reason);
    if (got.failure != MMSYSERR_NOERROR) {
      fail(got.failure, reason);
      break;
    }
    if (got.frames > 0) {
      pace.consumed += got.frames;
      emptyWakes = std::max(emptyWakes - 1, 0);
    } else if (ready > 0 || count == 0) {
      // Woken by the device, or by the clock alone, for nothing.
      emptyWakes = std::min(emptyWakes + 1, maxEmptyWakes);
    }
    if (got.dry) restart(Clock::now());
  }
}

namespace {

class LoopStream final : public InputStream {
 public:
  LoopStream(std::unique_ptr<CaptureSource> source, LoopTiming timing)
      : source_(std::move(source)), timing_(std::move(timing)) {}
  ~LoopStream() override {
    if (loop_) loop_->stop();
  }

  // No eventfd or no thread to be had: the std::system_error is the caller's to report.
  MMRESULT start(FrameSink& sink, std::string&) override {
    loop_.emplace(*source_, timing_);
    loop_->start(sink);
    running_.store(&*loop_);
    return MMSYSERR_NOERROR;
  }
  // Possibly on another thread than start(), while it runs.
  void bufferQueued() override {
    if (CaptureLoop* l = running_.load()) l->bufferQueued();
  }

 private:
  std::unique_ptr<CaptureSource> source_;
  LoopTiming timing_;
  std::optional<CaptureLoop> loop_;  // last: it ends before the source goes
  std::atomic<CaptureLoop*> running_{nullptr};
};

}  // namespace

std::unique_ptr<InputStream> makeLoopStream(std::unique_ptr<CaptureSource> source, LoopTiming timing) {
  return std::make_unique<LoopStream>(std::move(source), std::move(timing));
}
