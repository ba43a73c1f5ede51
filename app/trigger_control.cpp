// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/trigger_control.h"

#include <algorithm>
#include <cmath>

#include "platform/wavein/stream_tap.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/own_enabled.h"
#include "scope/draw.h"
#include "scope/shown_window.h"

namespace {

void notifyTriggerChanged(Trazan& t) {
  if (t.trigger.changed) t.trigger.changed();
}

TriggerWorker* workerOf(Trazan& t) {
  if (!t.trigger.worker) {
    StreamTap* tap = tapOf(t);
    if (!tap) return nullptr;
    // Its pictures end the window's sleep when it waits for one (waitForTriggerPicture).
    t.trigger.worker = std::make_unique<TriggerWorker>(*tap, [] { wakeWhenWanted(); });
  }
  return t.trigger.worker.get();
}

int preFramesOf(int percent) { return static_cast<int>(std::nearbyint(percent * shownSegments / 100.0)); }

TriggerSetup setupOf(const Trazan& t) {
  const TriggerSettings& s = t.trigger.settings;
  TriggerSetup u;
  u.edge.channel = s.source;
  u.edge.slope = s.slope;
  u.edge.level = triggerLevel(t);
  u.edge.hysteresis = static_cast<int32_t>(std::lround(s.hysteresis * rawPerDivision));
  u.holdoffSeconds = s.holdoff;
  u.lead = pictureStart;
  u.preFrames = preFramesOf(s.pretrigger);
  u.single = s.mode == TriggerMode::single;
  return u;
}

void pushSetup(Trazan& t) {
  if (t.trigger.worker) t.trigger.worker->setSetup(setupOf(t));
}

// Single: the shot is the first edge from now on.
void arm(Trazan& t) {
  TriggerWorker* w = workerOf(t);
  if (!w) return;
  t.trigger.arming = w->arm(tapOf(t)->written());
  t.trigger.shotTaken = false;
  t.trigger.state = TriggerState::waiting;
}

void startSearch(Trazan& t) {
  TriggerWorker* w = workerOf(t);
  if (!w) return;
  pushSetup(t);
  const uint64_t now = tapOf(t)->written();
  w->start(now);
  if (t.trigger.settings.mode == TriggerMode::single) arm(t);
  t.trigger.state = TriggerState::waiting;
}

void stopSearch(Trazan& t) {
  if (t.trigger.worker) t.trigger.worker->stop();
  t.trigger.state = TriggerState::stopped;
}

// The 200 frames given (left, right) as the screen's picture: taken as a capture takes
// a buffer (the switched-on channels' samples), measured, scaled and drawn as a pass's.
void showPicture(Trazan& t, const int16_t* frames, PictureOrigin origin, uint64_t firstFrame, int16_t triggerIndex) {
  F1& f = t.f1;
  const ChannelSwitches on = switchesOf(f);
  const bool xy = f.xy->value() != 0;
  Capture& c = t.capture;
  if (on.a)
    for (int k = 0; k < sampleCount; ++k) c.samplesA[k] = frames[2 * k];
  if (on.b)
    for (int k = 0; k < sampleCount; ++k) c.samplesB[k] = frames[2 * k + 1];
  keepShownPicture(t.shown, c, t.channelA, t.channelB, on, xy, origin, firstFrame, triggerIndex);
  processPicture(on, c.samplesA, c.samplesB, t.channelA, t.channelB, measuredFrom(origin, triggerIndex), pictureStart);
  f.ecran->holdPictures(false);
  drawScreen(*f.ecran, t.channelA.triggerPos, t.channelB.triggerPos, xy, on, c.samplesA, c.samplesB, t.channelA,
             t.channelB);
  pictureTaken(t);
}

// The stream frame the picture on the screen's window starts at.
std::optional<uint64_t> shownWindowStart(const Trazan& t) {
  const ScreenPicture& s = t.shown;
  if (s.passes == 0 || !s.framed) return std::nullopt;
  ChannelSettings a, b;
  measureShown(s, a, b);
  const ChannelSettings& measured = s.on.a || !s.on.b ? a : b;
  return s.firstFrame + static_cast<uint64_t>(std::max<int16_t>(measured.triggerPos, 0));
}

}  // namespace

int16_t triggerLevel(const Trazan& t) {
  return (t.trigger.settings.source == 0 ? t.channelA : t.channelB).triggerLevel;
}

TriggerSettings triggerSettings(const Trazan& t) { return t.trigger.settings; }

