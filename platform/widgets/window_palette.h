// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPalette>

#include "platform/widgets/rgb.h"

// The colours of the program's windows, the same on every desktop: the toolkit's own
// light colours with greyed texts that stay readable on the instrument's grey, and
// background as the window's colour. Every role is set, so a dark desktop theme
// reaches none of them, not even a text on a background of ours.
QPalette windowPalette(Rgb background);

// The window background of that palette, behind the dialogs and their opaque labels.
Rgb defaultWindowColour();
