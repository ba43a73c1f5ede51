// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/form.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmapCache>
#include <QString>

Form::Form(std::string_view name) : QWidget(nullptr) {
  setObjectName(controlName(name));
  setAttribute(Qt::WA_DeleteOnClose, false);
  textFont_ = font();
}

Form::~Form() {
  if (modalLoop_) modalLoop_->quit();
  // Every widget Qt creates gets a palette with a cache key of its own, and the style
  // keys the pixmaps it caches by it: a window built afresh at every opening would add
  // its buttons' pixmaps again each time, up to the cache's 10 MB. None of them is of
  // use once the window is gone; the windows that stay redraw theirs on demand.
  QPixmapCache::clear();
}

void Form::setCaption(std::string_view caption) {
  setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
}

void Form::setBackColor(Rgb colour) {
  QPalette p = palette();
  p.setColor(QPalette::Window, toQColor(colour));
  setPalette(p);
  setAutoFillBackground(true);
}

void Form::setOuterWidth(double twips) {
  outerWidth_ = twips;
  applySize();
}
void Form::setOuterHeight(double twips) {
  outerHeight_ = twips;
  applySize();
}
void Form::setOuterLeft(double twips) {
  outerLeft_ = twips;
  applyPosition();
}
void Form::setOuterTop(double twips) {
  outerTop_ = twips;
  applyPosition();
}

void Form::applySize() {
  resize(std::max(1, twipsToPixels(clientWidthTwips())), std::max(1, twipsToPixels(clientHeightTwips())));
}

void Form::applyPosition() { move(twipsToPixels(outerLeft_), twipsToPixels(outerTop_)); }

void Form::setScale(double width, double height) {
  scaleWidth_ = width;
  scaleHeight_ = height;
}

TwipRect Form::scaleToTwips(double left, double top, double width, double height) const {
  const double ux = scaleWidth_ != 0 ? clientWidthTwips() / scaleWidth_ : 1.0;
  const double uy = scaleHeight_ != 0 ? clientHeightTwips() / scaleHeight_ : 1.0;
  return {left * ux, top * uy, width * ux, height * uy};
}

void Form::showModeless() {
  setWindowModality(Qt::NonModal);
  show();
}

void Form::showModal() {
  setWindowModality(Qt::ApplicationModal);
  show();
  QEventLoop loop;
  modalLoop_ = &loop;
  if (isVisible()) loop.exec(QEventLoop::DialogExec);
  modalLoop_ = nullptr;
}

void Form::load() {
  if (onLoad) onLoad();
}

void Form::closeEvent(QCloseEvent* e) {
  int16_t cancel = 0;
  if (onQueryUnload) onQueryUnload(cancel, 0);
  if (!cancel && onUnload) onUnload(cancel);
  if (cancel) {
    e->ignore();
    return;
  }
  e->accept();
  if (modalLoop_) modalLoop_->quit();
}

void Form::ensureImage() {
  const qreal dpr = devicePixelRatioF();
  const QSize want = (QSizeF(size()) * dpr).toSize();
  if (!image_.isNull() && image_.size() == want) return;
  QImage next(want, QImage::Format_RGB32);
  next.setDevicePixelRatio(dpr);
  next.fill(palette().color(QPalette::Window));
  if (!image_.isNull()) {
    QPainter p(&next);
    p.drawImage(QPointF(0, 0), image_);
  }
  image_ = std::move(next);
}

void Form::cls() {
  ensureImage();
  image_.fill(palette().color(QPalette::Window));
  textY_ = 0;
  update();
}

void Form::setTextFont(const QFont& f) { textFont_ = f; }

void Form::setTextFontSize(double points) { textFont_.setPointSizeF(points); }

void Form::print(std::string_view line) {
  ensureImage();
  QPainter p(&image_);
  p.setFont(textFont_);
  p.setPen(palette().color(QPalette::WindowText));
  const QFontMetricsF fm(textFont_, &image_);
  p.drawText(QPointF(0, textY_ + fm.ascent()), QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
  textY_ += fm.lineSpacing();
  update();
}

void Form::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  p.drawImage(QPointF(0, 0), image_);
}

void Form::resizeEvent(QResizeEvent* e) {
  if (!image_.isNull()) ensureImage();
  QWidget::resizeEvent(e);
}
