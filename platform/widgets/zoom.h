// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How much larger than its specified size the main window opens (--zoom, TRAZAN_ZOOM).
// 1 is the specified size; the user's resizing changes the zoom from there.

// Set before the window is shown; values below 1 count as 1.
void setStartZoom(double factor);
double startZoom();
