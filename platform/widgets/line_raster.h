// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lines into 32-bit pixels (0xAARRGGBB, as Qt's RGB32), aliased, with flat caps, clipped
// at the surface's edges, the pen a whole number of pixels wide. The window's picture
// and a saved picture are drawn by these, so they are the same pixels. No Qt here.
#include <cstddef>
#include <cstdint>

#include "platform/widgets/picture_lines.h"

struct PixelSurface {
  uint32_t* bits;
  std::ptrdiff_t stride;  // pixels from one row to the next
  int width, height;
};

inline uint32_t rgb32Of(Rgb c) {
  return 0xff000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | uint32_t{c.b};
}

// Liang-Barsky: clips a segment to [lo, hi] on both axes; false when nothing is left.
bool clipSegment(double& x1, double& y1, double& x2, double& y2, double loX, double loY, double hiX, double hiY);

// A rectangle of pixels, [left, right) by [top, bottom).
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return left >= right || top >= bottom; }
  void unite(const PixelBox& o) {
    if (o.empty()) return;
    if (empty()) {
      *this = o;
      return;
    }
    left = left < o.left ? left : o.left;
    top = top < o.top ? top : o.top;
    right = right > o.right ? right : o.right;
    bottom = bottom > o.bottom ? bottom : o.bottom;
  }
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// Every pixel of a width x height surface that rasterise or restore may touch for l.
PixelBox lineBox(int width, int height, const PictureLine& l, double scaleWidth, double scaleHeight, int pen);

// A picture's line in its colour; scale is the picture's logical size.
void rasterise(const PixelSurface& target, const PictureLine& l, double scaleWidth, double scaleHeight, int pen);
// Puts back from's pixels wherever the line may have set one (from is as large as target).
void restore(const PixelSurface& target, const uint32_t* from, std::ptrdiff_t fromStride, PictureLine l,
             double scaleWidth, double scaleHeight, int pen);
// The background, then every line.
void rasterise(const PixelSurface& target, const LinePicture& p, int pen);
