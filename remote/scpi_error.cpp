// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/scpi_error.h"

#include "remote/scpi_reply.h"

namespace scpi {

namespace {
// Maps error codes to their texts through a small table, builds the reply entry from code, text
// and detail, and holds pending errors in a bounded queue. The text is put together only when an
// error is popped, so the queue stores bare codes and details.
struct Known {
  int code;
  std::string_view text;
};
constexpr Known known[] = {
    {0, "No error"},
    {-100, "Command error"},
    {-101, "Invalid character"},
    {-102, "Syntax error"},
    {-103, "Invalid separator"},
    {-104, "Data type error"},
    {-108, "Parameter not allowed"},
    {-109, "Missing parameter"},
    {-111, "Header separator error"},
    {-112, "Program mnemonic too long"},
    {-113, "Undefined header"},
    {-114, "Header suffix out of range"},
    {-120, "Numeric data error"},
    {-121, "Invalid character in number"},
    {-123, "Exponent too large"},
    {-138, "Suffix not allowed"},
    {-141, "Invalid character data"},
    {-144, "Character data too long"},
    {-151, "Invalid string data"},
    {-200, "Execution error"},
    {-221, "Settings conflict"},
    {-222, "Data out of range"},
    {-223, "Too much data"},
    {-224, "Illegal parameter value"},
    {-230, "Data corrupt or stale"},
    {-241, "Hardware missing"},
    {-250, "Mass storage error"},
    {-257, "File name error"},
    {-310, "System error"},
    {-350, "Queue overflow"},
    {-363, "Input buffer overrun"},
};
}  // namespace

std::string_view errorText(int code) {
  for (const Known& k : known)
    if (k.code == code) return k.text;
  return {};
}

// A code the table lacks still gives a well-formed entry: its number, then a quoted text that is
// empty or starts with the semicolon.
std::string errorEntry(const Error& e) {
  std::string text(errorText(e.code));
  if (!e.detail.empty()) text += ";" + e.detail;
  return std::to_string(e.code) + "," + quoted(text);
}

void ErrorQueue::push(Error e) {
  if (errors_.size() < capacity) {
    errors_.push_back(std::move(e));
  } else if (errors_.back().code != -350) {
    // The 32nd error is stored as it is; the 33rd overwrites it with -350, and further ones find
    // -350 at the back and are dropped.
    errors_.back() = {-350, {}};
  }
}

std::string ErrorQueue::pop() {
  if (errors_.empty()) return errorEntry({});
  std::string entry = errorEntry(errors_.front());
  errors_.pop_front();
  return entry;
}

}  // namespace scpi
