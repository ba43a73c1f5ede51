// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_loop.h"

#include <cstdio>
#include <cstdlib>

#include "app/handlers.h"
#include "app/keep_keys.h"
#include "app/measure_key.h"
#include "app/device_offer.h"
#include "app/screen_description.h"
#include "app/spectrum_key.h"
#include "app/trigger_control.h"
#include "app/trigger_key.h"
#include "capture/device_check.h"
#include "dialogs/aboutbx.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/layout_units.h"
#include "platform/widgets/own_enabled.h"
#include "platform/widgets/screen_size.h"
#include "scope/draw.h"
#include "scope/labels.h"
#include "scope/measure.h"

// The sanitizers' runtime defines it; a plain build has none.
extern "C" [[gnu::weak]] void __lsan_do_leak_check();

#ifdef TRAZAN_PASS_COUNTER
#include "app/bench_tap_reader.h"
namespace {
// Runs the oscilloscope from start-up to exit and connects the window's controls to their
// handlers. The window's load event enters mainLoop, which prepares the window and device once and
// then repeats passes without end; while t.running is set, a pass captures, processes and draws
// one buffer. Handlers run inside a pass's event pump and change the shared Trazan state that the
// rest of the pass reads. The way out is quitProgram, which ends the process without returning
// through the loop.
unsigned long long runningPasses = 0;
}
#endif

void startUp(Trazan& t) {
  F1& f = t.f1;
  layOutForStartUp(f);
  f.setOuterTop((screenHeightTwips() - f.outerHeight()) / 2);
  f.setOuterLeft((screenWidthTwips() - f.outerWidth()) / 2);

  checkDevice(t.capture);
  offerDeviceFormats(f, t.capture);

  setChannelDefaults(t.channelA);
  setChannelDefaults(t.channelB);
  f.voiecadreb->setEnabled(false);
  f.voiecadrea->setEnabled(true);

  t.capture.captureParams.sampleRate = 10000;
  t.capture.captureParams.channelCount = 2;

  t.running = vbFalse;
  f.onoff->setCaption("ON");

  if (ownEnabled(f.onoff)) openCapture(t.capture, t.capture.captureParams.sampleRate, t.capture.captureParams.channelCount);
#ifdef TRAZAN_PASS_COUNTER
  startBenchTapReader(tapOf(t));
#endif

  f.showModeless();
}

void mainLoopPass(Trazan& t) {
  // Only a handler run by the pump can set the run flag, so a stopped pass may sleep
  // until an event arrives: the same passes as spinning, without the spinning.
  if (streamTriggered(t)) {
    waitForTriggerPicture(t);
  } else if (t.running) {
    // Right after a pass of the same wake there is no event the last pump did not run.
    if (!t.passFollows) doEvents();
  } else {
    t.f1.ecran->holdPictures(false);  // a picture held for a pass that never came
    waitEvents();
  }
  t.passFollows = false;
  followRunFlag(t);
  if (!t.running) return;
  if (streamTriggered(t)) return triggeredPass(t);

  F1& f = t.f1;
  captureCycle(t.capture, [&f] { return channelsWanted(f); });
  keepShownPass(t.shown, t.capture, t.channelA, t.channelB, switchesOf(f), f.xy->value() != 0);
  processSamples(switchesOf(f), t.capture.samplesA, t.capture.samplesB, t.channelA, t.channelB);
  t.shown.triggerIndex = switchesOf(f).a || !switchesOf(f).b ? t.channelA.triggerPos : t.channelB.triggerPos;
  // With the next buffer finished already, the next pass follows at once and its picture
  // covers this one: only the last of them goes to the screen.
  t.passFollows = nextBufferDone(t.capture);
  f.ecran->holdPictures(t.passFollows);
  drawScreen(*f.ecran, t.channelA.triggerPos, t.channelB.triggerPos, f.xy->value() != 0, switchesOf(f),
             t.capture.samplesA, t.capture.samplesB, t.channelA, t.channelB);
  pictureTaken(t);
#ifdef TRAZAN_PASS_COUNTER
  ++runningPasses;
#endif
}

void mainLoop(Trazan& t) {
  startUp(t);
  for (;;) mainLoopPass(t);
}

void quitProgram(Trazan& t, int status) {
  // _Exit runs no destructors and no atexit handlers, so the device has to be closed here.
  closeCapture(t.capture);
#ifdef TRAZAN_PASS_COUNTER
  std::fprintf(stderr, "trazan: running passes %llu\n", runningPasses);
  reportBenchTapReader();
#endif
  // _Exit need not flush the C streams, and buffered output would be lost.
  std::fflush(nullptr);
  // _Exit skips the leak check that a sanitizer build runs at exit.
  if (__lsan_do_leak_check) __lsan_do_leak_check();
  std::_Exit(status);
}

void runStopClick(Trazan& t) {
  // Bitwise not works as a logical one only between 0 and -1: ~0 is -1 and ~-1 is 0. A value of 1
  // would become -2, which still counts as running.
  t.running = static_cast<int16_t>(~t.running);
  if (t.running) t.f1.onoff->setCaption("OFF");
  if (!t.running) t.f1.onoff->setCaption("ON");
}

void bindEvents(Trazan& t) {
  F1& f = t.f1;
  f.onLoad = [&t] { mainLoop(t); };
  f.onQueryUnload = [&t](int16_t&, int16_t) { quitProgram(t); };
  f.onUnload = [&t](int16_t&) { quitProgram(t); };

  for (auto [i, c] : f.ABselect) c->onClick = [&t, i = i](VbBool v) { channelOnOffClick(t, i, v); };
  f.xy->onClick = [&t](VbBool v) { xyClick(t, v); };
  f.onoff->onClick = [&t] { runStopClick(t); };
  for (auto [i, c] : f.ms) c->onClick = [&t, i = i](VbBool) { timeBaseClick(t, i); };
  for (auto [i, c] : f.trigA) c->onClick = [&t, i = i](VbBool) { triggerLevelClick(t, i); };
  for (auto [i, c] : f.ddp) c->onClick = [&t, i = i](VbBool) { voltsPerDivClick(t, i); };
  for (auto [i, c] : f.terre) c->onClick = [&t, i = i](VbBool v) { groundClick(t, i, v); };
  for (auto [i, c] : f.reglage) {
    c->onKeyDown = [&t, i = i](int16_t key, int16_t) { adjustmentKeyDown(t, i, key); };
    c->onKeyPress = [&t, i = i](int16_t ascii) { adjustmentKeyPress(t, i, ascii); };
  }
  f.ecran->onMouseDown = [&t](int16_t button, int16_t, float x, float y) { dragStart(t, button, x, y); };
  f.ecran->onMouseUp = [&t](int16_t button, int16_t, float x, float y) { dragEnd(t, button, x, y); };
  f.Timer1->onTick = [&t] {
    F1& w = t.f1;
    updateLabels(t.channelA, t.channelB, channelScale(t, 0), channelScale(t, 1), {w.freqA, w.VmaxA, w.VminA},
                 {w.freqB, w.VmaxB, w.VminB});
    // With the readouts, not at every pass: words twice a second are all a reader needs.
    w.ecran->describe(screenDescription(t));
  };
  // The capability report ends with the input's calibration, when it has one.
  const auto calibration = [&t] { return calibrationLines(t); };
  f.Info->onClick = [&t, calibration] { showAboutBox(t.reportCaps, calibration); };
  f.trazanview->onDblClick = [&t, calibration] { showAboutBox(t.reportCaps, calibration); };
  bindKeepKeys(t);
  bindSpectrumKey(t);
  bindTriggerKey(t);
  bindMeasureKey(t);
}
