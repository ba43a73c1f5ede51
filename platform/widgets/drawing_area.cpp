// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/drawing_area.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <QPaintEngine>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/widgets/colour.h"
#include "platform/widgets/control_name.h"
#include "platform/widgets/line_raster.h"
#include "platform/widgets/line_repaint.h"
#include "platform/widgets/shift_state.h"
#include "platform/widgets/zoom.h"

DrawingArea::DrawingArea(QWidget* parent, std::string_view name, const TwipRect& r, Rgb back, Rgb fore)
    : QWidget(parent), back_(back), fore_(fore) {
  setObjectName(controlName(name));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  placeTwips(this, r);
  repaintTimer_.setSingleShot(true);
  repaintTimer_.setTimerType(Qt::PreciseTimer);
  connect(&repaintTimer_, &QTimer::timeout, this, [this] { updatePicture(); });
}

DrawingArea::~DrawingArea() = default;

void DrawingArea::setScale(double width, double height) {
  // Lines drawn so far belong to the old scale: they stay as pixels.
  applyPending();
  picture_.clear();
  drawn_ = 0;
  pictureListed_ = false;
  scaleWidth_ = width;
  scaleHeight_ = height;
}

void DrawingArea::ensureImage() {
  const double zoom = windowZoomOf(this).factor;
  const qreal dpr = devicePixelRatioF();
  border_ = std::max(1, static_cast<int>(std::lround(zoom)));
  const int pen = std::max(1, static_cast<int>(std::lround(dpr * zoom)));
  if (pen != penWidth_ && pictureListed_) {
    drawn_ = 0;
    clearPending_ = true;
  }
  penWidth_ = pen;
  const QSize inner = (size() - QSize(2 * border_, 2 * border_)).expandedTo(QSize(1, 1));
  const QSize want = (QSizeF(inner) * dpr).toSize().expandedTo(QSize(1, 1));
  if (!image_.isNull() && image_.size() == want) return;
  QImage next(want, QImage::Format_RGB32);
  // With no memory for it Qt gives a null image: the picture stays at its old size.
  if (next.isNull()) return;
  next.fill(toQColor(back_));
  if (!pictureListed_ && !image_.isNull()) {
    // Only the pixels are left of this picture.
    applyPending();
    QPainter p(&next);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), want), image_);
  }
  image_ = std::move(next);
  if (pictureListed_) drawn_ = 0;  // every line again, at the new size
}

void DrawingArea::applyPending() {
  if (!clearPending_ && drawn_ == picture_.size()) return;
  if (image_.isNull()) ensureImage();
  if (clearPending_) image_.fill(toQColor(back_));
  clearPending_ = false;
  for (; drawn_ < picture_.size(); ++drawn_) rasterise(image_, picture_[drawn_]);
}

namespace {
std::chrono::nanoseconds refreshOf(const QScreen* screen) {
  const qreal hz = screen ? screen->refreshRate() : 0;
  return std::chrono::nanoseconds(static_cast<int64_t>(1e9 / (hz >= 1 ? hz : 60)));
}
}  // namespace

std::chrono::steady_clock::time_point DrawingArea::nextPictureAt() const {
  return lastRepaint_ + refreshOf(screen());
}

void DrawingArea::pictureChanged() {
  // One repaint per shown picture, however many lines it has, and at most one per
  // refresh of the screen: pictures drawn faster than the screen can show them are
  // shown as they stand at its next refresh, never later.
  repaintPending_ = true;
  if (!held_ && !repaintScheduled_) schedulePicture();
}

bool DrawingArea::picturesShown() const {
  const QWindow* shownIn = window()->windowHandle();
  return isVisible() && shownIn && shownIn->isExposed();
}

void DrawingArea::schedulePicture() {
  // Nobody sees it: it goes once the window is exposed again, which repaints it.
  if (!picturesShown()) return;
  repaintScheduled_ = true;
  const auto wait = nextPictureAt() - std::chrono::steady_clock::now();
  // Even when due, the repaint is asked for once the lines being drawn are all there:
  // what it changes depends on all of them.
  repaintTimer_.start(wait.count() > 0 ? std::chrono::ceil<std::chrono::milliseconds>(wait) : std::chrono::milliseconds(0));
}

void DrawingArea::showDuePicture() {
  if (!repaintScheduled_ || !repaintTimer_.isActive() || std::chrono::steady_clock::now() < nextPictureAt()) return;
  repaintTimer_.stop();
  updatePicture();
}

