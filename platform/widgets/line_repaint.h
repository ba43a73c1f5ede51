// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Brings pixels that show one picture's lines to the next picture's, touching as few
// of them as it can: the last picture's lines are painted over in the background (a
// fraction of the pixels a fill would take), and the lines every picture has begun
// with lately (the graticule) are not touched at all: where the others crossed them,
// their pixels are put back from a picture of those lines alone. No Qt here.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/widgets/line_raster.h"

class LineRepaint {
 public:
  // How the lines fall on a surface's pixels: its size and pen in pixels, and the
  // logical units its width and height span.
  struct Scaling {
    PixelLook pixels;
    double scaleWidth = 1, scaleHeight = 1;
    friend bool operator==(const Scaling&, const Scaling&) = default;
  };

  // Draws lines on target. holdsLast: target still holds, untouched, what the last call
  // drew on it, at the same scaling; otherwise it is cleared to back first. Returns the
  // pixels it may have changed; nothing: all of them.
  std::optional<PixelBox> paint(const PixelSurface& target, const Scaling& scaling, Rgb back,
                                const std::vector<PictureLine>& lines, bool holdsLast);
  // What paint would change to bring the last call's pixels to lines at scaling, the same
  // pixels besides: the extent of the lines either picture has beyond the steady ones.
  // Nothing: it may change any pixel.
  std::optional<PixelBox> damage(const Scaling& scaling, const std::vector<PictureLine>& lines) const;

 private:
  bool keepsSteady(const Scaling& scaling, const std::vector<PictureLine>& lines) const;
  // damage(), which also gives the extent of lines beyond the steady ones where it
  // worked that out: the next picture's damage needs it.
  std::optional<PixelBox> damageOf(const Scaling& scaling, const std::vector<PictureLine>& lines,
                                   std::optional<PixelBox>* linesBox) const;
  // The extent of lines beyond the steady ones.
  PixelBox boxBeyondSteady(const Scaling& scaling, const std::vector<PictureLine>& lines) const;
  // That of the last call's lines, at the scaling of shownBoxScaling_: every picture's damage
  // needs it, and it would be walked again each time.
  PixelBox shownBeyondSteady(const Scaling& scaling) const;

  std::vector<PictureLine> shown_;   // the last call's lines
  std::vector<PictureLine> steady_;  // those the last pictures began with
  Scaling steadyScaling_{};
  std::vector<uint32_t> steadyPixels_;  // steady_ alone over the background
  PixelBox shownBox_{};
  std::optional<Scaling> shownBoxScaling_;
};
