// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <optional>

#include "platform/widgets/picture_lines.h"
#include "platform/widgets/rgb.h"

// Pen mode of plain copy: the pen colour replaces the pixel.
inline constexpr int penModeCopy = 13;

// What the oscilloscope drawing needs of a drawing surface, in the surface's logical
// units. Coordinates may lie far outside the surface; lines are clipped at its edges.
struct Canvas {
  virtual ~Canvas() = default;
  virtual void clear() = 0;
  virtual void setPenMode(int mode) = 0;
  virtual void setLineStyle(LineStyle style) = 0;
  // No colour: the surface's default pen colour.
  virtual void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, std::optional<Rgb> colour) = 0;
};
