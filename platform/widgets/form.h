// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/widgets/dialog_owner.h"
#include "platform/widgets/layout_units.h"
#include "platform/widgets/rgb.h"
#include "platform/widgets/zoom.h"

class QEventLoop;

// A top-level window. Sizes and positions are in layout units and describe the outer
// window; the client area is the outer size less a nominal classic frame, the same on
// every desktop, so a form's controls keep their designed places whatever the window
// manager draws around them.
//
// The window may grow past its designed size: everything in it then scales by one
// factor (controls from their layout units, fonts, the retained text), centred, the
// rest in the window's colour. It never gets smaller than designed.
class Form : public QWidget, public ZoomedWindow {
  Q_OBJECT

 public:
  static constexpr double frameWidthTwips = 120;   // two 4-pixel borders at 96 DPI
  static constexpr double frameHeightTwips = 420;  // the borders and a 20-pixel caption

  explicit Form(std::string_view name);
  ~Form() override;

  void setCaption(std::string_view caption);
  void setBackColor(Rgb colour);

  void setOuterWidth(double twips);
  void setOuterHeight(double twips);
  void setOuterLeft(double twips);
  void setOuterTop(double twips);
  double outerWidth() const { return outerWidth_; }
  double outerHeight() const { return outerHeight_; }
  double outerLeft() const { return outerLeft_; }
  double outerTop() const { return outerTop_; }
  double clientWidthTwips() const { return outerWidth_ - frameWidthTwips; }
  double clientHeightTwips() const { return outerHeight_ - frameHeightTwips; }
  // In the middle of the screen. However the window is placed, its top-left corner
  // stays on the screen.
  void centreOnScreen();

  // Logical coordinate system of the client area: width x height units, origin top-left.
  void setScale(double width, double height);
  double scaleWidth() const { return scaleWidth_; }
  double scaleHeight() const { return scaleHeight_; }
  TwipRect scaleToTwips(double left, double top, double width, double height) const;

  // The zoom as the window's size gives it.
  WindowZoom zoom() const override { return zoom_; }
  // Sizes the window at s times its designed client size, grown about its designed
  // centre.
  void setZoom(double s);

  // Shown modeless, the form is the program's main window: it opens at the start zoom,
  // and the dialogs open at its zoom.
  void showModeless();
  // Shows the form modal, as a dialog of the window in front, and returns once it has
  // been closed; Escape closes it as its close box does.
  void showModal();
  bool isMainWindow() const { return ::isMainWindow(this); }

  // Text output into the form's retained image: cleared by cls(), written line by line.
  void cls();
  void setTextFont(const QFont& f);
  void setTextFontSize(double points);
  void print(std::string_view line);
  const QImage& retainedImage() const { return image_; }
  // The printed lines, top to bottom, and where each stands in the window (what a
  // screen reader reads of them).
  int printedLineCount() const { return static_cast<int>(printed_.size()); }
  QString printedLine(int i) const { return printed_.at(static_cast<std::size_t>(i)).text; }
  QRect printedLineRect(int i) const { return printed_.at(static_cast<std::size_t>(i)).place; }

  // Raises the load event.
  void load();

  std::function<void()> onLoad;
  std::function<void(int16_t& cancel, int16_t reason)> onQueryUnload;
  std::function<void(int16_t& cancel)> onUnload;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct PrintedLine {
    QString text;
    QFont font;
    QRect place;  // where it was last drawn
  };

  QSize designedClientSize() const;
  void applySize();
  void applyPosition();
  void fitToSize();
  void relayout();
  void ensureImage();
  void redrawText();
  void drawLine(PrintedLine& line);
  void textChanged();

  double outerWidth_ = 0, outerHeight_ = 0, outerLeft_ = 0, outerTop_ = 0;
  double scaleWidth_ = 0, scaleHeight_ = 0;
  double zoomAsked_ = 1;
  WindowZoom zoom_;
  bool shown_ = false;
  QImage image_;
  QFont textFont_;
  std::vector<PrintedLine> printed_;
  double textY_ = 0;
  QEventLoop* modalLoop_ = nullptr;
};
