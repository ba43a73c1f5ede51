// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <Qt>
#include <cstdint>

// Shift state bits of key and mouse events.
namespace shiftState {
inline constexpr int16_t shift = 1, ctrl = 2, alt = 4;
}

int16_t shiftStateOf(Qt::KeyboardModifiers m);