TriggerMode triggerModeNamed(std::string_view name) {
  if (name == "normal") return TriggerMode::normal;
  if (name == "single") return TriggerMode::single;
  return TriggerMode::automatic;
}

bool streamTriggered(const Trazan& t) {
  return t.running && t.trigger.settings.mode != TriggerMode::automatic && t.trigger.worker;
}

bool triggerPictureReady(const Trazan& t) { return t.trigger.worker && t.trigger.worker->pictureReady(); }

void waitForTriggerPicture(Trazan& t) {
  if (triggerPictureReady(t)) return doEvents();
  DrawingArea& screen = *t.f1.ecran;
  // The last picture goes to the screen before the sleep, not in a wake of its own, and
  // the next is taken when the screen can show it: one wake a picture.
  screen.showDuePicture();
  wantWake(screen.nextPictureAt());
  if (triggerPictureReady(t))
    doEvents();
  else
    waitEvents();
  unwantWake();
}

void setTriggerMode(Trazan& t, TriggerMode mode) {
  TriggerRun& r = t.trigger;
  if (mode == r.settings.mode) return;
  const TriggerMode was = r.settings.mode;
  r.settings.mode = mode;
  r.shown = 0;
  r.shotTaken = false;
  if (TriggerWorker* w = workerOf(t)) w->resetCounts();
  if (t.running) {
    if (mode == TriggerMode::automatic) {
      stopSearch(t);
      // Buffers the passes left while the stream was searched hold frames long gone.
      requeueFinished(t.capture);
    } else if (was == TriggerMode::automatic) {
      startSearch(t);
    } else {
      pushSetup(t);
      if (mode == TriggerMode::single) arm(t);
      r.state = TriggerState::waiting;
    }
  }
  notifyTriggerChanged(t);
}

void setTriggerSource(Trazan& t, int channel) {
  t.trigger.settings.source = channel == 0 ? 0 : 1;
  pushSetup(t);
  notifyTriggerChanged(t);
}

void setTriggerSlope(Trazan& t, Slope slope) {
  t.trigger.settings.slope = slope;
  pushSetup(t);
  notifyTriggerChanged(t);
}

namespace {
double within(double v, double top) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, top); }
}  // namespace

void setTriggerHysteresis(Trazan& t, double divisions) {
  // To the hundredth of a division, as the window shows it.
  t.trigger.settings.hysteresis = std::nearbyint(within(divisions, maxHysteresis) * 100) / 100;
  pushSetup(t);
  notifyTriggerChanged(t);
}

void setTriggerHoldoff(Trazan& t, double seconds) {
  // To the tenth of a millisecond, as the window shows it.
  t.trigger.settings.holdoff = std::nearbyint(within(seconds, maxHoldoff) * 1e4) / 1e4;
  pushSetup(t);
  notifyTriggerChanged(t);
}

void setPretrigger(Trazan& t, double percent) {
  t.trigger.settings.pretrigger = static_cast<int>(std::nearbyint(within(percent, maxPretrigger)));
  pushSetup(t);
  notifyTriggerChanged(t);
}

void armSingle(Trazan& t) {
  if (t.trigger.settings.mode != TriggerMode::single) setTriggerMode(t, TriggerMode::single);
  if (!t.running) {
    // As a click on ON: whatever else follows the button follows this too.
    if (!ownEnabled(t.f1.onoff)) return;
    t.f1.onoff->onClick();
  } else if (t.trigger.state != TriggerState::waiting || t.trigger.shotTaken) {
    arm(t);
  }
  notifyTriggerChanged(t);
}

TriggerStatus triggerStatus(const Trazan& t, std::chrono::steady_clock::time_point now) {
  const TriggerRun& r = t.trigger;
  if (!t.running) return TriggerStatus::stop;
  if (r.settings.mode == TriggerMode::automatic || !r.worker) return TriggerStatus::run;
  if (r.settings.mode == TriggerMode::single)
    return r.arming != 0 && r.worker->shotFound() == r.arming ? TriggerStatus::triggered : TriggerStatus::wait;
  if (r.state != TriggerState::triggered) return TriggerStatus::wait;
  // Normal: triggered while pictures keep coming, waiting once they have stopped for
  // longer than the holdoff and two buffers' time allow.
  const int32_t rate = std::max<int32_t>(t.capture.captureParams.sampleRate, 1);
  const auto quiet = std::chrono::duration<double>(0.5 + r.settings.holdoff + 2.0 * sampleCount / rate);
  return now - r.lastShown < quiet ? TriggerStatus::triggered : TriggerStatus::wait;
}

