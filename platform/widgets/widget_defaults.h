// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The style, the toolkit's default dialog font for the message boxes, how the windows
// look to a screen reader, and Qt's own texts in French; once, before the first window.
void initWidgetDefaults();