void DrawingArea::holdPictures(bool hold) {
  held_ = hold;
  if (!hold && repaintPending_ && !repaintScheduled_) schedulePicture();
}

void DrawingArea::clear() {
  ensureImage();
  // Whatever was drawn before is covered by the clear; the list keeps its capacity, so
  // no picture allocates.
  picture_.clear();
  drawn_ = 0;
  clearPending_ = true;
  pictureListed_ = true;
  pictureChanged();
}

void DrawingArea::setPenMode(int mode) { penMode_ = mode; }

void DrawingArea::describe(std::string_view text) {
  const QString d = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (d != accessibleDescription()) setAccessibleDescription(d);
}

void DrawingArea::setLineStyle(LineStyle style) { style_ = style; }

void DrawingArea::line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, std::optional<Rgb> colour) {
  // A picture is a few hundred lines; drawing without ever clearing must not grow the
  // list without bound.
  if (picture_.size() >= 4096) {
    applyPending();
    picture_.clear();
    drawn_ = 0;
    pictureListed_ = false;
  }
  picture_.push_back({x1, y1, x2, y2, colour.value_or(fore_), style_});
  pictureChanged();
}

namespace {
PixelSurface surfaceOf(QImage& image) {
  return {reinterpret_cast<uint32_t*>(image.bits()), image.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(uint32_t)),
          image.width(), image.height()};
}
}  // namespace

void DrawingArea::rasterise(QImage& target, const Line& l) const {
  ::rasterise(surfaceOf(target), l, scaleWidth_, scaleHeight_, penWidth_);
}

const QImage& DrawingArea::image() {
  ensureImage();
  applyPending();
  return image_;
}

std::optional<LinePicture> DrawingArea::picture() {
  if (!pictureListed_) return std::nullopt;
  return LinePicture{scaleWidth_, scaleHeight_, back_, picture_};
}

PixelLook DrawingArea::pixelLook() {
  ensureImage();
  return {image_.width(), image_.height(), penWidth_};
}

bool DrawingArea::drawOnSurface(QPainter& p) {
  // The window's own pixels, when they are an image this area can write its lines into:
  // a big screen then costs no copy of the picture at every repaint.
  const QPaintEngine* engine = p.paintEngine();
  QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
  if (!pictureListed_ || !device || device->devType() != QInternal::Image) return false;
  auto* surface = static_cast<QImage*>(device);
  if (surface->format() != QImage::Format_RGB32 && surface->format() != QImage::Format_ARGB32_Premultiplied)
    return false;
  const QTransform& t = p.deviceTransform();
  if (t.type() > QTransform::TxScale) return false;
  const QRect target = t.mapRect(QRectF(inner())).toAlignedRect();
  if (target.size() != image_.size() || !surface->rect().contains(target)) return false;
  uchar* const at = surface->bits() + target.y() * surface->bytesPerLine() + target.x() * 4;
  QImage view(at, target.width(), target.height(), surface->bytesPerLine(), surface->format());
  const LineRepaint::Scaling scaling{{target.width(), target.height(), penWidth_}, scaleWidth_, scaleHeight_};
  const Shown now{at, surface->bytesPerLine(), scaling};
  surfaceChanged_ = repaint_.paint(surfaceOf(view), scaling, back_, picture_, shownKept_ && now == shown_);
  shown_ = now;
  shownKept_ = true;
  return true;
}

QRect DrawingArea::inner() const {
  const int b = border_;
  return QRect(b, b, width() - 2 * b, height() - 2 * b);
}

QRect areaOfPicturePixels(const PixelBox& box, qreal dpr, int border) {
  if (box.empty()) return {};
  const QPoint from(border + static_cast<int>(std::floor(box.left / dpr)),
                    border + static_cast<int>(std::floor(box.top / dpr)));
  const QPoint to(border + static_cast<int>(std::ceil(box.right / dpr)),
                  border + static_cast<int>(std::ceil(box.bottom / dpr)));
  return QRect(from, to - QPoint(1, 1));  // QRect's corners are pixels of it
}

QRect DrawingArea::areaOf(const PixelBox& box) const {
  return areaOfPicturePixels(box, devicePixelRatioF(), border_).intersected(inner());
}

