// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/drawn_points.h"

#include "scope/shown_window.h"

// Finds where each channel's drawn window starts by measuring the picture again, then hands out
// that stretch as a span into the picture's raw samples. Nothing is copied, so those samples must
// outlive the span.
std::span<const int16_t> DrawnPoints::samples(const ScreenPicture& pass, int channel) const {
  const bool drawn = channel == 0 ? a : b;
  if (!drawn || points == 0) return {};
  const int16_t* raw = channel == 0 ? pass.rawA : pass.rawB;
  return {raw + (channel == 0 ? startA : startB), static_cast<std::size_t>(points)};
}

DrawnPoints drawnPoints(const ScreenPicture& pass) {
  DrawnPoints s;
  // Points stays 0 here, which makes samples() return an empty span for either channel.
  if (pass.passes == 0) return s;
  ChannelSettings a, b;
  measureShown(pass, a, b);
  s.a = pass.xy || pass.on.a;
  s.b = pass.xy || pass.on.b;
  s.startA = a.triggerPos;
  s.startB = b.triggerPos;
  s.points = pass.xy ? shownPoints - 1 : shownPoints;
  return s;
}
