// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Mesures window's picture: the picture of the main screen at the window's size,
// the screen's cyan with its white grid of 8 by 8 divisions, each channel's trace in its
// colour at its gain and vertical shift, the time in seconds below, each channel's volts
// on its side (A left, B right), the cursors over them and their readouts under it. The
// window paints it, and the same drawing makes the saved PNG and SVG.
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <string>
#include <vector>

#include "scope/volts.h"

struct MesuresTrace {
  std::vector<int16_t> samples;  // the points drawn; empty: not drawn
  VoltScale scale;
  double gain = 1;    // as the main screen draws it: 1 is "100 %"
  double shiftY = 0;  // drawing units of the main screen, 100 a division, up
};

// Two time cursors at sample positions, two level cursors in raw units of one channel.
struct MesuresCursors {
  bool shown = false;
  std::array<int, 2> time{};
  std::array<double, 2> level{};
  int levelChannel = 0;
  int focused = -1;  // 0, 1: the time cursors; 2, 3: the level cursors; -1: none
};

struct MesuresPicture {
  std::array<MesuresTrace, 2> traces;
  double rate = 10000;
  int points = 81;  // positions across the screen (samples 0 to points - 1)
  MesuresCursors cursors;
  std::vector<std::string> readouts;  // lines under the plot
  double zoom = 1;
};

// Where the plot itself lies in a picture of that size, inside its scales and readouts;
// where the readouts lie, under the time scale.
QRectF mesuresArea(QSizeF size, const MesuresPicture& p);
QRectF mesuresReadouts(QSizeF size, const MesuresPicture& p);

// Between the plot's pixels and the picture's positions and raw values.
struct MesuresAxes {
  QRectF area;
  double x(double position) const;
  double position(double xx) const;
  // A channel's raw value at y, and back, at its gain and shift.
  double y(double raw, const MesuresTrace& t) const;
  double raw(double yy, const MesuresTrace& t) const;
};
MesuresAxes mesuresAxes(QSizeF size, const MesuresPicture& p);

// The scales around the plot, which change only with the axes, then the plot and the
// readouts, which change at each picture: drawMesures draws both.
void drawMesuresScales(QPainter& painter, QSizeF size, const MesuresPicture& p);
// background: the plot's area with its grid drawn before (mesuresGrid), or null to draw it.
void drawMesuresScreen(QPainter& painter, QSizeF size, const MesuresPicture& p, const QImage* background = nullptr);
// The plot's area with its grid alone, at a pixel ratio, to be copied under each picture.
QImage mesuresGrid(QSizeF size, const MesuresPicture& p, qreal ratio);
void drawMesures(QPainter& painter, QSizeF size, const MesuresPicture& p);
// The band of the plot its traces reach, with their pen, across the plot: what a new
// picture on the same scales and cursors paints again of the one before, with its own.
QRect mesuresTracesRect(QSizeF size, const MesuresPicture& p);
// Whether two pictures have the same scales and lay out the same.
bool sameScales(const MesuresPicture& a, const MesuresPicture& b);

// "1.250 ms": a time of the axis or a cursor.
std::string secondsText(double seconds);