QRect DrawingArea::damagedRect() {
  // Known only when the last repaint wrote its lines straight into the window's pixels,
  // at the scaling the next one will have.
  if (!shownKept_ || !pictureListed_) return inner();
  ensureImage();
  const LineRepaint::Scaling scaling{{image_.width(), image_.height(), penWidth_}, scaleWidth_, scaleHeight_};
  if (!(scaling == shown_.scaling)) return inner();
  const std::optional<PixelBox> box = repaint_.damage(scaling, picture_);
  if (!box) return inner();
  return box->empty() ? QRect() : areaOf(*box);
}

void DrawingArea::updatePicture() {
  if (showOnSurface()) return;
  // Only what the traces covered, or cover now, changes: the window is sent that part.
  // The border stays as it was: only a resize, an exposure or the focus repaint it.
  const QRect r = damagedRect();
  if (r.isEmpty()) {
    // The same picture again: nothing to send.
    repaintPending_ = repaintScheduled_ = false;
    return;
  }
  // At once, from the timer, rather than through one more posted event and wake-up.
  repaint(r);
}

bool DrawingArea::showOnSurface() {
  if (!surface_) return false;
  ensureImage();
  // No memory was left even for the first picture's pixels: nothing to send (Qt's path
  // draws no picture either).
  if (image_.isNull()) return false;
  repaintTimer_.stop();
  repaintScheduled_ = false;
  const QWindow* shownIn = window()->windowHandle();
  if (!isVisible() || !shownIn || !shownIn->isExposed()) {
    // As Qt's path would, nothing goes to a window not on screen (hidden, minimised): the
    // picture waits until it is.
    repaintPending_ = true;
    return true;
  }
  repaintPending_ = false;
  lastRepaint_ = std::chrono::steady_clock::now();
  const qreal dpr = devicePixelRatioF();
  const QPoint at = mapTo(window(), QPoint(border_, border_));
  if (!surface_->place(QRect(QPoint(qRound(at.x() * dpr), qRound(at.y() * dpr)), image_.size()))) {
    dropSurface();
    return false;
  }
  switch (surface_->state()) {
    case X11Surface::State::lost:
      dropSurface();
      return false;
    case X11Surface::State::busy:
      // The server has not read the last picture yet (it has had a whole refresh): this
      // one waits for the next.
      repaintPending_ = true;
      if (!held_) schedulePicture();
      return true;
    case X11Surface::State::ready:
      break;
  }
  const PixelSurface px = surface_->pixels();
  const LineRepaint::Scaling scaling{{px.width, px.height, penWidth_}, scaleWidth_, scaleHeight_};
  std::optional<PixelBox> changed;
  if (pictureListed_) {
    changed = repaint_.paint(px, scaling, back_, picture_, surfaceKept_ && surfaceLines_ && scaling == surfaceScaling_);
  } else {
    applyPending();
    for (int y = 0; y < px.height; ++y)
      std::memcpy(px.bits + y * px.stride, image_.constScanLine(y), static_cast<std::size_t>(px.width) * 4);
  }
  surfaceKept_ = true;
  surfaceLines_ = pictureListed_;
  surfaceScaling_ = scaling;
  if (!surface_->send(changed.value_or(PixelBox{0, 0, px.width, px.height}))) {
    dropSurface();
    return false;
  }
  if (onPictureShown) onPictureShown();
  return true;
}

void DrawingArea::surfaceExposed(const PixelBox& box) {
  if (!surface_) return;
  // The surface's pixels still hold what it showed: they only go again. Lost, it goes
  // once this call from inside it has returned.
  if (surfaceKept_ && !surface_->send(box))
    QMetaObject::invokeMethod(this, [this] { if (surface_) dropSurface(); }, Qt::QueuedConnection);
  // A picture drawn since (or none shown yet) follows, unless it is being drawn.
  if (!surfaceKept_) repaintPending_ = true;
  if (repaintPending_ && !held_ && !repaintScheduled_) schedulePicture();
}

void DrawingArea::dropSurface() {
  std::fprintf(stderr, "trazan: the picture's own X11 surface is lost (%s): Qt draws it from now on\n",
               surface_->lostWhy().c_str());
  surface_.reset();
  surfaceKept_ = shownKept_ = false;
  update();
}

