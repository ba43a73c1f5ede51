// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A picture as the lines it was drawn with: what a drawing area shows, and what its
// pixels, a file of its pixels and a file of its vectors are all made from. No Qt here.
#include <cstdint>
#include <vector>

#include "platform/widgets/rgb.h"

enum class LineStyle { solid, dashDot };

struct PictureLine {
  int32_t x1, y1, x2, y2;  // in the picture's logical units
  Rgb colour;
  LineStyle style;
  friend bool operator==(const PictureLine&, const PictureLine&) = default;
};

// The lines since the last clear, in the order drawn, over a plain background; clipped
// at the edges of a width × height logical surface.
struct LinePicture {
  double width = 1, height = 1;
  Rgb back{};
  std::vector<PictureLine> lines;
};

// What a picture's pixels depend on besides its lines: the pixel size of the surface
// and the width of the pen in pixels.
struct PixelLook {
  int width = 1, height = 1;
  int pen = 1;
  friend bool operator==(const PixelLook&, const PixelLook&) = default;
};

// The toolkit's dash-dot: dash 4, gap 2, dot 1, gap 2, in pen widths.
inline constexpr int dashDotPattern[4] = {4, 2, 1, 2};
