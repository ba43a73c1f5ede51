// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/line_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool clipSegment(double& x1, double& y1, double& x2, double& y2, double loX, double loY, double hiX, double hiY) {
  double t0 = 0, t1 = 1;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - loX, hiX - x1, y1 - loY, hiY - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  const double nx1 = x1 + t0 * dx, ny1 = y1 + t0 * dy;
  x2 = x1 + t1 * dx;
  y2 = y1 + t1 * dy;
  x1 = nx1;
  y1 = ny1;
  return true;
}

namespace {

constexpr int dashDotPeriod = dashDotPattern[0] + dashDotPattern[1] + dashDotPattern[2] + dashDotPattern[3];

bool dashDotOn(int step, int width) {
  const int k = step % (dashDotPeriod * width);
  const int dotFrom = (dashDotPattern[0] + dashDotPattern[1]) * width;
  return k < dashDotPattern[0] * width || (k >= dotFrom && k < dotFrom + dashDotPattern[2] * width);
}

// Writes a line's colour. A cursor walks a line's pixels by steps known beforehand.
struct Paint {
  uint32_t* bits;
  std::ptrdiff_t stride;
  uint32_t pixel;
  void put(int x, int y) const { bits[y * stride + x] = pixel; }
  void run(int y, int from, int to) const { std::fill(bits + y * stride + from, bits + y * stride + to, pixel); }

  struct Cursor {
    uint32_t* p;
  };
  struct Step {
    std::ptrdiff_t d;
  };
  Cursor at(int x, int y) const { return {bits + y * stride + x}; }
  Step step(int dx, int dy) const { return {dy * stride + dx}; }
  static void move(Cursor& c, Step s) { c.p += s.d; }
  void put(const Cursor& c) const { *c.p = pixel; }
};

// Puts back another surface's pixels where a line was.
struct Restore {
  uint32_t* bits;
  std::ptrdiff_t stride;
  const uint32_t* from;
  std::ptrdiff_t fromStride;
  void put(int x, int y) const { bits[y * stride + x] = from[y * fromStride + x]; }
  void run(int y, int a, int b) const { std::copy(from + y * fromStride + a, from + y * fromStride + b, bits + y * stride + a); }

