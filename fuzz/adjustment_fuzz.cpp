// SPDX-License-Identifier: GPL-3.0-or-later
// Any text and any keys in the six adjustment boxes, typed through the real text boxes
// or handed to their handlers, and drags on the screen. Whenever a box has just been
// applied and rewritten, its field must hold exactly the number the box now shows, and
// that number must be one the field can hold.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/box_number.h"
#include "app/channel_tables.h"
#include "app/handlers.h"
#include "app/main_loop.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/offscreen_app.h"
#include "platform/wavein/scripted_input.h"
#include "platform/wavein/wave_in_layer.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/widget_defaults.h"

namespace {

Trazan* instrument = nullptr;

constexpr int boxIndices[6] = {0, 1, 2, 10, 11, 12};

[[noreturn]] void fail(const char* what, int index, const std::string& text, double stored) {
  std::fprintf(stderr, "adjustment box %d: %s (text \"%s\", field %.17g)\n", index, what, text.c_str(), stored);
  std::abort();
}

void checkGainsFinite(Trazan& t) {
  for (const ChannelSettings* c : {&t.channelA, &t.channelB})
    if (!std::isfinite(c->gain)) fail("gain is not a finite float", c == &t.channelA ? 0 : 10, "", c->gain);
}

// The box was just applied and rewritten: its text must read back to its field.
void checkReadsBack(Trazan& t, int index) {
  const std::string text = t.f1.reglage(index).textUtf8();
  const double n = boxNumber(text);
  const ChannelSettings& c = index >= 10 ? t.channelB : t.channelA;
  switch (adjustmentTable[rowOf(index)].field) {
    case Adjusted::gain: {
      const double q = n / 100;
      if (!(std::fabs(q) <= FLT_MAX)) fail("shows a gain beyond a float", index, text, c.gain);
      if (static_cast<float>(q) != c.gain) fail("gain differs from the box", index, text, c.gain);
      break;
    }
    case Adjusted::shiftX:
    case Adjusted::shiftY: {
      const double whole = std::nearbyint(n);
      const int16_t shift = rowOf(index) == 1 ? c.shiftX : c.shiftY;
      if (!(whole >= -32768 && whole <= 32767)) fail("shows a shift beyond 16 bits", index, text, shift);
      if (whole != shift) fail("shift differs from the box", index, text, shift);
      break;
    }
  }
}

// What a keyboard or an input method delivers: a key with modifiers and its text.
void sendKey(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(w, &release);
}

struct Editing {
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  bool applies;  // the key-down handler applies and rewrites, and the box adds nothing after it
};

const Editing editingKeys[] = {
    {Qt::Key_Up, Qt::NoModifier, true},          {Qt::Key_Down, Qt::NoModifier, true},
    {Qt::Key_Return, Qt::NoModifier, true},      {Qt::Key_Enter, Qt::KeypadModifier, true},
    {Qt::Key_Backspace, Qt::NoModifier, false},  {Qt::Key_Delete, Qt::NoModifier, false},
    {Qt::Key_Home, Qt::NoModifier, false},       {Qt::Key_End, Qt::NoModifier, false},
    {Qt::Key_Left, Qt::NoModifier, false},       {Qt::Key_Right, Qt::ShiftModifier, false},
    {Qt::Key_Escape, Qt::NoModifier, false},     {Qt::Key_A, Qt::ControlModifier, false},
    {Qt::Key_Z, Qt::ControlModifier, false},     {Qt::Key_Y, Qt::ControlModifier, false},
    {Qt::Key_X, Qt::ControlModifier, false},     {Qt::Key_C, Qt::ControlModifier, false},
    {Qt::Key_V, Qt::ControlModifier, false},     {Qt::Key_Up, Qt::ShiftModifier, true},
};

// Characters an input method or another layout types: look-alike signs and digits,
// spaces, a character outside the 16-bit range.
const char* const foreignText[] = {"\u2212", "\u00a0", "\uff11", "\u0661", "\u00b2", "\u202f",
                                   "\ufeff", "\U0001F600", "\u00e9", "\u0301", "\u066b", "\u00bd"};

// A float a drag could report: finite, up to far outside the screen.
float position(FuzzInput& in) {
  const float f = in.f32();
  return std::isfinite(f) ? f : static_cast<float>(in.i16());
}

void reset(Trazan& t) {
  for (int index : boxIndices) t.f1.reglage(index).setTextUtf8(adjustmentTable[rowOf(index)].startText);
  setChannelDefaults(t.channelA);
  setChannelDefaults(t.channelB);
  t.channelA.dragX = t.channelA.dragY = t.channelB.dragX = t.channelB.dragY = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startOffscreenApplication();
  initWidgetDefaults();
  auto* layer = new WaveInLayer(&wakeEventPump);  // lives as long as the process
  installScriptedDevice();
  instrument = new Trazan(layer);
  bindEvents(*instrument);
  startUp(*instrument);
  // Channel B on, so that its boxes take keys too.
  instrument->f1.ABselect(1).setValue(vbTrue);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Trazan& t = *instrument;
  reset(t);
  FuzzInput in(data, size);
  int index = 0;
  while (!in.empty()) {
    TextBox& box = t.f1.reglage(index);
    const uint8_t op = in.byte();
    switch (op % 10) {
      case 0: index = boxIndices[in.byte() % 6]; break;
      case 1: box.setTextUtf8(in.bytes(48)); break;
      case 2: {  // typed characters, one key at a time
        for (char ch : in.bytes(16)) {
          const auto u = static_cast<unsigned char>(ch);
          if (u >= 32 && u < 127)
            QTest::keyClick(&box, ch);
          else
            sendKey(&box, 0, Qt::NoModifier, QString::fromUtf8(foreignText[u % std::size(foreignText)]));
        }
        break;
      }
      case 3: {
        const Editing& e = editingKeys[in.byte() % std::size(editingKeys)];
        QTest::keyClick(&box, e.key, e.mods);
        if (e.applies) checkReadsBack(t, index);
        break;
      }
      case 4:
        applyBox(t, index);
        rewriteBox(t, index);
        checkReadsBack(t, index);
        break;
      case 5:
        adjustmentKeyDown(t, index, in.i16());
        checkReadsBack(t, index);
        break;
      case 6: {
        const int16_t c = in.i16();
        adjustmentKeyPress(t, index, c);
        if (c == 13) checkReadsBack(t, index);
        break;
      }
      case 7: {  // a drag through the handlers, with any button and any positions
        const int16_t button = in.byte() % 6;
        const float x0 = position(in), y0 = position(in);
        dragStart(t, button, x0, y0);
        dragEnd(t, button, position(in), position(in));
        if (button == 1 || button == 2) {
          // The drag applies its two boxes without rewriting them; the fields must still
          // read back, since a clamped number is written into its box.
          checkReadsBack(t, button == 1 ? 1 : 11);
          checkReadsBack(t, button == 1 ? 2 : 12);
        }
        break;
      }
      case 8: {  // a real drag on the screen, released anywhere
        static const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
        const Qt::MouseButton b = buttons[in.byte() % 3];
        const QPoint from(in.i16() % 2000, in.i16() % 2000), to(in.i16() % 2000, in.i16() % 2000);
        QTest::mousePress(t.f1.ecran, b, Qt::NoModifier, from);
        QTest::mouseRelease(t.f1.ecran, b, Qt::NoModifier, to);
        if (b != Qt::MiddleButton) {
          checkReadsBack(t, b == Qt::LeftButton ? 1 : 11);
          checkReadsBack(t, b == Qt::LeftButton ? 2 : 12);
        }
        break;
      }
      case 9: box.setCursorPosition(in.byte() % 64); break;
    }
    checkGainsFinite(t);
  }
  return 0;
}
