// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts from the sound system and the user are UTF-8 and end up in fixed-size fields:
// they are cut between characters, never inside one.
#include <cstddef>
#include <string>
#include <string_view>

// The longest start of text that is at most size bytes and ends between characters.
std::string_view utf8Head(std::string_view text, std::size_t size);

// text when it fits in size bytes; else its head followed by mark, together within size.
std::string utf8Prefix(std::string_view text, std::size_t size, std::string_view mark);

// A field of UTF-8 cut to its size, made fit for a window: a character cut by the end
// of the field is left out, a byte that is not UTF-8 shows as U+FFFD and a control
// character as a space.
std::string utf8Displayable(std::string_view raw);
