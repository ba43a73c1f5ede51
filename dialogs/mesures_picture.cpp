// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/mesures_picture.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/widgets/fonts.h"

namespace {
const QColor screen(0, 192, 192);
const QColor grid(255, 255, 255);
const QColor margin(192, 192, 192);
const QColor traceColour[2] = {QColor(255, 0, 0), QColor(0, 0, 255)};
const QColor scaleColour[2] = {QColor(160, 0, 0), QColor(0, 0, 160)};
const QColor timeCursor(0, 0, 0);

// The main screen's units: 800 across and down, 100 a division, 10 a sample.
constexpr double screenUnits = 800, division = 100, centre = 400, unitsPerSample = 10;
// Its scaling: a raw value of full scale stands about four divisions from the centre at
// a gain of 1.
constexpr double rawPerUnit = 82;

QFont scaleFont(double zoom) { return fontByName("MS Sans Serif", 8 * zoom); }

QString text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

double gainOf(const MesuresTrace& t) {
  // A gain of 0 draws a flat line at the shift; its scale is then that of a small gain.
  return std::abs(t.gain) < 1e-3 ? (t.gain < 0 ? -1e-3 : 1e-3) : t.gain;
}

// Three significant digits, with a prefix: "-2.05 V", "512 mV".
std::string scaleText(double v, const char* unit) {
  struct Prefix {
    double scale;
    const char* name;
  };
  static constexpr Prefix prefixes[] = {{1e3, "k"}, {1, ""}, {1e-3, "m"}, {1e-6, "µ"}};
  if (std::abs(v) < 1e-9) return std::string("0 ") + unit;
  for (const Prefix& p : prefixes) {
    const double s = v / p.scale;
    if (std::abs(s) >= 0.9995 || p.scale == 1e-6) {
      char b[48];
      std::snprintf(b, sizeof b, "%.3g %s%s", s, p.name, unit);
      return b;
    }
  }
  return {};
}

}  // namespace

std::string secondsText(double seconds) {
  if (seconds == 0) return "0 s";
  return scaleText(seconds, "s");
}

QRectF mesuresArea(QSizeF size, const MesuresPicture& p) {
  const QFontMetricsF m(scaleFont(p.zoom));
  const double side = m.horizontalAdvance(QStringLiteral("-888 mV ")) + 4 * p.zoom;
  const double top = m.height() / 2 + 2 * p.zoom;
  const double bottom = m.height() * (2 + static_cast<double>(p.readouts.size())) + 6 * p.zoom;
  return {side, top, std::max(1.0, size.width() - 2 * side), std::max(1.0, size.height() - top - bottom)};
}

double MesuresAxes::x(double position) const { return area.left() + position * unitsPerSample / screenUnits * area.width(); }

double MesuresAxes::position(double xx) const { return (xx - area.left()) / area.width() * screenUnits / unitsPerSample; }

double MesuresAxes::y(double raw, const MesuresTrace& t) const {
  const double units = centre - raw * gainOf(t) / rawPerUnit - t.shiftY;
  return area.top() + units / screenUnits * area.height();
}

double MesuresAxes::raw(double yy, const MesuresTrace& t) const {
  const double units = (yy - area.top()) / area.height() * screenUnits;
  return (centre - t.shiftY - units) * rawPerUnit / gainOf(t);
}

MesuresAxes mesuresAxes(QSizeF size, const MesuresPicture& p) { return {mesuresArea(size, p)}; }

