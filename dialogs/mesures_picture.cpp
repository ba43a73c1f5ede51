// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/mesures_picture.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dialogs/screen_colours.h"
#include "platform/widgets/fonts.h"

namespace {
using namespace screenColours;
const QColor scaleColour[2] = {QColor(160, 0, 0), QColor(0, 0, 160)};
const QColor timeCursor(0, 0, 0);

// The main screen's units: 800 across and down, 100 a division, 10 a sample.
constexpr double screenUnits = 800, division = 100, centre = 400, unitsPerSample = 10;
// Its scaling: a raw value of full scale stands about four divisions from the centre at
// a gain of 1.
constexpr double rawPerUnit = 82;

// The scales' font and its measures at a zoom, found once: fontconfig is asked each time
// a font is made by name, and a picture is drawn many times a second.
struct ScaleFont {
  // A zoom of 0 marks the entry as not yet filled, so the first real zoom fills it.
  double zoom = 0;
  QFont font;
  double ascent = 0, height = 0, side = 0, space = 0, cursorName = 0;
};
// Holds a single entry: a call with another zoom refills it, and references returned earlier then
// see the new values.
const ScaleFont& scaleFont(double zoom) {
  static ScaleFont f;
  if (f.zoom != zoom) {
    f.zoom = zoom;
    f.font = fontByName("MS Sans Serif", 8 * zoom);
    const QFontMetricsF m(f.font);
    f.ascent = m.ascent();
    f.height = m.height();
    // The margin on each side is sized for the longest usual volts label, plus a small gap.
    f.side = m.horizontalAdvance(QStringLiteral("-888 mV ")) + 4 * zoom;
    f.space = m.horizontalAdvance(QLatin1Char(' '));
    f.cursorName = m.horizontalAdvance(QStringLiteral("V1 "));
  }
  return f;
}

QString text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The sign is kept, so an inverted trace stays inverted: -0.0002 becomes -0.001. y and raw both go
// through here, which keeps them inverse to each other and raw free of a division by zero.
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
    // From 0.9995 up, three digits round to 1, so 0.9996 V reads "1 V" instead of "1e+03 mV",
    // while 0.9994 V reads "999 mV". The last prefix takes whatever is smaller: 2e-8 V reads "0.02
    // µV".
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
  // On whole pixels, so that the grid drawn once lands where it would be drawn in place.
  const ScaleFont& f = scaleFont(p.zoom);
  const double side = std::ceil(f.side), top = std::ceil(f.height / 2 + 2 * p.zoom);
  // Two text lines go to the time scale and its gaps, and one to each readout. With a text height
  // of 13 and zoom 1, four readouts take 13 * 6 + 6 = 84 pixels and none takes 32, so showing the
  // cursors shrinks the plot.
  const double bottom = std::ceil(f.height * (2 + static_cast<double>(p.readouts.size())) + 6 * p.zoom);
  // At least one pixel each way, because position and raw divide by the width and the height.
  return {side, top, std::max(1.0, std::floor(size.width() - 2 * side)), std::max(1.0, std::floor(size.height() - top - bottom))};
}

QRectF mesuresReadouts(QSizeF size, const MesuresPicture& p) {
  const ScaleFont& f = scaleFont(p.zoom);
  // Starts below the time labels, in the space mesuresArea left; in a window too low for it the
  // height stops at 0.
  const double top = mesuresArea(size, p).bottom() + f.height + 4 * p.zoom;
  return {0, top, size.width(), std::max(0.0, size.height() - top)};
}

// Position 0 falls on the left edge and 80 on the right one, since 80 * 10 / 800 = 1.
double MesuresAxes::x(double position) const { return area.left() + position * unitsPerSample / screenUnits * area.width(); }

// The inverse of x, neither rounded nor limited: a point left of the area gives a negative
// position.
double MesuresAxes::position(double xx) const { return (xx - area.left()) / area.width() * screenUnits / unitsPerSample; }

// Raw 8200 at gain 1 and shift 0 is 100 units above the centre: 400 - 100 = 300, or three eighths
// of the way down. A positive shift moves the trace up.
double MesuresAxes::y(double raw, const MesuresTrace& t) const {
  const double units = centre - raw * gainOf(t) / rawPerUnit - t.shiftY;
  return area.top() + units / screenUnits * area.height();
}

