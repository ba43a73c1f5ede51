// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/shift_state.h"

// Maps Qt's modifiers to bits that combine: Shift with Alt gives 1 + 4 = 5.
int16_t shiftStateOf(Qt::KeyboardModifiers m) {
  int16_t s = 0;
  if (m & Qt::ShiftModifier) s |= shiftState::shift;
  if (m & Qt::ControlModifier) s |= shiftState::ctrl;
  if (m & Qt::AltModifier) s |= shiftState::alt;
  return s;
}
