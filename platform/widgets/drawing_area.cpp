#include "platform/widgets/drawing_area.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <algorithm>
#include <cmath>

#include "platform/widgets/text_box.h"

DrawingArea::DrawingArea(QWidget* parent, std::string_view name, const TwipRect& r, Rgb back, Rgb fore)
    : QWidget(parent), back_(back), fore_(fore) {
  setObjectName(controlName(name));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  placeTwips(this, r);
}

DrawingArea::~DrawingArea() { endPainting(); }

void DrawingArea::setScale(double width, double height) {
  scaleWidth_ = width;
  scaleHeight_ = height;
}

void DrawingArea::ensureImage() {
  const qreal dpr = devicePixelRatioF();
  const QSize want = (QSizeF(size()) * dpr).toSize().expandedTo(QSize(1, 1));
  if (!image_.isNull() && image_.size() == want) return;
  endPainting();
  QImage next(want, QImage::Format_RGB32);
  next.fill(toQColor(back_));
  if (!image_.isNull()) {
    QPainter p(&next);
    p.drawImage(QPoint(0, 0), image_);
  }
  image_ = std::move(next);
}

QPainter& DrawingArea::painter() {
  ensureImage();
  if (!painter_) {
    // Kept open across the lines of one picture; closed when the picture is shown.
    painter_ = std::make_unique<QPainter>(&image_);
    painter_->setRenderHint(QPainter::Antialiasing, false);
    applyPen();
    update();
  }
  return *painter_;
}

void DrawingArea::endPainting() {
  if (painter_) {
    painter_->end();
    painter_.reset();
  }
}

void DrawingArea::applyPen() {
  if (!painter_) return;
  QPen pen(toQColor(penColour_.value_or(fore_)));
  pen.setWidth(std::max(1, static_cast<int>(std::lround(devicePixelRatioF()))));
  pen.setStyle(style_ == LineStyle::dashDot ? Qt::DashDotLine : Qt::SolidLine);
  pen.setCapStyle(Qt::FlatCap);
  painter_->setPen(pen);
  // Plain copy: the pen replaces the pixel. It is the only mode drawn here.
  painter_->setCompositionMode(QPainter::CompositionMode_Source);
}

void DrawingArea::clear() {
  ensureImage();
  endPainting();
  image_.fill(toQColor(back_));
  update();
}

void DrawingArea::setPenMode(int mode) {
  penMode_ = mode;
  applyPen();
}

void DrawingArea::setLineStyle(LineStyle style) {
  style_ = style;
  applyPen();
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
}  // namespace

void DrawingArea::line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, std::optional<Rgb> colour) {
  QPainter& p = painter();
  if (colour != penColour_) {
    penColour_ = colour;
    applyPen();
  }
  const double sx = image_.width() / scaleWidth_;
  const double sy = image_.height() / scaleHeight_;
  double ax = x1 * sx, ay = y1 * sy, bx = x2 * sx, by = y2 * sy;
  // Clip in floating point first so that coordinates far off the surface never reach
  // the rasteriser's integer arithmetic.
  const double margin = 4;
  if (!clipSegment(ax, ay, bx, by, -margin, -margin, image_.width() + margin, image_.height() + margin)) return;
  // Whole pixel coordinates: an aliased flat-capped line then covers its first pixel and
  // stops short of its last, so a polyline paints each joint once and a line from the
  // edge starts on the edge's pixel.
  p.drawLine(QPointF(std::floor(ax), std::floor(ay)), QPointF(std::floor(bx), std::floor(by)));
}

const QImage& DrawingArea::image() {
  ensureImage();
  endPainting();
  return image_;
}

void DrawingArea::paintEvent(QPaintEvent*) {
  ensureImage();
  endPainting();
  QPainter p(this);
  p.drawImage(rect(), image_);
  p.setPen(Qt::black);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void DrawingArea::resizeEvent(QResizeEvent* e) {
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
