// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/line_repaint.h"

#include <algorithm>
#include <new>

namespace {
// Chooses between three ways to clear the last picture: put steady_'s pixels back where later
// lines ran, paint the old lines in the background, or fill the surface. The new lines are then
// drawn, less those still standing. Two pictures in a row on held pixels give it steady_, which
// later calls build on.
bool beginsWith(const std::vector<PictureLine>& lines, const std::vector<PictureLine>& first) {
  return first.size() <= lines.size() && std::equal(first.begin(), first.end(), lines.begin());
}
}  // namespace

bool LineRepaint::keepsSteady(const Scaling& scaling, const std::vector<PictureLine>& lines) const {
  return !steady_.empty() && steadyScaling_ == scaling && beginsWith(lines, steady_) && beginsWith(shown_, steady_);
}

PixelBox LineRepaint::boxBeyondSteady(const Scaling& scaling, const std::vector<PictureLine>& lines) const {
  PixelBox box;
  for (std::size_t i = steady_.size(); i < lines.size(); ++i)
    box.unite(lineBox(scaling.pixels.width, scaling.pixels.height, lines[i], scaling.scaleWidth, scaling.scaleHeight, scaling.pixels.pen));
  return box;
}

PixelBox LineRepaint::shownBeyondSteady(const Scaling& scaling) const {
  return shownBoxScaling_ == scaling ? shownBox_ : boxBeyondSteady(scaling, shown_);
}

std::optional<PixelBox> LineRepaint::damage(const Scaling& scaling, const std::vector<PictureLine>& lines) const {
  return damageOf(scaling, lines, nullptr);
}

std::optional<PixelBox> LineRepaint::damageOf(const Scaling& scaling, const std::vector<PictureLine>& lines,
                                              std::optional<PixelBox>* linesBox) const {
  if (!keepsSteady(scaling, lines)) return std::nullopt;
  if (lines == shown_) return PixelBox{};  // painted over with themselves
  const PixelBox mine = boxBeyondSteady(scaling, lines);
  if (linesBox) *linesBox = mine;
  PixelBox box = shownBeyondSteady(scaling);
  box.unite(mine);
  return box;
}

std::optional<PixelBox> LineRepaint::paint(const PixelSurface& target, const Scaling& scaling, Rgb back,
                                           const std::vector<PictureLine>& lines, bool holdsLast) {
  const double sw = scaling.scaleWidth, sh = scaling.scaleHeight;
  const int pen = scaling.pixels.pen;
  // Known exactly when the steady lines stay.
  std::optional<PixelBox> linesBox;  // lines beyond the steady ones, when worked out
  const std::optional<PixelBox> changed = holdsLast ? damageOf(scaling, lines, &linesBox) : std::nullopt;
  std::size_t from = 0;
  if (changed) {
    from = steady_.size();
    for (std::size_t i = from; i < shown_.size(); ++i)
      restore(target, steadyPixels_.data(), scaling.pixels.width, shown_[i], sw, sh, pen);
  } else if (holdsLast) {
    for (PictureLine l : shown_) {
      l.colour = back;
      l.style = LineStyle::solid;
      rasterise(target, l, sw, sh, pen);
    }
  } else {
    const uint32_t b = rgb32Of(back);
    for (int y = 0; y < target.height; ++y)
      std::fill(target.bits + y * target.stride, target.bits + y * target.stride + target.width, b);
  }
  for (std::size_t i = from; i < lines.size(); ++i) rasterise(target, lines[i], sw, sh, pen);
  if (from == 0 && holdsLast) {
    // What this picture and the last have in common at their start is likely to stay.
    const auto [mine, theirs] = std::mismatch(lines.begin(), lines.end(), shown_.begin(), shown_.end());
    steady_.assign(lines.begin(), mine);
    steadyScaling_ = scaling;
    if (!steady_.empty()) {
      try {
        const std::size_t pixels =
            static_cast<std::size_t>(scaling.pixels.width) * static_cast<std::size_t>(scaling.pixels.height);
        // Of the surface's size exactly: kept at the largest size it ever had, a window
        // made larger and then smaller again would hold on to those pixels.
        if (steadyPixels_.size() != pixels) std::vector<uint32_t>(pixels).swap(steadyPixels_);
        LinePicture alone{sw, sh, back, steady_};
        rasterise({steadyPixels_.data(), scaling.pixels.width, scaling.pixels.width, scaling.pixels.height}, alone, pen);
      } catch (const std::bad_alloc&) {
        steady_.clear();  // no memory for their picture: the next repaint clears the lines instead
      }
    }
  }
  if (!linesBox || from == 0) linesBox = boxBeyondSteady(scaling, lines);  // steady_ may be new
  shownBox_ = *linesBox;
  shownBoxScaling_ = scaling;
  shown_.assign(lines.begin(), lines.end());
  return changed;
}
