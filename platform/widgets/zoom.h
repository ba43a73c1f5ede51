// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QSize>
#include <optional>
#include <string_view>

class QWidget;

// How much larger than its specified size the main window opens (--zoom, TRAZAN_ZOOM).
// 1 is the specified size; the user's resizing changes the zoom from there.

// Set before the window is shown; values below 1 count as 1.
void setStartZoom(double factor);
// The factor set, else the one TRAZAN_ZOOM gives, else 1.
double startZoom();

// The largest factor at which a client area of `designed` pixels fits in `room` (the
// screen's available area), never below 1: a larger window would only cost memory.
double largestZoom(QSize designed, QSize room);
// startZoom() for a window of that designed size on the primary screen, cut to what the
// screen can show; a cut is said on stderr, naming the setting it came from. On a
// platform that shows nothing (offscreen, minimal) there is no screen to fit: it is cut
// at unseenZoomMost only.
double fittedStartZoom(QSize designed);
// About 4300 x 2400 pixels for the main window: 40 MB for each picture of it.
inline constexpr double unseenZoomMost = 8;

// A zoom factor as typed: "1.5" or "1,5"; nothing for text that is not a finite number.
std::optional<double> parseZoom(std::string_view text);

// The main window's zoom as it stands; the dialogs open at it.
double mainWindowZoom();
void setMainWindowZoom(double factor);

// Where a window's designed client area stands at its zoom: scaled by factor, its
// top-left corner at (originX, originY) of the window.
struct WindowZoom {
  double factor = 1;
  int originX = 0, originY = 0;
};

// A window whose content stands at a zoom of its own (a form): what its controls and
// the style read through windowZoomOf.
class ZoomedWindow {
 public:
  virtual WindowZoom zoom() const = 0;

 protected:
  ~ZoomedWindow() = default;
};

// The zoom of the window w lies in; a window that is no ZoomedWindow is never zoomed.
WindowZoom windowZoomOf(const QWidget* w);
