// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/form.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <cmath>

#include "platform/widgets/colour.h"
#include "platform/widgets/control_name.h"
#include "platform/widgets/dialog_owner.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/screen_size.h"
#include "platform/widgets/window_palette.h"

namespace {
const char* const designedFontKey = "trazanDesignedFont";

QFont scaledFont(QFont f, double s) {
  if (f.pointSizeF() > 0)
    f.setPointSizeF(f.pointSizeF() * s);
  else if (f.pixelSize() > 0)
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(f.pixelSize() * s))));
  return f;
}

// A widget's font at zoom s, from the font it had at the designed size. Widgets that
// take their font from their container follow it.
void zoomFont(QWidget* w, bool own, double s) {
  QVariant designed = w->property(designedFontKey);
  if (!designed.isValid()) {
    if (s == 1 || !own) return;
    designed = QVariant::fromValue(w->font());
    w->setProperty(designedFontKey, designed);
  }
  const QFont f = scaledFont(designed.value<QFont>(), s);
  if (w->font() != f) w->setFont(f);
}
}  // namespace

Form::Form(std::string_view name) : QWidget(nullptr) {
  setObjectName(controlName(name));
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Its own colours and font, which its controls take unless they name theirs: a
  // desktop theme's palette or font, set now or later, changes nothing in it.
  setPalette(windowPalette(defaultWindowColour()));
  setFont(dialogFont());
  textFont_ = font();
}

Form::~Form() {
  if (modalLoop_) modalLoop_->quit();
  if (isMainWindow()) setMainWindowZoom(1);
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

void Form::centreOnScreen() {
  setOuterTop((screenHeightTwips() - outerHeight_) / 2);
  setOuterLeft((screenWidthTwips() - outerWidth_) / 2);
}

QSize Form::designedClientSize() const {
  return {std::max(1, twipsToPixels(clientWidthTwips())), std::max(1, twipsToPixels(clientHeightTwips()))};
}

void Form::applySize() {
  const QSize designed = designedClientSize();
  const bool sized = outerWidth_ > 0 && outerHeight_ > 0;
  if (sized) setMinimumSize(designed);
  resize(static_cast<int>(std::lround(designed.width() * zoomAsked_)),
         static_cast<int>(std::lround(designed.height() * zoomAsked_)));
  // A hidden window hears of its new size only when shown; its controls move now.
  fitToSize();
}

void Form::applyPosition() {
  // A zoomed window grows about the centre it was designed with.
  const QSize designed = designedClientSize();
  const QPoint screen = screenTopLeft();
  const int x = twipsToPixels(outerLeft_) - (width() - designed.width()) / 2;
  const int y = twipsToPixels(outerTop_) - (height() - designed.height()) / 2;
  move(std::max(x, screen.x()), std::max(y, screen.y()));
}

void Form::setZoom(double s) {
  zoomAsked_ = s > 0 ? s : 1;
  applySize();
  applyPosition();
}

void Form::fitToSize() {
  WindowZoom z;
  if (outerWidth_ > 0 && outerHeight_ > 0) {
    const QSize designed = designedClientSize();
    const double s = std::min(static_cast<double>(width()) / designed.width(),
                              static_cast<double>(height()) / designed.height());
    z.factor = s > 0 ? s : 1;
    // At the size a zoom asked for, the factor asked for: no rounding of the size in it.
    if (size() == QSize(static_cast<int>(std::lround(designed.width() * zoomAsked_)),
                        static_cast<int>(std::lround(designed.height() * zoomAsked_))))
      z.factor = zoomAsked_;
    z.originX = (width() - static_cast<int>(std::lround(designed.width() * z.factor))) / 2;
    z.originY = (height() - static_cast<int>(std::lround(designed.height() * z.factor))) / 2;
  }
  if (z.factor == zoom_.factor && z.originX == zoom_.originX && z.originY == zoom_.originY) return;
  zoom_ = z;
  relayout();
}

void Form::relayout() {
  const double s = zoom_.factor;
  const QList<QWidget*> all = findChildren<QWidget*>();
  // Fonts first: a text control's height depends on its font.
  zoomFont(this, true, s);
  for (QWidget* w : all)
    if (w->window() == this) zoomFont(w, w->testAttribute(Qt::WA_SetFont), s);
  for (QWidget* w : all) {
    if (w->window() != this) continue;
    const bool top = w->parentWidget() == this;
    placeAtZoom(w, s, top ? zoom_.originX : 0, top ? zoom_.originY : 0);
  }
  if (isMainWindow()) setMainWindowZoom(s);
  if (!image_.isNull()) redrawText();
}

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
  markMainWindow(*this);
  setWindowModality(Qt::NonModal);
  if (!shown_) {
    shown_ = true;
    if (const double z = fittedStartZoom(designedClientSize()); z != 1) setZoom(z);
  }
  setMainWindowZoom(zoom_.factor);
  show();
}

void Form::showModal() {
  // The dialog of the window in front: kept above it, centred where it was placed, with
  // a close box but nothing to minimise or maximise it, at the size it opens with.
  if (mainWindowZoom() != zoom_.factor) setZoom(mainWindowZoom());
  // Fixed before the window is made, so the desktop offers no resizing at all.
  setFixedSize(size());
  QWidget* owner = dialogOwner();
  if (owner == this) owner = nullptr;
  if (owner != parentWidget() || windowType() != Qt::Dialog) {
    setParent(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint);
    applyPosition();
  }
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

void Form::keyPressEvent(QKeyEvent* e) {
  if (modalLoop_ && e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

void Form::ensureImage() {
  const qreal dpr = devicePixelRatioF();
  const QSize want = (QSizeF(size()) * dpr).toSize();
  if (!image_.isNull() && image_.size() == want) return;
  image_ = QImage(want, QImage::Format_RGB32);
  image_.setDevicePixelRatio(dpr);
  redrawText();
}

void Form::redrawText() {
  image_.fill(palette().color(QPalette::Window));
  textY_ = 0;
  for (PrintedLine& line : printed_) drawLine(line);
  update();
}

void Form::drawLine(PrintedLine& line) {
  const QFont font = scaledFont(line.font, zoom_.factor);
  QPainter p(&image_);
  p.setFont(font);
  p.setPen(palette().color(QPalette::WindowText));
  const QFontMetricsF fm(font, &image_);
  const QPointF at(zoom_.originX, zoom_.originY + textY_);
  p.drawText(at + QPointF(0, fm.ascent()), line.text);
  line.place = QRectF(at, QSizeF(fm.horizontalAdvance(line.text), fm.height())).toAlignedRect();
  textY_ += fm.lineSpacing();
}

void Form::cls() {
  printed_.clear();
  ensureImage();
  redrawText();
  textChanged();
}

void Form::setTextFont(const QFont& f) { textFont_ = f; }

void Form::setTextFontSize(double points) { textFont_.setPointSizeF(points); }

void Form::print(std::string_view line) {
  ensureImage();
  printed_.push_back({QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())), textFont_, {}});
  drawLine(printed_.back());
  update();
  textChanged();
}

void Form::textChanged() {
  // The printed lines are the window's first children to a screen reader.
  QAccessibleEvent e(this, QAccessible::ObjectReorder);
  QAccessible::updateAccessibility(&e);
}

void Form::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  p.drawImage(QPointF(0, 0), image_);
}

void Form::resizeEvent(QResizeEvent* e) {
  fitToSize();
  // The user's size is the zoom from now on.
  if (e->spontaneous()) zoomAsked_ = zoom_.factor;
  if (!image_.isNull()) ensureImage();
  QWidget::resizeEvent(e);
}
