// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

#include "app/app_state.h"

void channelOnOffClick(Trazan& t, int index, VbBool value);
void xyClick(Trazan& t, VbBool value);
void timeBaseClick(Trazan& t, int index);
void voltsPerDivClick(Trazan& t, int index);
void triggerLevelClick(Trazan& t, int index);
void groundClick(Trazan& t, int index, VbBool value);
// Before the key reaches the box: the arrows step its number, then the box is applied
// and rewritten, unless it holds a number caught half-typed ("2.", "2,", "-") that the
// rewrite would cut.
void adjustmentKeyDown(Trazan& t, int index, int16_t keyCode);
// Enter applies and rewrites the box.
void adjustmentKeyPress(Trazan& t, int index, int16_t keyAscii);
void dragStart(Trazan& t, int16_t button, float x, float y);
void dragEnd(Trazan& t, int16_t button, float x, float y);

// Sets box index's field from the box's number. A number its field cannot hold is
// clamped to the nearest one it can, and that number is written into the box.
void applyBox(Trazan& t, int index);
// Replaces the box's text with its number in plain decimal form.
void rewriteBox(Trazan& t, int index);
