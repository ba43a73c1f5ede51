// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/spectre_plot.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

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
  // The grid changes with the axes only: drawn once, then copied under each spectrum.
  const GridKey key = gridKey();
  if (!(key == gridFor_) || grid_.isNull()) {
    grid_ = QPixmap(size() * devicePixelRatioF());
    grid_.setDevicePixelRatio(devicePixelRatioF());
    QPainter g(&grid_);
    drawSpectreGrid(g, size(), picture_);
    gridFor_ = key;
  }
  QPainter p(this);
  const QRect dirty = e->rect();
  p.drawPixmap(dirty, grid_, QRectF(QPointF(dirty.topLeft()) * grid_.devicePixelRatio(), QSizeF(dirty.size()) * grid_.devicePixelRatio()));
  traces_.draw(p, size(), picture_);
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
