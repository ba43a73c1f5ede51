// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/line_framer.h"

namespace scpi {

// The caller passes what lies after used again until it gets Got::more. "ab\r\ncd" gives the line
// "ab" with used at 4; the next call keeps "cd" in line_ for the bytes to come.
LineFramer::Got LineFramer::take(std::string_view bytes, std::size_t& used) {
  if (complete_) {
    line_.clear();
    complete_ = false;
  }
  used = 0;
  while (used < bytes.size()) {
    const std::string_view rest = bytes.substr(used);
    const std::size_t lf = rest.find('\n');
    const std::size_t upTo = lf == std::string_view::npos ? rest.size() : lf;
    if (dropping_) {
      used += lf == std::string_view::npos ? upTo : upTo + 1;
      if (lf != std::string_view::npos) dropping_ = false;
      continue;
    }
    // A CR counts towards the bound: with longest_ at 4, "abcd\r\n" is an overrun.
    if (line_.size() + upTo > longest_) {
      // What fits is not kept either: a line is run whole or not at all.
      line_.clear();
      dropping_ = true;
      used += lf == std::string_view::npos ? upTo : upTo + 1;
      if (lf != std::string_view::npos) dropping_ = false;
      return Got::overrun;
    }
    line_.append(rest.substr(0, upTo));
    used += upTo;
    if (lf == std::string_view::npos) break;
    ++used;
    // Taken off line_ rather than the new bytes, since the CR may have come in an earlier call.
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    complete_ = true;
    return Got::line;
  }
  return Got::more;
}

}  // namespace scpi