void DrawingArea::paintEvent(QPaintEvent* e) {
  ensureImage();
  const int b = border_, w = width(), h = height();
  const QRect inside = inner();
  const bool own = showOnSurface();
  if (own && inside.contains(e->rect())) return;
  if (!own) {
    repaintPending_ = repaintScheduled_ = false;
    repaintTimer_.stop();
    lastRepaint_ = std::chrono::steady_clock::now();
    if (onPictureShown) onPictureShown();
  }
  // On the surface of its own, the picture is over the inner part: only the border is
  // painted here.
  QPainter p(this);
  if (own) {
    // Beneath the surface: only a pixel of it shows, where the two round differently
    // at a fractional scale.
    p.fillRect(inside, toQColor(back_));
  } else if (!drawOnSurface(p)) {
    shownKept_ = false;
    applyPending();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(inside, image_);
  } else {
    // Lines drawn after the repaint was asked for may reach beyond what it sends: the
    // rest goes with another.
    const QRect changed = surfaceChanged_ ? areaOf(*surfaceChanged_) : inside;
    const QRegion& sent = e->region();
    const bool covered =
        sent.rectCount() == 1 ? sent.boundingRect().contains(changed) : (QRegion(changed) - sent).isEmpty();
    if (!changed.isEmpty() && !covered) update(changed);
  }
  if (inside.contains(e->rect())) return;
  const QRect edges[] = {QRect(0, 0, w, b), QRect(0, h - b, w, b), QRect(0, 0, b, h), QRect(w - b, 0, b, h)};
  if (!hasFocus()) {
    for (const QRect& edge : edges) p.fillRect(edge, Qt::black);
    return;
  }
  // With the keyboard focus the border is dotted, so the focus frame hides nothing of
  // the picture. The dotted edges are kept as pictures: copied, they cost no more at a
  // repaint than the plain ones.
  const qreal dpr = devicePixelRatioF();
  const QSize across = (QSizeF(w, b) * dpr).toSize(), down = (QSizeF(b, h) * dpr).toSize();
  if (focusAcross_.size() != across || focusDown_.size() != down) {
    const auto dotted = [](QSize s) {
      QImage edge(s, QImage::Format_RGB32);
      for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) edge.setPixel(x, y, (x + y) % 2 ? 0xff000000 : 0xffffffff);
      return edge;
    };
    focusAcross_ = dotted(across);
    focusDown_ = dotted(down);
  }
  for (int i = 0; i < 4; ++i) p.drawImage(edges[i], i < 2 ? focusAcross_ : focusDown_);
}

void DrawingArea::focusInEvent(QFocusEvent* e) {
  update();
  QWidget::focusInEvent(e);
}

void DrawingArea::focusOutEvent(QFocusEvent* e) {
  update();
  QWidget::focusOutEvent(e);
}

void DrawingArea::moveEvent(QMoveEvent* e) {
  shownKept_ = false;
  QWidget::moveEvent(e);
}

void DrawingArea::showEvent(QShowEvent* e) {
  shownKept_ = false;
  if (!surfaceTried_) {
    surfaceTried_ = true;
    surface_ = X11Surface::over(this);
    if (surface_) surface_->onExposed = [this](const PixelBox& box) { surfaceExposed(box); };
  }
  // Shown again after a hide: the surface goes back over the area with the picture.
  if (surface_) update();
  QWidget::showEvent(e);
}

void DrawingArea::hideEvent(QHideEvent* e) {
  // A minimised window's children are hidden with it by the server; hidden on its own,
  // the area takes its surface away too.
  if (surface_ && !e->spontaneous()) surface_->hide();
  QWidget::hideEvent(e);
}

void DrawingArea::resizeEvent(QResizeEvent* e) {
  shownKept_ = false;
  ensureImage();
  QWidget::resizeEvent(e);
}

namespace {
int16_t buttonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
  }
}
}  // namespace

void DrawingArea::mousePressEvent(QMouseEvent* e) {
  if (onMouseDown) {
    const QPointF pos = e->position();
    onMouseDown(buttonOf(e->button()), shiftStateOf(e->modifiers()),
                static_cast<float>(pos.x() * scaleWidth_ / std::max(1, width())),
                static_cast<float>(pos.y() * scaleHeight_ / std::max(1, height())));
  }
}

void DrawingArea::mouseReleaseEvent(QMouseEvent* e) {
  if (onMouseUp) {
    const QPointF pos = e->position();
    onMouseUp(buttonOf(e->button()), shiftStateOf(e->modifiers()),
              static_cast<float>(pos.x() * scaleWidth_ / std::max(1, width())),
              static_cast<float>(pos.y() * scaleHeight_ / std::max(1, height())));
  }
}