void drawMesures(QPainter& painter, QSizeF size, const MesuresPicture& p) {
  const MesuresAxes ax = mesuresAxes(size, p);
  const QRectF& area = ax.area;
  painter.fillRect(QRectF(QPointF(0, 0), size), margin);
  painter.fillRect(area, screen);
  painter.setFont(scaleFont(p.zoom));
  const QFontMetricsF m(painter.font());
  const double line = std::max(1.0, std::round(p.zoom));

  // The grid, as the main screen's: the centre lines dash-dot.
  for (int n = 1; n < 8; ++n) {
    QPen pen(grid);
    pen.setWidthF(line);
    if (n == 4) pen.setStyle(Qt::DashDotLine);
    painter.setPen(pen);
    const double gx = area.left() + n * area.width() / 8, gy = area.top() + n * area.height() / 8;
    painter.drawLine(QPointF(gx, area.top()), QPointF(gx, area.bottom()));
    painter.drawLine(QPointF(area.left(), gy), QPointF(area.right(), gy));
  }
  // Time below each division; each channel's volts at each line on its side.
  painter.setPen(Qt::black);
  double lastEnd = -1e9;
  for (int n = 0; n <= 8; ++n) {
    const double gx = area.left() + n * area.width() / 8;
    const QString label = text(secondsText(n * division / unitsPerSample / p.rate));
    const double w = m.horizontalAdvance(label);
    const double left = std::clamp(gx - w / 2, 0.0, size.width() - w);
    if (left < lastEnd + m.horizontalAdvance(QLatin1Char(' '))) continue;
    painter.drawText(QPointF(left, area.bottom() + m.ascent() + 2 * p.zoom), label);
    lastEnd = left + w;
  }
  for (int c = 0; c < 2; ++c) {
    const MesuresTrace& t = p.traces[static_cast<std::size_t>(c)];
    if (t.samples.empty()) continue;
    painter.setPen(scaleColour[c]);
    for (int n = 0; n <= 8; n += 2) {
      const double gy = area.top() + n * area.height() / 8;
      const QString label = text(scaleText(volts(ax.raw(gy, t), t.scale), "V"));
      const double lx = c == 0 ? area.left() - m.horizontalAdvance(label) - 3 * p.zoom : area.right() + 3 * p.zoom;
      painter.drawText(QPointF(lx, std::clamp(gy + m.ascent() / 2 - 1, m.ascent(), area.bottom() + m.ascent() / 2)), label);
    }
  }

  // B under A, as on the main screen; only what lies in the plot.
  painter.save();
  painter.setClipRect(area);
  for (int c = 1; c >= 0; --c) {
    const MesuresTrace& t = p.traces[static_cast<std::size_t>(c)];
    if (t.samples.size() < 2) continue;
    QPen pen(traceColour[c]);
    pen.setWidthF(line);
    painter.setPen(pen);
    QPolygonF poly;
    poly.reserve(static_cast<qsizetype>(t.samples.size()));
    for (std::size_t k = 0; k < t.samples.size(); ++k)
      poly << QPointF(ax.x(static_cast<double>(k)), std::clamp(ax.y(t.samples[k], t), area.top() - 1e4, area.bottom() + 1e4));
    painter.drawPolyline(poly);
  }

  // The cursors: time ones black, level ones in their channel's colour; the focused one
  // solid and wider.
  const MesuresCursors& cur = p.cursors;
  if (cur.shown) {
    for (int k = 0; k < 4; ++k) {
      const bool focused = cur.focused == k;
      QPen pen(k < 2 ? timeCursor : traceColour[cur.levelChannel]);
      pen.setWidthF(line * (focused ? 2 : 1));
      pen.setStyle(focused ? Qt::SolidLine : Qt::DashLine);
      painter.setPen(pen);
      const QString name = QStringLiteral("%1%2").arg(k < 2 ? QLatin1Char('T') : QLatin1Char('V')).arg(k % 2 + 1);
      if (k < 2) {
        const double cx = ax.x(cur.time[static_cast<std::size_t>(k)]);
        painter.drawLine(QPointF(cx, area.top()), QPointF(cx, area.bottom()));
        painter.drawText(QPointF(cx + 2 * p.zoom, area.top() + m.ascent() + (k == 1 ? m.height() : 0)), name);
      } else {
        const double cy = ax.y(cur.level[static_cast<std::size_t>(k - 2)], p.traces[static_cast<std::size_t>(cur.levelChannel)]);
        painter.drawLine(QPointF(area.left(), cy), QPointF(area.right(), cy));
        painter.drawText(QPointF(area.left() + 2 * p.zoom + (k == 3 ? m.horizontalAdvance(QStringLiteral("V1 ")) : 0),
                                 cy - 2 * p.zoom),
                         name);
      }
    }
  }
  painter.restore();

  // The readouts, under the time scale.
  painter.setPen(Qt::black);
  double ry = area.bottom() + m.height() + 4 * p.zoom;
  for (const std::string& r : p.readouts) {
    painter.drawText(QPointF(4 * p.zoom, ry + m.ascent()), text(r));
    ry += m.height();
  }
}
