// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SCPI's errors: a negative code of the standard's list with its text, and what this
// instrument adds after a ";" (-222,"Data out of range;0.0002 to 0.1 s"). Each client
// has a queue of them, read one at a time with SYSTem:ERRor?.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace scpi {

struct Error {
  int code = 0;        // 0: none
  std::string detail;  // what went wrong in this case; may be empty
  explicit operator bool() const { return code != 0; }
};

// The standard's text for a code ("Undefined header"); empty for a code it lacks.
std::string_view errorText(int code);

// -113,"Undefined header;detail": as SYSTem:ERRor? answers it.
std::string errorEntry(const Error& e);

// First in, first out. When full, the newest entry becomes -350,"Queue overflow" and
// later errors are lost until there is room again, as the standard has it.
class ErrorQueue {
 public:
  static constexpr std::size_t capacity = 32;
  void push(Error e);
  // The oldest error as an entry, 0,"No error" when there is none.
  std::string pop();
  void clear() { errors_.clear(); }
  std::size_t size() const { return errors_.size(); }

 private:
  std::deque<Error> errors_;
};

}  // namespace scpi