const char* triggerStatusWord(TriggerStatus s) {
  switch (s) {
    case TriggerStatus::run: return "RUN";
    case TriggerStatus::wait: return "WAIT";
    case TriggerStatus::triggered: return "TD";
    case TriggerStatus::stop: return "STOP";
  }
  return "STOP";
}

TriggerCounts triggerCounts(const Trazan& t) {
  TriggerCounts c;
  if (!t.trigger.worker) return c;
  const TriggerWorker::Counts w = t.trigger.worker->counts();
  c.triggers = w.triggers;
  c.perSecond = w.perSecond;
  c.unshown = w.triggers > t.trigger.shown ? w.triggers - t.trigger.shown : 0;
  return c;
}

void followRunFlag(Trazan& t) {
  // The level is the main window's: it follows that too.
  pushSetup(t);
  TriggerRun& r = t.trigger;
  const bool running = t.running != 0;
  if (running == r.running) return;
  r.running = running;
  if (running && r.settings.mode != TriggerMode::automatic) startSearch(t);
  if (!running) stopSearch(t);
  notifyTriggerChanged(t);
}

void triggeredPass(Trazan& t) {
  TriggerRun& r = t.trigger;
  const TriggerPicture* p = r.worker ? r.worker->take() : nullptr;
  if (!p) return;
  const bool single = r.settings.mode == TriggerMode::single;
  // A picture of another mode, of an earlier arming, or of a stream at another rate
  // than the one recorded now came too late.
  if (p->single != single || (single && (p->arming != r.arming || r.shotTaken)) ||
      static_cast<int32_t>(p->rate) != t.capture.captureParams.sampleRate)
    return;
  showPicture(t, p->frames.data(), PictureOrigin::triggered, p->firstFrame, static_cast<int16_t>(p->trigger));
  ++r.shown;
  r.lastShown = std::chrono::steady_clock::now();
  r.state = TriggerState::triggered;
  if (single) {
    r.shotTaken = true;
    // The shot taken, acquisition stops exactly as after a click on OFF.
    t.f1.onoff->onClick();
  }
  notifyTriggerChanged(t);
}

void setTriggerInterval(Trazan& t, std::chrono::microseconds tick) {
  if (TriggerWorker* w = workerOf(t)) w->setInterval(tick);
}

std::optional<LookBackRange> lookBackRange(const Trazan& t) {
  const StreamTap* tap = tapOf(t);
  if (t.running || !tap || tap->written() < static_cast<uint64_t>(sampleCount)) return std::nullopt;
  const uint64_t newest = tap->written() - 1;
  const uint64_t at = std::min(shownWindowStart(t).value_or(newest), newest);
  const StreamTap::Run run = tap->runAt(at);
  // Another rate than the one recorded now: the readouts would count with the wrong one.
  if (run.rate == 0 || static_cast<int32_t>(run.rate) != t.capture.captureParams.sampleRate ||
      run.end - run.begin < static_cast<uint64_t>(sampleCount))
    return std::nullopt;
  LookBackRange r;
  r.first = run.begin + pictureStart;
  r.last = run.end - sampleCount + pictureStart;
  r.at = std::clamp(at, r.first, r.last);
  r.rate = run.rate;
  return r;
}

bool lookBackTo(Trazan& t, uint64_t frame) {
  const std::optional<LookBackRange> r = lookBackRange(t);
  if (!r) return false;
  const uint64_t at = std::clamp(frame, r->first, r->last);
  int16_t frames[2 * sampleCount];
  if (!tapOf(t)->readBack(at - pictureStart, sampleCount, frames)) return false;
  showPicture(t, frames, PictureOrigin::lookedBack, at - pictureStart, -1);
  // The readouts follow the picture at once, not at the next tick.
  if (t.f1.Timer1->onTick) t.f1.Timer1->onTick();
  notifyTriggerChanged(t);
  return true;
}

bool lookBackBy(Trazan& t, int64_t frames) {
  const std::optional<LookBackRange> r = lookBackRange(t);
  if (!r) return false;
  const uint64_t step = static_cast<uint64_t>(frames < 0 ? -frames : frames);
  const uint64_t at = frames < 0 ? (r->at - r->first < step ? r->first : r->at - step)
                                 : (r->last - r->at < step ? r->last : r->at + step);
  return lookBackTo(t, at);
}
