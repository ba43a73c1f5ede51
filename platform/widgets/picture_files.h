// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A picture's lines as the bytes of a file: PNG (the same pixels as the window's) and
// SVG (the same lines as vectors, at the same size). Any window's picture: the main
// screen's, a spectrum's.
#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <functional>
#include <string>
#include <string_view>

#include "platform/widgets/picture_lines.h"

class DrawingArea;

// The picture's pixels, drawn by the window's own rasteriser.
QImage pictureImage(const LinePicture& p, const PixelLook& look);
std::string pngBytes(const QImage& image);
// Lines in the pixel units of look (so the file opens at the window's size and each
// line keeps its place and width), each cut at the picture's edges.
std::string svgBytes(const LinePicture& p, const PixelLook& look, std::string_view title);

// A picture a painter draws at a size in logical pixels, as a file: PNG of its pixels at a
// pixel ratio, or SVG of its lines (any window's own drawing: the spectrum's, the
// measurements').
using PaintPicture = std::function<void(QPainter&)>;
std::string paintedPng(QSizeF size, qreal ratio, const PaintPicture& paint);
std::string paintedSvg(QSizeF size, std::string_view title, const PaintPicture& paint);

// A drawing area's picture as last drawn: from its lines, or from its pixels when only
// they are left (no SVG then: empty).
QImage shownImage(DrawingArea& area);
std::string shownSvg(DrawingArea& area, std::string_view title);
