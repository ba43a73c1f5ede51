// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/spectre_picture.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dialogs/screen_colours.h"
#include "platform/widgets/fonts.h"

namespace {
using namespace screenColours;
// Indexed by channel, 0 for A and 1 for B, as traceColour is, so tracesOf picks both colours with
// the same c.
const QColor holdColour[2] = {QColor(128, 0, 0), QColor(0, 0, 112)};

QFont scaleFont(double zoom) { return fontByName("MS Sans Serif", 8 * zoom); }

QString text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Exact comparison of doubles is enough here: it only decides whether SpectreTraces::columns keeps
// its bin table, and a tiny difference costs no more than a rebuild.
bool operator==(const FrequencyAxis& a, const FrequencyAxis& b) {
  return a.scale == b.scale && a.lowest == b.lowest && a.highest == b.highest && a.width == b.width;
}
}  // namespace

// The margins are measured in the scale font, so they follow the zoom. The right one holds half a
// label because frequency labels are centred on their lines; the bottom one holds two rows of
// text, frequencies then units. Width and height stay at least 1 however small the picture, so the
// axes never get an empty length.
QRectF spectrumArea(QSizeF size, double zoom) {
  const QFontMetricsF m(scaleFont(zoom));
  const double left = m.horizontalAdvance(QStringLiteral("-160 ")) + 4 * zoom;
  const double right = m.horizontalAdvance(QStringLiteral("22.05k")) / 2 + 4 * zoom;
  const double top = m.height() / 2 + 2 * zoom;
  const double bottom = m.height() * 2 + 4 * zoom;
  return {left, top, std::max(1.0, size.width() - left - right), std::max(1.0, size.height() - top - bottom)};
}

// A frame's own rate and size win over those in p, so the axis fits the bins being drawn even
// after the settings have changed.
FrequencyAxis pictureFrequencyAxis(const SpectrePicture& p, QSizeF size) {
  const double rate = p.frame ? p.frame->shape.rate : p.rate;
  const int n = p.frame ? p.frame->shape.size : p.size;
  return frequencyAxis(p.scale, rate, n, spectrumArea(size, p.zoom).width());
}

