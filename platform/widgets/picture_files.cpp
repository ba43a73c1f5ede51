// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/picture_files.h"

#include <QBuffer>
#include <QPainter>
#include <QPen>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "platform/widgets/colour.h"
#include "platform/widgets/drawing_area.h"
#include "platform/widgets/line_raster.h"

namespace {
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The size is passed explicitly because PNG data holds zero bytes, which would otherwise end the
// string early.
std::string bytesOf(const QByteArray& a) { return std::string(a.constData(), static_cast<std::size_t>(a.size())); }
}  // namespace

std::string paintedPng(QSizeF size, qreal ratio, const PaintPicture& paint) {
  // A 100 x 50 picture at ratio 2 gets 200 x 100 pixels, while the painter still works in 100 x 50
  // logical units. The new image's pixels are uninitialised, so paint must cover the background
  // itself.
  QImage image((size * ratio).toSize(), QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  QPainter painter(&image);
  paint(painter);
  painter.end();
  return pngBytes(image);
}

std::string paintedSvg(QSizeF size, std::string_view title, const PaintPicture& paint) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(size.toSize());
  svg.setViewBox(QRectF(QPointF(0, 0), size));
  // Points counted as the PNG's pixels count them (an image's own resolution, which is
  // the screen's), not at the generator's 72 dpi, which set texts at three quarters.
  svg.setResolution(QImage(1, 1, QImage::Format_RGB32).logicalDpiY());
  svg.setTitle(qs(title));
  QPainter painter(&svg);
  paint(painter);
  // The generator writes out its document when painting ends, so the bytes may be read only after
  // this.
  painter.end();
  return bytesOf(bytes);
}

QImage pictureImage(const LinePicture& p, const PixelLook& look) {
  // At least one pixel each way, since a zero size would give a null image with no bits to draw
  // on.
  QImage image(std::max(1, look.width), std::max(1, look.height), QImage::Format_RGB32);
  // The rasteriser counts its stride in pixels, Qt in bytes: 400 bytes a row become 100.
  rasterise({reinterpret_cast<uint32_t*>(image.bits()), image.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(uint32_t)),
             image.width(), image.height()},
            p, look.pen);
  return image;
}

std::string pngBytes(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytesOf(out);
}

std::string svgBytes(const LinePicture& p, const PixelLook& look, std::string_view title) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  const double w = look.width, h = look.height;
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(QSize(look.width, look.height));
  svg.setViewBox(QRectF(0, 0, w, h));
  svg.setTitle(qs(title));
  svg.setDescription(qs(title));
  QPainter painter(&svg);
  painter.fillRect(QRectF(0, 0, w, h), toQColor(p.back));
  const double sx = w / p.width, sy = h / p.height;
  for (const PictureLine& l : p.lines) {
    double x1 = l.x1 * sx, y1 = l.y1 * sy, x2 = l.x2 * sx, y2 = l.y2 * sy;
    // Comparisons with NaN are false, so a degenerate scale can pass the clipping; one non-finite
    // coordinate makes the whole sum non-finite, and the line is skipped.
    if (!clipSegment(x1, y1, x2, y2, 0, 0, w, h) || !std::isfinite(x1 + y1 + x2 + y2)) continue;
    QPen pen(toQColor(l.colour));
    pen.setWidth(look.pen);
    pen.setCapStyle(Qt::FlatCap);
    // Qt measures dashes in pen widths too, so a pen of 2 draws 8 on, 4 off, 2 on, 4 off.
    if (l.style == LineStyle::dashDot)
      pen.setDashPattern({qreal(dashDotPattern[0]), qreal(dashDotPattern[1]), qreal(dashDotPattern[2]),
                          qreal(dashDotPattern[3])});
    painter.setPen(pen);
    painter.drawLine(QLineF(x1, y1, x2, y2));
  }
  painter.end();
  return bytesOf(out);
}

QImage shownImage(DrawingArea& area) {
  if (const auto p = area.picture()) return pictureImage(*p, area.pixelLook());
  // A deep copy, so later drawing in the area cannot alter the returned image.
  return area.image().copy();
}

std::string shownSvg(DrawingArea& area, std::string_view title) {
  if (const auto p = area.picture()) return svgBytes(*p, area.pixelLook(), title);
  return {};
}
