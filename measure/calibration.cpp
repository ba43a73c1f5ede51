// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure/calibration.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Turns calibration text into a book of inputs and back, and turns a channel's calibration into
// the scale its volts are read with. Parsing goes line by line: the heading must come first, an
// input line then selects the entry that the A and B lines after it fill, and one bad line
// discards the whole book. The same acceptance checks bound values read from text and full scales
// computed from a measurement.
constexpr std::string_view header = "trazan-calibration";
constexpr std::string_view version = "1";

// A carriage return is dropped only at the end, so lines ending in CR LF read like those ending in
// LF.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The words are views into the caller's text and are valid only as long as it is.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> w;
  while (!(s = trimmed(s)).empty()) {
    const std::size_t end = s.find_first_of(" \t");
    w.push_back(s.substr(0, end));
    s = end == std::string_view::npos ? std::string_view{} : s.substr(end);
  }
  return w;
}

// A plain decimal number, the whole word: no sign but minus, no hex, no inf or nan.
std::optional<double> number(std::string_view w) {
  // The character filter keeps out "inf" and "nan", which from_chars would accept. A leading plus
  // passes it but is then refused by from_chars, while "1e+3" reads as 1000.
  if (w.empty() || w.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v, std::chars_format::general);
  // Stopping short of the word's end is a refusal too, so "1.5-2" is not taken as 1.5.
  if (ec != std::errc() || end != w.data() + w.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// to_chars without a precision gives the fewest digits that read back to the same double, whatever
// the locale, so saving and loading loses nothing.
std::string shortest(double v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// Six significant digits are for display only; the file's values go through shortest.
std::string readable(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace

bool fullScaleAccepted(double volts) { return std::isfinite(volts) && volts >= smallestFullScale && volts <= largestFullScale; }
bool probeAccepted(double ratio) { return std::isfinite(ratio) && ratio >= smallestProbe && ratio <= largestProbe; }

bool inputNameAccepted(std::string_view name) {
  // Outer blanks are refused because the parser trims the name, which would then come back as a
  // different key. The length counts bytes, not characters.
  if (name.empty() || name.size() > longestInputName || trimmed(name) != name) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

VoltScale calibratedScale(float voltsPerDiv, const ChannelCalibration& c) {
  if (!c.calibrated()) return nominalScale(voltsPerDiv);
  // A full scale of 1.632 V behind a probe of 10 gives 16.32 V; with only the probe set, the
  // nominal full scale is multiplied instead.
  return {(c.fullScale ? *c.fullScale : nominalScale(voltsPerDiv).fullScale) * c.probe};
}

std::optional<double> fullScaleFor(double raw, double typed, double probe) {
  if (!std::isfinite(raw) || raw <= 0 || !std::isfinite(typed) || typed <= 0 || !probeAccepted(probe))
    return std::nullopt;
  // Typing 5 V through a probe of 10 means 0.5 V at the card; if raw is half of fullScaleRaw, the
  // full scale is 1 V.
  const double fullScale = typed / probe / raw * fullScaleRaw;
  return fullScaleAccepted(fullScale) ? std::optional(fullScale) : std::nullopt;
}

CalibrationRead parseCalibration(std::string_view text) {
  CalibrationRead r;
  const auto fail = [&r](int line, std::string why) {
    r.book.clear();
    r.error = std::move(why);
    r.line = line;
    return r;
  };
  if (text.size() > largestCalibrationFile) return fail(0, "larger than " + std::to_string(largestCalibrationFile) + " bytes");
  if (text.find('\0') != std::string_view::npos) return fail(0, "not a text file");
  bool headed = false;
  InputCalibration* input = nullptr;
  std::array<bool, 2> seen{};
  int line = 0;
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a newline ends at the text's end; at then passes the size and the loop
    // stops.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view l = trimmed(text.substr(at, end - at));
    at = end + 1;
    ++line;
    if (l.empty() || l.front() == '#') continue;
    const std::vector<std::string_view> w = words(l);
    if (!headed) {
      if (w[0] != header) return fail(line, "not a calibration file (it does not begin with \"trazan-calibration 1\")");
      if (w.size() != 2 || w[1] != version)
        return fail(line, "version " + std::string(w.size() > 1 ? w[1] : "?") + " of the file, which this program does not read (it reads version 1)");
      headed = true;
      continue;
    }
    if (w[0] == "input") {
      // The name is the rest of the line rather than the second word, so spaces inside it are
      // kept.
      const std::string_view name = trimmed(l.substr(w[0].size()));
      if (!inputNameAccepted(name)) return fail(line, "an input name must be 1 to 1024 characters, none a control");
      if (r.book.contains(name)) return fail(line, "input \"" + std::string(name) + "\" comes twice");
      // Map entries do not move when others are inserted, so this pointer holds until the next
      // input line replaces it.
      input = &r.book[std::string(name)];
      seen = {};
      continue;
    }
    if (w[0] == "A" || w[0] == "B") {
      const std::size_t c = w[0] == "A" ? 0 : 1;
      if (!input) return fail(line, "channel " + std::string(w[0]) + " before any input line");
      if (seen[c]) return fail(line, "channel " + std::string(w[0]) + " comes twice for this input");
      seen[c] = true;
      // A letter plus whole pairs makes an odd count: "A probe 10" has 3 words, while "A probe"
      // and "A full-scale 2 probe" are refused.
      if (w.size() < 3 || w.size() % 2 == 0) return fail(line, "expected \"" + std::string(w[0]) + " full-scale VOLTS probe RATIO\"");
      ChannelCalibration& cal = input->channel[c];
      bool fullScaleSeen = false, probeSeen = false;
      for (std::size_t k = 1; k + 1 < w.size(); k += 2) {
        const std::optional<double> v = number(w[k + 1]);
        if (w[k] == "full-scale" && !fullScaleSeen) {
          if (!v || !fullScaleAccepted(*v))
            return fail(line, "full-scale \"" + std::string(w[k + 1]) + "\" is not a number of volts from 1e-06 to 10000");
          cal.fullScale = *v;
          fullScaleSeen = true;
        } else if (w[k] == "probe" && !probeSeen) {
          if (!v || !probeAccepted(*v))
            return fail(line, "probe \"" + std::string(w[k + 1]) + "\" is not a ratio from 0.001 to 10000");
          cal.probe = *v;
          probeSeen = true;
        } else {
          return fail(line, "\"" + std::string(w[k]) + "\" is not full-scale or probe, or comes twice");
        }
      }
      continue;
    }
    return fail(line, "\"" + std::string(w[0]) + "\" is not input, A or B");
  }
  if (!headed) return fail(line, "empty: no \"trazan-calibration 1\" line");
  return r;
}

std::string calibrationText(const CalibrationBook& book) {
  std::string s =
      "# Trazan: each input's calibration, per channel: the full scale of the card's input in\n"
      "# volts, and the ratio of the probe before it. Written by the program (the README says\n"
      "# how, under \"Calibration\").\n";
  s += std::string(header) + " " + std::string(version) + "\n";
  for (const auto& [name, input] : book) {
    // An input with nothing calibrated is left out, so reading the text back does not restore its
    // empty entry.
    if (!input.calibrated()) continue;
    s += "input " + name + "\n";
    for (std::size_t c = 0; c < 2; ++c) {
      const ChannelCalibration& cal = input.channel[c];
      if (!cal.calibrated()) continue;
      s += c == 0 ? "A" : "B";
      if (cal.fullScale) s += " full-scale " + shortest(*cal.fullScale);
      // A probe of 1 is what the reader assumes when none is given. The check above guarantees at
      // least one pair after the letter, as the reader requires.
      if (cal.probe != 1) s += " probe " + shortest(cal.probe);
      s += "\n";
    }
  }
  return s;
}

std::string calibrationWords(const ChannelCalibration& c) {
  if (!c.calibrated()) return "nominale";
  std::string s = c.fullScale ? "pleine échelle " + readable(*c.fullScale) + " V" : "pleine échelle nominale";
  if (c.probe != 1) s += ", sonde ×" + readable(c.probe);
  return s;
}
