// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/drawing_area.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QPaintEngine>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/widgets/colour.h"
#include "platform/widgets/control_name.h"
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
  for (; drawn_ < picture_.size(); ++drawn_) rasterise(picture_[drawn_]);
}

void DrawingArea::pictureChanged() {
  // One repaint per shown picture, however many lines it has, and at most one per
  // refresh of the screen: pictures drawn faster than the screen can show them are
  // shown as they stand at its next refresh, never later.
  if (repaintPending_) return;
  repaintPending_ = true;
  const qreal hz = screen() ? screen()->refreshRate() : 0;
  const qint64 interval = static_cast<qint64>(1e9 / (hz >= 1 ? hz : 60));
  const qint64 since = sinceRepaint_.isValid() ? sinceRepaint_.nsecsElapsed() : interval;
  if (since >= interval)
    updatePicture();
  else
    repaintTimer_.start(std::chrono::milliseconds((interval - since + 999'999) / 1'000'000));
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
// Liang-Barsky: clips a segment to [lo, hi] on both axes; false when nothing is left.
bool clipSegment(double& x1, double& y1, double& x2, double& y2, double loX, double loY, double hiX, double hiY) {
  double t0 = 0, t1 = 1;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - loX, hiX - x1, y1 - loY, hiY - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  const double nx1 = x1 + t0 * dx, ny1 = y1 + t0 * dy;
  x2 = x1 + t1 * dx;
  y2 = y1 + t1 * dy;
  x1 = nx1;
  y1 = ny1;
  return true;
}

// The toolkit's dash-dot: dash 4, gap 2, dot 1, gap 2, in pen widths.
bool dashDotOn(int step, int width) {
  const int k = step % (9 * width);
  return k < 4 * width || (k >= 6 * width && k < 7 * width);
}
}  // namespace

void DrawingArea::rasterise(const Line& l) { rasterise(image_, l); }

namespace {
// Writes a line's colour into one image.
struct Paint {
  QRgb* bits;
  qsizetype stride;
  QRgb pixel;
  void put(int x, int y) const { bits[y * stride + x] = pixel; }
  void run(int y, int from, int to) const { std::fill(bits + y * stride + from, bits + y * stride + to, pixel); }
};

// Puts back another image's pixels where a line was.
struct Restore {
  QRgb* bits;
  qsizetype stride;
  const QRgb* from;
  qsizetype fromStride;
  void put(int x, int y) const { bits[y * stride + x] = from[y * fromStride + x]; }
  void run(int y, int a, int b) const { std::copy(from + y * fromStride + a, from + y * fromStride + b, bits + y * stride + a); }
};

qsizetype pixelStride(const QImage& image) { return image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb)); }
}  // namespace

void DrawingArea::rasterise(QImage& target, const Line& l) const {
  const QRgb pixel = qRgb(l.colour.r, l.colour.g, l.colour.b);
  walk(target.size(), l, Paint{reinterpret_cast<QRgb*>(target.bits()), pixelStride(target), pixel});
}

void DrawingArea::restore(QImage& target, const QImage& from, Line l) const {
  l.style = LineStyle::solid;  // covers every pixel the line may have set
  walk(target.size(), l,
       Restore{reinterpret_cast<QRgb*>(target.bits()), pixelStride(target),
               reinterpret_cast<const QRgb*>(from.constBits()), pixelStride(from)});
}

template <class Pixels>
void DrawingArea::walk(QSize size, const Line& l, const Pixels& out) const {
  const double sx = size.width() / scaleWidth_;
  const double sy = size.height() / scaleHeight_;
  double ax = l.x1 * sx, ay = l.y1 * sy, bx = l.x2 * sx, by = l.y2 * sy;
  // Clip in floating point first so that coordinates far off the surface never reach
  // the integer arithmetic below.
  const double margin = 4;
  if (!clipSegment(ax, ay, bx, by, -margin, -margin, size.width() + margin, size.height() + margin)) return;
  // A degenerate scale leaves no point to convert.
  if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return;

  // Aliased, flat caps, whole pixel coordinates: a line covers its first pixel and stops
  // short of its last, so a polyline paints each joint once and a line from the edge
  // starts on the edge's pixel.
  const int px0 = static_cast<int>(std::floor(ax)), py0 = static_cast<int>(std::floor(ay));
  const int px1 = static_cast<int>(std::floor(bx)), py1 = static_cast<int>(std::floor(by));
  const unsigned width = static_cast<unsigned>(size.width()), height = static_cast<unsigned>(size.height());
  const auto plot = [&](int x, int y) {
    if (static_cast<unsigned>(x) < width && static_cast<unsigned>(y) < height) out.put(x, y);
  };

  // Bresenham along the major axis; a pen w pixels wide covers w pixels across it.
  const int dx = std::abs(px1 - px0), dy = std::abs(py1 - py0);
  const int stepX = px0 < px1 ? 1 : -1, stepY = py0 < py1 ? 1 : -1;
  const bool flat = dx >= dy;
  const int steps = flat ? dx : dy, minor = flat ? dy : dx;
  const int w = penWidth_, across = -(w / 2);
  const bool dashed = l.style == LineStyle::dashDot;
  // Lines along an axis (the graticule, flat stretches of a trace) as runs of pixels:
  // the same pixels as the steps below would set.
  if (minor == 0 && steps > 0) {
    const auto run = [&](int row, int from, int to) {  // [from, to) of one row, clipped
      if (static_cast<unsigned>(row) >= height) return;
      from = std::max(from, 0);
      to = std::min(to, static_cast<int>(width));
      if (from < to) out.run(row, from, to);
    };
    for (int i = 0; i < steps;) {
      int end = i + 1;
      if (dashed) {
        if (!dashDotOn(i, w)) {
          ++i;
          continue;
        }
        while (end < steps && dashDotOn(end, w)) ++end;
      } else {
        end = steps;
      }
      if (flat) {
        const int a = stepX > 0 ? px0 + i : px0 - (end - 1), b = stepX > 0 ? px0 + end : px0 - i + 1;
        for (int t = across; t < across + w; ++t) run(py0 + t, a, b);
      } else {
        for (int k = i; k < end; ++k) run(py0 + k * stepY, px0 + across, px0 + across + w);
      }
      i = end;
    }
    return;
  }
  int x = px0, y = py0, error = steps / 2;
  for (int i = 0; i < steps; ++i) {
    if (!dashed || dashDotOn(i, w)) {
      for (int t = across; t < across + w; ++t) flat ? plot(x, y + t) : plot(x + t, y);
    }
    error -= minor;
    const bool side = error < 0;
    if (side) error += steps;
    if (flat) {
      x += stepX;
      y += side ? stepY : 0;
    } else {
      y += stepY;
      x += side ? stepX : 0;
    }
  }
}

const QImage& DrawingArea::image() {
  ensureImage();
  applyPending();
  return image_;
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
  const int b = border_;
  const QRect target = t.mapRect(QRectF(b, b, width() - 2 * b, height() - 2 * b)).toAlignedRect();
  if (target.size() != image_.size() || !surface->rect().contains(target)) return false;
  uchar* const at = surface->bits() + target.y() * surface->bytesPerLine() + target.x() * 4;
  QImage view(at, target.width(), target.height(), surface->bytesPerLine(), surface->format());
  // Where the last repaint left its lines untouched, painting them over in the background
  // colour clears the area as a fill would, for a fraction of the pixels; lines both
  // pictures begin with need not be touched at all.
  const Look look{target.size(), penWidth_, scaleWidth_, scaleHeight_};
  const Shown now{at, surface->bytesPerLine(), look};
  const auto beginsWith = [](const std::vector<Line>& lines, const std::vector<Line>& first) {
    return first.size() <= lines.size() && std::equal(first.begin(), first.end(), lines.begin());
  };
  const bool kept = shownKept_ && now == shown_;
  std::size_t from = 0;
  if (kept && !steadyLines_.empty() && steadyLook_ == look && beginsWith(picture_, steadyLines_) &&
      beginsWith(shownLines_, steadyLines_)) {
    from = steadyLines_.size();
    for (std::size_t i = from; i < shownLines_.size(); ++i) restore(view, steady_, shownLines_[i]);
  } else if (kept) {
    for (Line l : shownLines_) {
      l.colour = back_;
      l.style = LineStyle::solid;
      rasterise(view, l);
    }
  } else {
    view.fill(toQColor(back_));
  }
  for (std::size_t i = from; i < picture_.size(); ++i) rasterise(view, picture_[i]);
  if (from == 0 && kept) {
    // What this picture and the last have in common at their start is likely to stay.
    const auto [mine, theirs] = std::mismatch(picture_.begin(), picture_.end(), shownLines_.begin(), shownLines_.end());
    steadyLines_.assign(picture_.begin(), mine);
    steadyLook_ = look;
    if (!steadyLines_.empty()) {
      if (steady_.size() != look.size) steady_ = QImage(look.size, QImage::Format_RGB32);
      steady_.fill(toQColor(back_));
      for (const Line& l : steadyLines_) rasterise(steady_, l);
    }
  }
  shownLines_.assign(picture_.begin(), picture_.end());
  shown_ = now;
  shownKept_ = true;
  return true;
}

void DrawingArea::updatePicture() {
  // The border stays as it was: only a resize, an exposure or the focus repaint it.
  const int b = border_;
  update(QRect(b, b, width() - 2 * b, height() - 2 * b));
}

void DrawingArea::paintEvent(QPaintEvent* e) {
  ensureImage();
  repaintPending_ = false;
  repaintTimer_.stop();
  sinceRepaint_.start();
  QPainter p(this);
  const int b = border_, w = width(), h = height();
  const QRect inner(b, b, w - 2 * b, h - 2 * b);
  if (!drawOnSurface(p)) {
    shownKept_ = false;
    applyPending();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(inner, image_);
  }
  if (inner.contains(e->rect())) return;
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
  QWidget::showEvent(e);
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