// Both channels share one level axis, so it is made for the larger full scale among those present:
// 2 and 8 volts give 8, or 2 if only the first is present. With no frame both count; 8 stands in
// when nothing positive is found.
LevelAxis pictureLevelAxis(const SpectrePicture& p, QSizeF size) {
  double largest = 0;
  for (int c = 0; c < 2; ++c)
    if (!p.frame || p.frame->channels[c].present) largest = std::max(largest, p.fullScale[c]);
  return levelAxis(p.unit, largest > 0 ? largest : 8, spectrumArea(size, p.zoom).height());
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
  // Far enough left that the first label always passes the overlap test.
  double lastLabelEnd = -1e9;
  for (const GridLine& g : frequencyGrid(fx)) {
    const double x = area.left() + g.at;
    painter.setPen(pen);
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    if (g.label.empty()) continue;
    const QString label = text(g.label);
    const double w = m.horizontalAdvance(label);
    // The line is already drawn; only its label is dropped when it would crowd the one before. If
    // that ended at 100 and a space is 3 wide, a label 20 wide centred on 112 would start at 102,
    // before 103, and is skipped.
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

// Leaves its result in ys_, which the next call overwrites, so a caller must use one trace before
// asking for another. Bin 0 is never read, and power must hold at least bins + 1 values.
void SpectreTraces::columns(const std::vector<float>& power, int bins, const FrequencyAxis& fx, const LevelAxis& ly,
                            double offset) {
  // The table depends on the axis and the bin count alone, so all traces of a picture share it.
  if (!(madeFor_ == fx) || madeForBins_ != bins) {
    binColumn_.resize(static_cast<std::size_t>(bins) + 1);
    const double bw = fx.lowest;  // the lowest frequency shown is one bin
    for (int k = 1; k <= bins; ++k)
      binColumn_[static_cast<std::size_t>(k)] = static_cast<int>(std::floor(fx.x(k * bw)));
    madeFor_ = fx;
    madeForBins_ = bins;
  }
  const auto width = static_cast<std::size_t>(std::max(1.0, std::ceil(fx.width)));
  // Negative marks a column without a bin; a power of 0 is still a bin and gets a point.
  highest_.assign(width, -1.0f);
  // Bins that share a pixel column show as the highest of them.
  for (int k = 1; k <= bins; ++k) {
    const int col = binColumn_[static_cast<std::size_t>(k)];
    if (col < 0 || static_cast<std::size_t>(col) >= width) continue;
    float& h = highest_[static_cast<std::size_t>(col)];
    h = std::max(h, power[static_cast<std::size_t>(k)]);
  }
  // Columns before the first bin and after the last stay NaN, as there is nothing to interpolate
  // from.
  ys_.assign(width, std::numeric_limits<float>::quiet_NaN());
  std::size_t last = width;  // the last column that had a bin
  for (std::size_t x = 0; x < width; ++x) {
    if (highest_[x] < 0) continue;
    // The offset is in decibels, hence added after the conversion. Levels off the scale run along
    // its edge: a height of 300 keeps y within 0 to 299.
    ys_[x] = static_cast<float>(std::clamp(ly.y(powerDb(highest_[x]) + offset), 0.0, ly.height - 1));
    // Columns between two bins (wide bins on a logarithmic scale) lie on the line
    // between them.
    if (last < width)
      for (std::size_t m = last + 1; m < x; ++m)
        ys_[m] = ys_[last] + (ys_[x] - ys_[last]) * static_cast<float>(m - last) / static_cast<float>(x - last);
    // This column now starts the next gap: with y 100 at column 10 and 120 at column 14, columns
    // 11 to 13 get 105, 110 and 115.
    last = x;
  }
}

namespace {
// Points into the frame's own vectors, so a Trace must not outlive the frame.
struct Trace {
  const std::vector<float>* power;
  QColor colour;
  double offset;
};

// Each channel's traces in drawing order: B under A, each held level under its spectrum.
std::vector<Trace> tracesOf(const SpectrePicture& p) {
  std::vector<Trace> t;
  for (int c = 1; c >= 0; --c) {
    const ChannelSpectrum& ch = p.frame->channels[c];
    if (!ch.present) continue;
    const double offset = p.unit == LevelUnit::dBV ? dbvOfFullScale(p.fullScale[c]) : 0;
    if (p.frame->hold) t.push_back({&ch.hold, holdColour[c], offset});
    t.push_back({&ch.power, traceColour[c], offset});
  }
  return t;
}
}  // namespace

void SpectreTraces::draw(QPainter& painter, QSizeF size, const SpectrePicture& p) {
  if (!p.frame) return;
  const QRectF area = spectrumArea(size, p.zoom);
  const FrequencyAxis fx = pictureFrequencyAxis(p, size);
  const LevelAxis ly = pictureLevelAxis(p, size);
  painter.save();
  painter.setClipRect(area);
  QPen pen;
  pen.setCosmetic(true);
  pen.setWidthF(std::max(1.0, std::round(p.zoom)));
  QPolygonF line;
  for (const Trace& t : tracesOf(p)) {
    columns(*t.power, p.frame->shape.size / 2, fx, ly, t.offset);
    line.clear();
    // Half a pixel puts each point at its column's centre.
    for (std::size_t x = 0; x < ys_.size(); ++x)
      if (!std::isnan(ys_[x])) line.append(area.topLeft() + QPointF(static_cast<double>(x) + 0.5, ys_[x]));
    pen.setColor(t.colour);
    painter.setPen(pen);
    painter.drawPolyline(line);
  }
  painter.restore();
}

// Writes the traces' pixels alone, so the image must already hold the grid, in a 32-bit format.
void SpectreTraces::rasterise(QImage& area, QSizeF size, const SpectrePicture& p) {
  if (!p.frame) return;
  // In the image's own pixels: one column per device pixel.
  FrequencyAxis fx = pictureFrequencyAxis(p, size);
  LevelAxis ly = pictureLevelAxis(p, size);
  // The axes were made in logical pixels; at a device ratio of 2, 400 logical columns become 800
  // here.
  fx.width = area.width();
  ly.height = area.height();
  const int pen = std::max(1, static_cast<int>(std::lround(p.zoom * area.devicePixelRatio())));
  uchar* bits = area.bits();
  const qsizetype stride = area.bytesPerLine();
  for (const Trace& t : tracesOf(p)) {
    columns(*t.power, p.frame->shape.size / 2, fx, ly, t.offset);
    const uint32_t colour = t.colour.rgb();
    // Reset for each trace, or its first point would be joined to the end of the one before.
    float previous = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t x = 0; x < ys_.size(); ++x) {
      const float y = ys_[x];
      if (std::isnan(y)) {
        previous = y;
        continue;
      }
      // A column joins its point to the one before it, as a polyline would.
      const float from = std::isnan(previous) ? y : previous;
      // A pen of 3 covers x - 1 to x + 1, a pen of 2 covers x and x + 1, cut at the image's edges
      // since nothing clips these writes.
      const int left = std::max(0, static_cast<int>(x) - (pen - 1) / 2);
      const int right = std::min(area.width() - 1, static_cast<int>(x) + pen / 2);
      const int top = std::max(0, static_cast<int>(std::lround(std::min(from, y))) - (pen - 1) / 2);
      const int bottom = std::min(area.height() - 1, static_cast<int>(std::lround(std::max(from, y))) + pen / 2);
      for (int row = top; row <= bottom; ++row) {
        // The stride counts bytes, so the row is found before the cast to pixels.
        auto* px = reinterpret_cast<uint32_t*>(bits + row * stride);
        for (int col = left; col <= right; ++col) px[col] = colour;
      }
      previous = y;
    }
  }
}

// The grid comes first because it fills the whole background.
void drawSpectre(QPainter& painter, QSizeF size, const SpectrePicture& p) {
  drawSpectreGrid(painter, size, p);
  SpectreTraces traces;
  traces.draw(painter, size, p);
}
