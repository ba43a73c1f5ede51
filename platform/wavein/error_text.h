// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/wavein/wave_types.h"

// The sound system's own explanation of each error code, as last reported; written by
// device threads, read by the GUI thread. Keeping one allocates nothing, so a thread
// that ran out of memory can still say why it stopped.
class ErrorReasons {
 public:
  ErrorReasons();
  // A reason longer than the error text could show is cut between characters.
  void set(MMRESULT code, std::string_view reason) noexcept;
  std::string get(MMRESULT code) const;

 private:
  mutable std::mutex m_;
  std::array<std::string, 64> reasons_;
};

// What the program gives waveInGetErrorText: 120 bytes with the terminating NUL.
inline constexpr std::size_t errorTextSize = 120;

bool errorTextKnown(MMRESULT code);
// The code's text, followed by the sound system's reason when there is one.
std::string fullErrorText(MMRESULT code, const std::string& reason);
// The bytes a reason of code can have and still be shown whole after the code's text.
std::size_t reasonRoom(MMRESULT code);
// The code's text alone, allocating nothing; an unknown code gets the text of
// MMSYSERR_BADERRNUM.
void copyBaseErrorText(MMRESULT code, char* out, std::size_t size) noexcept;
// Copies text into a buffer of size bytes, NUL-terminated, never cutting a UTF-8
// character; a text too long ends with an ellipsis.
void copyTruncated(std::string_view text, char* out, std::size_t size);
