// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which samples of a picture the screen showed: each channel drawn and where its window
// starts, found again by the picture's own measurement on copies of its settings.
#include <span>

#include "app/screen_picture.h"

struct DrawnPoints {
  bool a = false, b = false;  // drawn: switched on, or both in XY
  int startA = 0, startB = 0;
  int points = 0;  // 81 of a time trace, 80 of the XY figure; 0 before anything was drawn

  // The channel's points drawn (channel 0: A); empty when it was not drawn.
  std::span<const int16_t> samples(const ScreenPicture& pass, int channel) const;
};

DrawnPoints drawnPoints(const ScreenPicture& pass);
