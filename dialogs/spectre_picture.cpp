// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/spectre_picture.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "platform/widgets/fonts.h"

namespace {
const QColor screen(0, 192, 192);
const QColor grid(255, 255, 255);
const QColor margin(192, 192, 192);
const QColor traceColour[2] = {QColor(255, 0, 0), QColor(0, 0, 255)};
const QColor holdColour[2] = {QColor(128, 0, 0), QColor(0, 0, 112)};

QFont scaleFont(double zoom) { return fontByName("MS Sans Serif", 8 * zoom); }

QString text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

bool operator==(const FrequencyAxis& a, const FrequencyAxis& b) {
  return a.scale == b.scale && a.lowest == b.lowest && a.highest == b.highest && a.width == b.width;
}
}  // namespace

QRectF spectrumArea(QSizeF size, double zoom) {
  const QFontMetricsF m(scaleFont(zoom));
  const double left = m.horizontalAdvance(QStringLiteral("-160 ")) + 4 * zoom;
  const double right = m.horizontalAdvance(QStringLiteral("22.05k")) / 2 + 4 * zoom;
  const double top = m.height() / 2 + 2 * zoom;
  const double bottom = m.height() * 2 + 4 * zoom;
  return {left, top, std::max(1.0, size.width() - left - right), std::max(1.0, size.height() - top - bottom)};
}

FrequencyAxis pictureFrequencyAxis(const SpectrePicture& p, QSizeF size) {
  const double rate = p.frame ? p.frame->shape.rate : p.rate;
  const int n = p.frame ? p.frame->shape.size : p.size;
  return frequencyAxis(p.scale, rate, n, spectrumArea(size, p.zoom).width());
}

LevelAxis pictureLevelAxis(const SpectrePicture& p, QSizeF size) {
  double largest = 0;
  for (int c = 0; c < 2; ++c)
    if (!p.frame || p.frame->channels[c].present) largest = std::max(largest, p.voltsPerDiv[c]);
  return levelAxis(p.unit, largest > 0 ? largest : 2, spectrumArea(size, p.zoom).height());
}

void drawSpectreGrid(QPainter& painter, QSizeF size, const SpectrePicture& p) {
  const QRectF area = spectrumArea(size, p.zoom);
  painter.fillRect(QRectF(QPointF(0, 0), size), margin);
  painter.fillRect(area, screen);
  painter.setFont(scaleFont(p.zoom));
  const QFontMetricsF m(painter.font());
  QPen pen(grid);
  pen.setWidthF(std::max(1.0, std::round(p.zoom)));
  const FrequencyAxis fx = pictureFrequencyAxis(p, size);
  const LevelAxis ly = pictureLevelAxis(p, size);
  double lastLabelEnd = -1e9;
  for (const GridLine& g : frequencyGrid(fx)) {
    const double x = area.left() + g.at;
    painter.setPen(pen);
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    if (g.label.empty()) continue;
    const QString label = text(g.label);
    const double w = m.horizontalAdvance(label);
    if (x - w / 2 < lastLabelEnd + m.horizontalAdvance(QLatin1Char(' '))) continue;
    painter.setPen(Qt::black);
    painter.drawText(QPointF(x - w / 2, area.bottom() + m.ascent() + 2 * p.zoom), label);
    lastLabelEnd = x + w / 2;
  }
  for (const GridLine& g : levelGrid(ly)) {
    const double y = area.top() + g.at;
    painter.setPen(pen);
    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    const QString label = text(g.label);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(area.left() - m.horizontalAdvance(label) - 3 * p.zoom, y + m.ascent() / 2 - 1), label);
  }
  // The units, under the scales' ends.
  painter.setPen(Qt::black);
  const QString hz = QStringLiteral("Hz");
  painter.drawText(QPointF(area.right() - m.horizontalAdvance(hz), area.bottom() + m.height() + m.ascent() + 2 * p.zoom),
                   hz);
  painter.drawText(QPointF(2 * p.zoom, area.bottom() + m.height() + m.ascent() + 2 * p.zoom),
                   p.unit == LevelUnit::dBV ? QStringLiteral("dBV") : QStringLiteral("dBFS"));
}

void SpectreTraces::build(const std::vector<float>& power, int bins, const FrequencyAxis& fx, const LevelAxis& ly,
                          double offset, QPointF origin) {
  if (!(madeFor_ == fx) || madeForBins_ != bins) {
    binX_.resize(static_cast<std::size_t>(bins) + 1);
    const double bw = fx.lowest;  // the lowest frequency shown is one bin
    for (int k = 1; k <= bins; ++k) binX_[static_cast<std::size_t>(k)] = static_cast<float>(fx.x(k * bw));
    madeFor_ = fx;
    madeForBins_ = bins;
  }
  line_.clear();
  const auto add = [&](double x, float p) {
    const double y = std::clamp(ly.y(powerDb(p) + offset), 0.0, ly.height);
    line_.append(QPointF(origin.x() + x, origin.y() + y));
  };
  // Bins that share a pixel column show as the highest of them.
  long column = -1;
  float best = 0;
  double bestX = 0;
  for (int k = 1; k <= bins; ++k) {
    const double x = binX_[static_cast<std::size_t>(k)];
    const long c = static_cast<long>(std::floor(x));
    const float p = power[static_cast<std::size_t>(k)];
    if (c != column) {
      if (k > 1) add(bestX, best);
      column = c;
      best = p;
      bestX = x;
    } else if (p > best) {
      best = p;
      bestX = x;
    }
  }
  add(bestX, best);
}

void SpectreTraces::draw(QPainter& painter, QSizeF size, const SpectrePicture& p) {
  if (!p.frame) return;
  const QRectF area = spectrumArea(size, p.zoom);
  const FrequencyAxis fx = pictureFrequencyAxis(p, size);
  const LevelAxis ly = pictureLevelAxis(p, size);
  const int bins = p.frame->shape.size / 2;
  painter.save();
  painter.setClipRect(area);
  QPen pen;
  // Whole pixels wide and cosmetic: the raster engine's fast path for thin lines.
  pen.setCosmetic(true);
  pen.setWidthF(std::max(1.0, std::round(p.zoom)));
  // B first, so that A is drawn over it, as on the instrument's screen.
  for (int c = 1; c >= 0; --c) {
    const ChannelSpectrum& ch = p.frame->channels[c];
    if (!ch.present) continue;
    const double offset = p.unit == LevelUnit::dBV ? dbvOfFullScale(p.voltsPerDiv[c]) : 0;
    if (p.frame->hold) {
      build(ch.hold, bins, fx, ly, offset, area.topLeft());
      pen.setColor(holdColour[c]);
      painter.setPen(pen);
      painter.drawPolyline(line_);
    }
    build(ch.power, bins, fx, ly, offset, area.topLeft());
    pen.setColor(traceColour[c]);
    painter.setPen(pen);
    painter.drawPolyline(line_);
  }
  painter.restore();
}

void drawSpectre(QPainter& painter, QSizeF size, const SpectrePicture& p) {
  drawSpectreGrid(painter, size, p);
  SpectreTraces traces;
  traces.draw(painter, size, p);
}
