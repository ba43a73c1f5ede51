// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/spectre_plot.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cstring>

#include "platform/widgets/accessibility.h"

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

void SpectrePlot::paintEvent(QPaintEvent* e) {
  // The grid changes with the axes only: drawn once, then copied under each spectrum,
  // whose traces are written straight into the copy's pixels.
  const GridKey key = gridKey();
  const qreal ratio = devicePixelRatioF();
  if (!(key == gridFor_) || grid_.isNull()) {
    grid_ = QImage(size() * ratio, QImage::Format_RGB32);
    grid_.setDevicePixelRatio(ratio);
    QPainter g(&grid_);
    drawSpectreGrid(g, size(), picture_);
    gridFor_ = key;
    shown_ = QImage(grid_.size(), QImage::Format_RGB32);
    shown_.setDevicePixelRatio(ratio);
  }
  std::memcpy(shown_.bits(), grid_.constBits(), static_cast<std::size_t>(grid_.sizeInBytes()));
  traces_.rasterise(shown_, size(), picture_);
  QPainter p(this);
  const QRect dirty = e->rect();
  p.drawImage(dirty, shown_, QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio));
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
