// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/widgets/rgb.h"

class QWidget;
class QColor;

// Layout units are 1/1440 inch ("twips"); pixels follow the screen's logical DPI,
// and Qt's own high-DPI scaling applies on top of that.
struct TwipRect {
  double left = 0, top = 0, width = 0, height = 0;
};

QColor toQColor(Rgb c);

double logicalDpi();
int twipsToPixels(double twips);
double pixelsToTwips(double pixels);

// Places a control at a rectangle in layout units of its container's client area.
// Both edges are rounded separately so neighbouring controls never drift apart.
void placeTwips(QWidget* w, const TwipRect& r);

// Like placeTwips, for a control with a line of text: a rectangle lower than the text
// grows about its middle, so the caption is never cut.
void placeTextControl(QWidget* w, const TwipRect& r);

// The toolkit's default dialog font for every control that names no font of its own.
void initWidgetDefaults();

// Screen size in layout units (the whole primary screen, as forms centre on it).
double screenWidthTwips();
double screenHeightTwips();

// Qt object name of a control: its name, with the index for grouped controls ("ms(12)").
class QString;
QString controlName(std::string_view name, int index = -1);

// A control's own enabled flag, whatever the state of the frames around it.
bool ownEnabled(const QWidget* w);
