// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The style, the toolkit's default dialog font for every control that names no font
// of its own, and greyed texts that stay readable; once, before the first window.
void initWidgetDefaults();
