// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/widgets/canvas.h"
#include "platform/widgets/line_repaint.h"
#include "platform/widgets/picture_lines.h"
#include "platform/widgets/rgb.h"
#include "platform/widgets/layout_units.h"
#include "platform/widgets/x11_surface.h"

// Drawing area with a retained image at device resolution and its own logical
// coordinate system, inside a thin border that never covers it. Mouse events report
// button (left 1, right 2, middle 4), shift state and the position in logical units
// of the whole area.
//
// Drawing is kept as a list until the picture is looked at (shown, or read through
// image()), so pictures drawn faster than the screen refreshes cost no pixels. The
// lines since the last clear stay listed, so at a new size the picture is drawn again
// at that size rather than stretched; lines and border grow with the window's zoom.
class QPainter;

// The area's own pixels that hold a box of the picture's device pixels (box's right and
// bottom edges excluded) inside a border, outward at a fractional device pixel ratio:
// what a repaint of those pixels must send.
QRect areaOfPicturePixels(const PixelBox& box, qreal dpr, int border);

class DrawingArea : public QWidget, public Canvas {
 public:
  DrawingArea(QWidget* parent, std::string_view name, const TwipRect& r, Rgb back, Rgb fore);
  ~DrawingArea() override;

  void setScale(double width, double height);
  double scaleWidth() const { return scaleWidth_; }
  double scaleHeight() const { return scaleHeight_; }
  Rgb backColour() const { return back_; }

  void clear() override;
  void setPenMode(int mode) override;
  void setLineStyle(LineStyle style) override;
  void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, std::optional<Rgb> colour) override;

  // The retained picture, with every drawing so far applied; it fills the area inside
  // the border.
  const QImage& image();
  // Border width in pixels, on every side.
  int borderWidth() const { return border_; }
  // The picture as its lines, and what its pixels in image() depend on besides them;
  // nothing when only its pixels are left (drawn over at another scale, or too many
  // lines without a clear): image() then holds it.
  std::optional<LinePicture> picture();
  PixelLook pixelLook();
  // While held, a changed picture waits for the hold to end instead of going to the
  // screen: a picture about to be drawn over at once is never shown. Ending the hold
  // shows the waiting picture as any other.
  void holdPictures(bool hold);
  // When the screen takes its next picture: a refresh after the last repaint.
  std::chrono::steady_clock::time_point nextPictureAt() const;
  // The picture waiting to be shown, if the screen wants it already, goes now rather
  // than at the next turn of the event loop: for a thread about to sleep.
  void showDuePicture();
  // Whether pictures reach a screen: not while the window is hidden or minimised, when
  // a changed picture waits, with no timer of its own, until the window shows again.
  bool picturesShown() const;

  // What the picture shows, for a screen reader (its description); a screen reader hears
  // of a change only.
  void describe(std::string_view text);

  // Each time a picture goes to the screen, for one who watches how soon it does.
  std::function<void()> onPictureShown;
  std::function<void(int16_t button, int16_t shift, float x, float y)> onMouseDown;
  std::function<void(int16_t button, int16_t shift, float x, float y)> onMouseUp;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  using Line = PictureLine;

  void ensureImage();
  void applyPending();
  void rasterise(QImage& image, const Line& l) const;
  bool drawOnSurface(QPainter& p);
  void pictureChanged();
  void schedulePicture();
  void updatePicture();
  QRect inner() const;
  // The part of the area a repaint changes; all of it when that is not known.
  QRect damagedRect();
  QRect areaOf(const PixelBox& box) const;
  // The picture on a surface of the area's own, when it has one: false when not.
  bool showOnSurface();
  void surfaceExposed(const PixelBox& box);
  void dropSurface();

  Rgb back_, fore_;
  double scaleWidth_ = 1, scaleHeight_ = 1;
  LineStyle style_ = LineStyle::solid;
  int penMode_ = penModeCopy;
  int penWidth_ = 1;  // device pixels
  int border_ = 1;    // pixels
  // The lines since the last clear, the first drawn_ of them in the image; a clear
  // not yet applied. A picture that outgrows the list is no longer kept as lines.
  std::vector<Line> picture_;
  std::size_t drawn_ = 0;
  bool clearPending_ = false;
  bool pictureListed_ = true;
  bool repaintPending_ = false;    // changed since the last repaint
  bool repaintScheduled_ = false;  // and a repaint asked for, or timed
  bool held_ = false;
  QTimer repaintTimer_;
  std::chrono::steady_clock::time_point lastRepaint_{};
  QImage image_;
  QImage focusAcross_, focusDown_;  // the dotted edges of the focus frame
  // Where the last repaint wrote straight into the window's pixels, and how.
  struct Shown {
    const uchar* at;
    qsizetype stride;
    LineRepaint::Scaling scaling;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  Shown shown_{};
  bool shownKept_ = false;
  std::optional<PixelBox> surfaceChanged_;  // by the last straight repaint; nothing: all
  LineRepaint repaint_;
  // Under X11 the picture has a window of its own over the area (see x11_surface.h);
  // surfaceKept_: its pixels hold the last repaint, at surfaceScaling_.
  std::unique_ptr<X11Surface> surface_;
  bool surfaceTried_ = false;
  bool surfaceKept_ = false;
  bool surfaceLines_ = false;  // and they are the repaint's lines, not a copy of image_
  LineRepaint::Scaling surfaceScaling_{};
};
