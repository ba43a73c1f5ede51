// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string_view>

// Something whose caption can be rewritten; lets plain code set label texts without Qt.
struct CaptionSink {
  virtual ~CaptionSink() = default;
  virtual void setCaption(std::string_view text) = 0;
};
