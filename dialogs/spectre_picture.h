// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrum's picture: the screen's cyan with a white grid, the level scale on the
// left and the frequencies below, each channel's spectrum (A red, B blue) and its held
// peaks (darker). The window paints it, and the same drawing makes the saved PNG and SVG.
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <array>
#include <vector>

#include "spectrum/spectrum_axes.h"
#include "spectrum/spectrum_worker.h"

struct SpectrePicture {
  const SpectrumFrame* frame = nullptr;  // none yet: the grid alone, at the rate given
  double rate = 10000;                   // when there is no frame
  int size = 16384;
  FrequencyScale scale = FrequencyScale::linear;
  LevelUnit unit = LevelUnit::dBFS;
  std::array<double, 2> fullScale{8, 8};  // each channel's volts at full scale, for dBV
  double zoom = 1;  // text and lines grow with the window's zoom
};

// Where the spectrum itself lies in a picture of that size, inside the scales' margins.
QRectF spectrumArea(QSizeF size, double zoom);
FrequencyAxis pictureFrequencyAxis(const SpectrePicture& p, QSizeF size);
LevelAxis pictureLevelAxis(const SpectrePicture& p, QSizeF size);

// Draws the grid and scales (the part that changes only with the axes).
void drawSpectreGrid(QPainter& painter, QSizeF size, const SpectrePicture& p);

// The traces, one point per pixel column at most (a column's highest bin), kept between
// pictures so that drawing one allocates nothing: drawn as lines (for any painter, the
// SVG's included), or written straight into an image's pixels, which is what the window
// does at each new spectrum.
class SpectreTraces {
 public:
  void draw(QPainter& painter, QSizeF size, const SpectrePicture& p);
  // area: the pixels of the spectrum's area (RGB32), size the whole picture's in logical
  // pixels.
  void rasterise(QImage& area, QSizeF size, const SpectrePicture& p);

 private:
  // Each column's y for one trace, NaN where there is none.
  void columns(const std::vector<float>& power, int bins, const FrequencyAxis& fx, const LevelAxis& ly, double offset);
  std::vector<int> binColumn_;  // each bin's column, for the axis it was made for
  FrequencyAxis madeFor_{};
  int madeForBins_ = 0;
  std::vector<float> highest_, ys_;
};

// The whole picture, grid and traces.
void drawSpectre(QPainter& painter, QSizeF size, const SpectrePicture& p);