  struct Cursor {
    uint32_t* p;
    const uint32_t* f;
  };
  struct Step {
    std::ptrdiff_t d, df;
  };
  Cursor at(int x, int y) const { return {bits + y * stride + x, from + y * fromStride + x}; }
  Step step(int dx, int dy) const { return {dy * stride + dx, dy * fromStride + dx}; }
  static void move(Cursor& c, Step s) {
    c.p += s.d;
    c.f += s.df;
  }
  void put(const Cursor& c) const { *c.p = *c.f; }
};

// Bresenham from (x, y) when every pixel the pen sets lies inside the surface: a cursor
// instead of a row multiplication and a bounds check for each pixel.
template <class Pixels>
void stepInside(const Pixels& out, int x, int y, int steps, int minor, int stepX, int stepY, bool flat, int w,
                int across, bool dashed) {
  typename Pixels::Cursor c = out.at(x, y);
  const typename Pixels::Step major = flat ? out.step(stepX, 0) : out.step(0, stepY);
  const typename Pixels::Step side = flat ? out.step(0, stepY) : out.step(stepX, 0);
  const typename Pixels::Step penFirst = flat ? out.step(0, across) : out.step(across, 0);
  const typename Pixels::Step penNext = flat ? out.step(0, 1) : out.step(1, 0);
  int error = steps / 2;
  for (int i = 0; i < steps; ++i) {
    if (!dashed || dashDotOn(i, w)) {
      typename Pixels::Cursor q = c;
      Pixels::move(q, penFirst);
      for (int t = 0; t < w; ++t, Pixels::move(q, penNext)) out.put(q);
    }
    error -= minor;
    Pixels::move(c, major);
    if (error < 0) {
      error += steps;
      Pixels::move(c, side);
    }
  }
}

template <class Pixels>
void walk(int surfaceWidth, int surfaceHeight, const PictureLine& l, double scaleWidth, double scaleHeight, int pen,
          const Pixels& out) {
  const double sx = surfaceWidth / scaleWidth;
  const double sy = surfaceHeight / scaleHeight;
  double ax = l.x1 * sx, ay = l.y1 * sy, bx = l.x2 * sx, by = l.y2 * sy;
  // Clip in floating point first so that coordinates far off the surface never reach
  // the integer arithmetic below.
  const double margin = 4;
  const double loX = -margin, loY = -margin, hiX = surfaceWidth + margin, hiY = surfaceHeight + margin;
  const auto inside = [&](double x, double y) { return x >= loX && x <= hiX && y >= loY && y <= hiY; };
  // Most lines lie inside: their ends stay as they are.
  if (!(inside(ax, ay) && inside(bx, by)) && !clipSegment(ax, ay, bx, by, loX, loY, hiX, hiY)) return;
  // A degenerate scale leaves no point to convert.
  if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return;

  // Aliased, flat caps, whole pixel coordinates: a line covers its first pixel and stops
  // short of its last, so a polyline paints each joint once and a line from the edge
  // starts on the edge's pixel.
  const int px0 = static_cast<int>(std::floor(ax)), py0 = static_cast<int>(std::floor(ay));
  const int px1 = static_cast<int>(std::floor(bx)), py1 = static_cast<int>(std::floor(by));
  const unsigned width = static_cast<unsigned>(surfaceWidth), height = static_cast<unsigned>(surfaceHeight);
  const auto plot = [&](int x, int y) {
    if (static_cast<unsigned>(x) < width && static_cast<unsigned>(y) < height) out.put(x, y);
  };

  // Bresenham along the major axis; a pen w pixels wide covers w pixels across it.
  const int dx = std::abs(px1 - px0), dy = std::abs(py1 - py0);
  const int stepX = px0 < px1 ? 1 : -1, stepY = py0 < py1 ? 1 : -1;
  const bool flat = dx >= dy;
  const int steps = flat ? dx : dy, minor = flat ? dy : dx;
  const int w = pen, across = -(w / 2);
  const bool dashed = l.style == LineStyle::dashDot;
  // Lines along an axis (the graticule, flat stretches of a trace) as runs of pixels:
  // the same pixels as the steps below would set.
  if (minor == 0 && steps > 0) {
    const auto run = [&](int row, int from, int to) {  // [from, to) of one row, clipped
      if (static_cast<unsigned>(row) >= height) return;
      from = std::max(from, 0);
      to = std::min(to, static_cast<int>(width));
      if (from < to) out.run(row, from, to);
    };
    for (int i = 0; i < steps;) {
      int end = i + 1;
      if (dashed) {
        if (!dashDotOn(i, w)) {
          ++i;
          continue;
        }
        while (end < steps && dashDotOn(end, w)) ++end;
      } else {
        end = steps;
      }
      if (flat) {
        const int a = stepX > 0 ? px0 + i : px0 - (end - 1), b = stepX > 0 ? px0 + end : px0 - i + 1;
        for (int t = across; t < across + w; ++t) run(py0 + t, a, b);
      } else {
        for (int k = i; k < end; ++k) run(py0 + k * stepY, px0 + across, px0 + across + w);
      }
      i = end;
    }
    return;
  }
  if (std::min(px0, px1) + across >= 0 && std::max(px0, px1) + across + w <= surfaceWidth &&
      std::min(py0, py1) + across >= 0 && std::max(py0, py1) + across + w <= surfaceHeight) {
    stepInside(out, px0, py0, steps, minor, stepX, stepY, flat, w, across, dashed);
    return;
  }
  int x = px0, y = py0, error = steps / 2;
  for (int i = 0; i < steps; ++i) {
    if (!dashed || dashDotOn(i, w)) {
      for (int t = across; t < across + w; ++t) flat ? plot(x, y + t) : plot(x + t, y);
    }
    error -= minor;
    const bool side = error < 0;
    if (side) error += steps;
    if (flat) {
      x += stepX;
      y += side ? stepY : 0;
    } else {
      y += stepY;
      x += side ? stepX : 0;
    }
  }
}

}  // namespace

void rasterise(const PixelSurface& target, const PictureLine& l, double scaleWidth, double scaleHeight, int pen) {
  walk(target.width, target.height, l, scaleWidth, scaleHeight, pen, Paint{target.bits, target.stride, rgb32Of(l.colour)});
}

void restore(const PixelSurface& target, const uint32_t* from, std::ptrdiff_t fromStride, PictureLine l,
             double scaleWidth, double scaleHeight, int pen) {
  l.style = LineStyle::solid;  // covers every pixel the line may have set
  walk(target.width, target.height, l, scaleWidth, scaleHeight, pen, Restore{target.bits, target.stride, from, fromStride});
}

void rasterise(const PixelSurface& target, const LinePicture& p, int pen) {
  const uint32_t back = rgb32Of(p.back);
  for (int y = 0; y < target.height; ++y) std::fill(target.bits + y * target.stride, target.bits + y * target.stride + target.width, back);
  for (const PictureLine& l : p.lines) rasterise(target, l, p.width, p.height, pen);
}

PixelBox lineBox(int width, int height, const PictureLine& l, double scaleWidth, double scaleHeight, int pen) {
  const double sx = width / scaleWidth, sy = height / scaleHeight;
  const double ax = l.x1 * sx, ay = l.y1 * sy, bx = l.x2 * sx, by = l.y2 * sy;
  if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return {};
  // The pen reaches w / 2 pixels to one side of the walked pixel and the rest to the
  // other: a pen's width either way covers it.
  const auto edge = [pen](double v, int limit, int side) {
    const double e = std::floor(v) + side * (pen + 1);
    return static_cast<int>(std::clamp(e, 0.0, static_cast<double>(limit)));
  };
  return {edge(std::min(ax, bx), width, -1), edge(std::min(ay, by), height, -1), edge(std::max(ax, bx), width, 1),
          edge(std::max(ay, by), height, 1)};
}
