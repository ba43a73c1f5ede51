// SPDX-License-Identifier: GPL-3.0-or-later
// The measuring instrument's two readers of outside data: a calibration file's text, and
// pictures of any samples at any rate. A file read is written back and read again to the
// same calibrations, each within what a file holds; a picture's figures are finite and
// within their ranges, whatever the samples. The samples live in heap blocks of exactly
// their length, so any index outside them is caught.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "measure/calibration.h"
#include "measure/measurements.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "measure_fuzz: %s\n", what);
  std::abort();
}

void calibrationFile(const uint8_t* data, std::size_t size) {
  const CalibrationRead r = parseCalibration({reinterpret_cast<const char*>(data), size});
  if (!r.error.empty()) {
    if (!r.book.empty()) fail("a refused file gave calibrations");
    return;
  }
  for (const auto& [name, input] : r.book) {
    if (!inputNameAccepted(name)) fail("an input name the file cannot hold");
    for (const ChannelCalibration& c : input.channel) {
      if (c.fullScale && !fullScaleAccepted(*c.fullScale)) fail("a full scale out of range");
      if (!probeAccepted(c.probe)) fail("a probe ratio out of range");
    }
  }
  const CalibrationRead again = parseCalibration(calibrationText(r.book));
  if (!again.error.empty()) fail("the file written is refused");
  for (const auto& [name, input] : r.book) {
    if (!input.calibrated()) continue;
    const auto it = again.book.find(name);
    if (it == again.book.end() || it->second.channel != input.channel) fail("the file written reads otherwise");
  }
}

void picture(FuzzInput& in) {
  const double rate = 1 + in.u32() % 1000000;
  std::unique_ptr<int16_t[]> owned[2];
  Trace traces[2];
  for (int c = 0; c < 2; ++c) {
    const std::size_t n = in.byte() % 3 == 0 ? 0 : 1 + in.byte() % 250;
    owned[c] = std::make_unique<int16_t[]>(n ? n : 1);
    for (std::size_t k = 0; k < n; ++k) owned[c][k] = in.i16();
    traces[c].samples = {owned[c].get(), n};
    traces[c].scale = {1e-6 + (in.u32() % 100000) / 10.0};
  }
  const MeasureSet s = measureTraces(traces[0], traces[1], rate);
  for (int c = 0; c < 2; ++c)
    for (const MeasureRow& row : measureTable()) {
      const Figure& f = s.of(row.measure, c);
      if (!f.ok()) continue;
      if (!std::isfinite(f.value)) fail("a figure that is not a number");
      if (row.measure == Measure::duty && (f.value < 0 || f.value > 100)) fail("a duty cycle out of 0 to 100");
      if (row.measure == Measure::phase && (f.value <= -180 || f.value > 180)) fail("a phase out of -180 to 180");
      if (row.measure == Measure::frequency && (f.value <= 0 || f.value > rate / 2)) fail("a frequency above half the rate");
      if ((row.measure == Measure::rise || row.measure == Measure::fall || row.measure == Measure::period) && f.value < 0)
        fail("a negative time");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses: odd, the rest is a calibration file; even, a picture.
  if (data[0] & 1) {
    calibrationFile(data + 1, size - 1);
  } else {
    FuzzInput in(data + 1, size - 1);
    picture(in);
  }
  return 0;
}
