// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/spectre_plot.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>
#include <cstring>

#include "platform/widgets/accessibility.h"

// Shows a SpectrePicture in two layers: the grid with its scales, kept as an image until its
// GridKey changes, and the traces, written afresh at each painting. setPicture() and setTraces()
// only store and ask for an update; the drawing happens when Qt later calls paintEvent(), so the
// frame must stay valid as long as it is set here. Mouse positions go back through the same axes
// to a frequency and a level. With WA_OpaquePaintEvent Qt does not erase first, so paintEvent()
// has to cover what it is asked to paint.
SpectrePlot::SpectrePlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("spectre"));
  setAccessibleRole(this, QAccessible::Graphic);
  setAccessibleName(QStringLiteral("Spectre"));
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(320, 200);
}

void SpectrePlot::setPicture(const SpectrePicture& p) {
  picture_ = p;
  update();
}

void SpectrePlot::setTraces(const SpectrumFrame* frame) {
  // The old frame is read here, so it must still be valid when its successor is set. Going from no
  // frame to a first one repaints the whole widget.
  const bool sameAxes = picture_.frame && frame && picture_.frame->shape.rate == frame->shape.rate &&
                        picture_.frame->shape.size == frame->shape.size;
  picture_.frame = frame;
  if (sameAxes)
    update(spectrumArea(size(), picture_.zoom).toAlignedRect());
  else
    update();
}

SpectrePlot::GridKey SpectrePlot::gridKey() const {
  const FrequencyAxis fx = pictureFrequencyAxis(picture_, size());
  const LevelAxis ly = pictureLevelAxis(picture_, size());
  return {size(), devicePixelRatioF(), fx.lowest, fx.highest, ly.top, picture_.zoom, fx.scale, picture_.unit};
}

// Rounds each edge to device pixels. The 1 is taken off because QRect's corners are inclusive:
// edges at 30.4 and 400.6 give pixels 30 to 400, 371 in all.
QRect SpectrePlot::areaPixels() const {
  const qreal ratio = devicePixelRatioF();
  const QRectF a = spectrumArea(size(), picture_.zoom);
  return QRect(QPoint(static_cast<int>(std::lround(a.left() * ratio)), static_cast<int>(std::lround(a.top() * ratio))),
               QPoint(static_cast<int>(std::lround(a.right() * ratio)) - 1,
                      static_cast<int>(std::lround(a.bottom() * ratio)) - 1));
}

void SpectrePlot::paintEvent(QPaintEvent* e) {
  // The grid changes with the axes only: drawn once, then copied into the window's own
  // pixels under each spectrum's traces, which are written there too: no picture of
  // the plot is copied again on its way to the window.
  const GridKey key = gridKey();
  const qreal ratio = devicePixelRatioF();
  if (!(key == gridFor_) || grid_.isNull()) {
    grid_ = QImage(size() * ratio, QImage::Format_RGB32);
    grid_.setDevicePixelRatio(ratio);
    QPainter g(&grid_);
    drawSpectreGrid(g, size(), picture_);
    g.end();
    // The area's ground without traces, from which each painting starts.
    gridArea_ = grid_.copy(areaPixels());
    gridArea_.setDevicePixelRatio(ratio);
    gridFor_ = key;
  }
  QPainter p(this);
  const QRectF area = spectrumArea(size(), picture_.zoom);
  // When only the area is to be painted, the margins on screen are still right and are left alone.
  const bool areaOnly = area.toAlignedRect().contains(e->rect());
  if (!areaOnly) {
    p.drawImage(rect(), grid_);
  }
  // The window's pixels, when they are an image the traces can be written into.
  const QPaintEngine* engine = p.paintEngine();
  QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
  const QTransform& t = p.deviceTransform();
  QImage* surface = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
  const QRect target = t.mapRect(area).toAlignedRect();
  // The rows are copied byte for byte, so the format must match, the transform may only shift or
  // scale, and the target must have the grid's size and lie inside the surface.
  if (surface && surface->format() == QImage::Format_RGB32 && t.type() <= QTransform::TxScale &&
      target.size() == gridArea_.size() && surface->rect().contains(target)) {
    uchar* at = surface->bits() + target.y() * surface->bytesPerLine() + target.x() * 4;
    // This image owns no memory: what is written to it lands in the window's pixels.
    QImage view(at, target.width(), target.height(), surface->bytesPerLine(), surface->format());
    view.setDevicePixelRatio(ratio);
    // Copying the grid's rows costs less than putting back the last traces' pixels one
    // short run at a time.
    for (int row = 0; row < view.height(); ++row)
      std::memcpy(view.scanLine(row), gridArea_.constScanLine(row), static_cast<std::size_t>(view.width()) * 4);
    traces_.rasterise(view, size(), picture_);
  } else {
    // A deep copy, so that the traces do not end up in the kept grid.
    QImage shown = gridArea_.copy();
    traces_.rasterise(shown, size(), picture_);
    p.drawImage(area, shown);
  }
  // Ended before the callback, which thus runs with no painter active on the widget.
  p.end();
  if (onPainted) onPainted();
}

void SpectrePlot::mouseMoveEvent(QMouseEvent* e) {
  const QRectF area = spectrumArea(size(), picture_.zoom);
  const QPointF at = e->position();
  if (!onPointer) return;
  if (!area.contains(at)) {
    onPointer(std::nullopt);
    return;
  }
  const FrequencyAxis fx = pictureFrequencyAxis(picture_, size());
  const LevelAxis ly = pictureLevelAxis(picture_, size());
  onPointer(Pointer{fx.frequency(at.x() - area.left()), ly.level(at.y() - area.top())});
}

void SpectrePlot::leaveEvent(QEvent*) {
  if (onPointer) onPointer(std::nullopt);
}
