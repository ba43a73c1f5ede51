// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How replies are written: strings in double quotes (a quote inside doubled), numbers
// in the shortest decimal form that reads back as the same value, and binary data as
// IEEE 488.2 definite-length blocks.
#include <string>
#include <string_view>

namespace scpi {

std::string quoted(std::string_view text);
// "0.0002", "10000", "-1.5", "1e+40": what a float() or atof() reads back exactly.
std::string number(double value);
// A setting held in single precision, in its own shortest form: 0.0002f is "0.0002".
std::string number(float value);
// #<digits of the length><length><bytes>: "#15hello".
std::string definiteBlock(std::string_view bytes);

}  // namespace scpi
