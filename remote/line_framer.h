// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A client's bytes cut into lines ending in LF (a CR before it dropped), each at most
// `longest` bytes before its LF. The rest of a longer line is dropped up to its LF and
// said once, so a client sending megabytes without a line end costs no memory.
#include <cstddef>
#include <string>
#include <string_view>

namespace scpi {

class LineFramer {
 public:
  explicit LineFramer(std::size_t longest) : longest_(longest) {}

  enum class Got {
    more,     // every byte given was taken; no line is complete yet
    line,     // line() holds a complete line
    overrun,  // a line has just run past the bound; its rest will be dropped
  };
  // Takes bytes up to what it has to say; used: how many of them it took.
  Got take(std::string_view bytes, std::size_t& used);
  // After Got::line, until the next take().
  const std::string& line() const { return line_; }

 private:
  std::size_t longest_;
  std::string line_;
  bool complete_ = false;
  bool dropping_ = false;
};

}  // namespace scpi
