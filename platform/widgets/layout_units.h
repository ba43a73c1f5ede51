// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
class QWidget;

// Layout units are 1/1440 inch ("twips"); pixels follow the screen's logical DPI,
// and Qt's own high-DPI scaling applies on top of that.
struct TwipRect {
  double left = 0, top = 0, width = 0, height = 0;
};

double logicalDpi();
int twipsToPixels(double twips);
double pixelsToTwips(double pixels);

// Places a control at a rectangle in layout units of its container's client area, at
// the zoom its window stands at. The control keeps the rectangle, so its window can
// place it again when the zoom changes. Both edges are rounded separately so
// neighbouring controls never drift apart.
void placeTwips(QWidget* w, const TwipRect& r);

// Like placeTwips, for a control with a line of text: a rectangle lower than the text
// grows about its middle, so the caption is never cut.
void placeTextControl(QWidget* w, const TwipRect& r);

// Places again a control placed by placeTwips or placeTextControl, at zoom s, the
// client area's top-left corner at (originX, originY) of its container; false for a
// control that was never placed so.
bool placeAtZoom(QWidget* w, double s, int originX, int originY);