// Undoes y step by step: 300 units at gain 1 and shift 0 give (400 - 300) * 82 = 8200 again.
double MesuresAxes::raw(double yy, const MesuresTrace& t) const {
  const double units = (yy - area.top()) / area.height() * screenUnits;
  return (centre - t.shiftY - units) * rawPerUnit / gainOf(t);
}

MesuresAxes mesuresAxes(QSizeF size, const MesuresPicture& p) { return {mesuresArea(size, p)}; }

// The strip, as wide as the plot, that holds both traces.
QRect mesuresTracesRect(QSizeF size, const MesuresPicture& p) {
  const MesuresAxes ax = mesuresAxes(size, p);
  const QRectF& area = ax.area;
  // The bounds start crossed over, so the first sample sets both; still crossed after the loops,
  // they mean there was no sample and the result is an empty rectangle.
  double top = area.bottom(), bottom = area.top();
  for (const MesuresTrace& t : p.traces)
    for (const int16_t v : t.samples) {
      const double y = ax.y(v, t);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  if (top > bottom) return {};
  // The pen's width and the rounding of aliased lines to either side.
  const double pad = std::max(1.0, std::round(p.zoom)) + 2;
  // Rounded outwards to whole pixels, then cut to the plot, since samples may lie far above or
  // below it.
  return QRectF(QPointF(area.left(), top - pad), QPointF(area.right(), bottom + pad)).toAlignedRect() &
         area.toAlignedRect();
}

// Compares what the scales are drawn from, so that a caller can tell whether they would come out
// alike. The number of readouts counts because it changes the plot's height; their text, the
// cursors and the sample values do not. The size is not part of the picture and has to be compared
// apart.
bool sameScales(const MesuresPicture& a, const MesuresPicture& b) {
  if (a.rate != b.rate || a.zoom != b.zoom || a.readouts.size() != b.readouts.size()) return false;
  for (std::size_t c = 0; c < 2; ++c) {
    const MesuresTrace &x = a.traces[c], &y = b.traces[c];
    if (x.samples.empty() != y.samples.empty() || x.scale.fullScale != y.scale.fullScale || x.gain != y.gain ||
        x.shiftY != y.shiftY)
      return false;
  }
  return true;
}

void drawMesures(QPainter& painter, QSizeF size, const MesuresPicture& p) {
  // The scales go first because they fill the whole surface with the margin colour, which would
  // cover the screen.
  drawMesuresScales(painter, size, p);
  drawMesuresScreen(painter, size, p);
}

void drawMesuresScales(QPainter& painter, QSizeF size, const MesuresPicture& p) {
  const MesuresAxes ax = mesuresAxes(size, p);
  const QRectF& area = ax.area;
  const ScaleFont& f = scaleFont(p.zoom);
  painter.fillRect(QRectF(QPointF(0, 0), size), margin);
  painter.setFont(f.font);
  const QFontMetricsF m(f.font);
  // Time below each division; each channel's volts at each second line on its side.
  painter.setPen(Qt::black);
  double lastEnd = -1e9;
  for (int n = 0; n <= 8; ++n) {
    const double gx = area.left() + n * area.width() / 8;
    // A division is 100 / 10 = 10 samples, so at 1000 samples a second the labels go by 10 ms.
    const QString label = text(secondsText(n * division / unitsPerSample / p.rate));
    const double w = m.horizontalAdvance(label);
    // The end labels are pushed inwards rather than cut at the edges.
    const double left = std::clamp(gx - w / 2, 0.0, size.width() - w);
    // A label that would touch the one before it is left out, which thins the scale in a narrow
    // window.
    if (left < lastEnd + f.space) continue;
    painter.drawText(QPointF(left, area.bottom() + f.ascent + 2 * p.zoom), label);
    lastEnd = left + w;
  }
  for (int c = 0; c < 2; ++c) {
    const MesuresTrace& t = p.traces[static_cast<std::size_t>(c)];
    if (t.samples.empty()) continue;
    painter.setPen(scaleColour[c]);
    for (int n = 0; n <= 8; n += 2) {
      const double gy = area.top() + n * area.height() / 8;
      // The volts are worked out from the line's height, so they follow the channel's gain and
      // shift as well as its calibration.
      const QString label = text(scaleText(volts(ax.raw(gy, t), t.scale), "V"));
      // A's labels end just before the plot's left edge and B's start just after its right one.
      const double lx = c == 0 ? area.left() - m.horizontalAdvance(label) - 3 * p.zoom : area.right() + 3 * p.zoom;
      painter.drawText(QPointF(lx, std::clamp(gy + f.ascent / 2 - 1, f.ascent, area.bottom() + f.ascent / 2)), label);
    }
  }
}

namespace {
void drawGrid(QPainter& painter, QRectF area, double zoom) {
  const double line = std::max(1.0, std::round(zoom));
  painter.fillRect(area, screen);
  painter.save();
  // Intersecting keeps whatever clip the caller had set, such as that of a partial repaint.
  painter.setClipRect(area, Qt::IntersectClip);
  // As the main screen's: the centre lines dash-dot.
  for (int n = 1; n < 8; ++n) {
    QPen pen(grid);
    pen.setWidthF(line);
    if (n == 4) pen.setStyle(Qt::DashDotLine);
    painter.setPen(pen);
    const double gx = area.left() + n * area.width() / 8, gy = area.top() + n * area.height() / 8;
    painter.drawLine(QPointF(gx, area.top()), QPointF(gx, area.bottom()));
    painter.drawLine(QPointF(area.left(), gy), QPointF(area.right(), gy));
  }
  painter.restore();
}
}  // namespace

// Only the plot's area is kept, in device pixels: 600 by 400 at a ratio of 2 makes an image of
// 1200 by 800 that still paints as 600 by 400.
QImage mesuresGrid(QSizeF size, const MesuresPicture& p, qreal ratio) {
  const QRectF area = mesuresArea(size, p);
  QImage image((area.size() * ratio).toSize(), QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  QPainter painter(&image);
  // drawGrid works in the whole picture's coordinates, so the area's corner is moved to the
  // image's origin.
  painter.translate(-area.topLeft());
  drawGrid(painter, area, p.zoom);
  return image;
}

// A background has to come from mesuresGrid with the same size, zoom and number of readouts: it is
// placed at the area's corner without being fitted. Without one, the grid is drawn in place.
void drawMesuresScreen(QPainter& painter, QSizeF size, const MesuresPicture& p, const QImage* background) {
  const MesuresAxes ax = mesuresAxes(size, p);
  const QRectF& area = ax.area;
  const ScaleFont& f = scaleFont(p.zoom);
  painter.setFont(f.font);
  const double line = std::max(1.0, std::round(p.zoom));
  if (background)
    painter.drawImage(area.topLeft(), *background);
  else
    drawGrid(painter, area, p.zoom);

  // B under A, as on the main screen; only what lies in the plot.
  painter.save();
  painter.setClipRect(area, Qt::IntersectClip);
  for (int c = 1; c >= 0; --c) {
    const MesuresTrace& t = p.traces[static_cast<std::size_t>(c)];
    if (t.samples.size() < 2) continue;
    QPen pen(traceColour[c]);
    pen.setWidthF(line);
    painter.setPen(pen);
    // Points are held within 10000 of the plot's edges: a high gain could otherwise give enormous
    // coordinates, and what lies outside is clipped anyway.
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
    // 0 and 1 are T1 and T2, 2 and 3 are V1 and V2; focused uses the same numbers.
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
        // T2's name stands one line lower, so that the two stay readable when the cursors are
        // close.
        painter.drawText(QPointF(cx + 2 * p.zoom, area.top() + f.ascent + (k == 1 ? f.height : 0)), name);
      } else {
        // The level is a raw value placed like a sample of its channel, so the line moves with
        // that channel's gain and shift.
        const double cy = ax.y(cur.level[static_cast<std::size_t>(k - 2)], p.traces[static_cast<std::size_t>(cur.levelChannel)]);
        painter.drawLine(QPointF(area.left(), cy), QPointF(area.right(), cy));
        // V2's name is set to the right of where V1's stands, for levels close together.
        painter.drawText(QPointF(area.left() + 2 * p.zoom + (k == 3 ? f.cursorName : 0), cy - 2 * p.zoom), name);
      }
    }
  }
  painter.restore();

  // The readouts, under the time scale.
  if (p.readouts.empty()) return;
  const QRectF under = mesuresReadouts(size, p);
  // Cleared here as well as with the scales, because the screen can be redrawn by itself and new
  // text would land on the old.
  painter.fillRect(under, margin);
  painter.setPen(Qt::black);
  double ry = under.top();
  for (const std::string& r : p.readouts) {
    painter.drawText(QPointF(4 * p.zoom, ry + f.ascent), text(r));
    ry += f.height;
  }
}
