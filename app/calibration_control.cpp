// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/calibration_control.h"

#include <cstdio>

#include "app/app_state.h"
#include "app/calibration_store.h"
#include "app/measure_control.h"

namespace {

// Reads the input's calibration from its file on first use and turns volts/div settings into
// calibrated scales. The public functions all go through load first, which tries again on each
// call until the input gives its name. It then marks itself done before it touches the file, so a
// missing path or a refused file is not tried again and leaves the current calibration as it was.
void load(Trazan& t) {
  CalibrationState& s = t.calibration;
  if (s.loaded || !t.waveIn) return;
  s.input = t.waveIn->inputName();
  if (s.input.empty()) return;  // not answered yet
  s.loaded = true;
  std::string why;
  const std::optional<std::string> path = calibrationPath(why);
  if (!path) return;
  const CalibrationFile f = readCalibrationFile(*path);
  if (!f.error.empty()) {
    std::fprintf(stderr, "trazan: calibration file %s refused (%s): every channel reads its nominal volts\n",
                 path->c_str(), f.error.c_str());
    return;
  }
  if (const auto it = f.book.find(s.input); it != f.book.end()) s.current = it->second;
}

}  // namespace

const InputCalibration& inputCalibration(Trazan& t) {
  load(t);
  return t.calibration.current;
}

const std::string& calibratedInput(Trazan& t) {
  load(t);
  return t.calibration.input;
}

VoltScale channelScale(Trazan& t, int channel) {
  const ChannelSettings& c = channel == 0 ? t.channelA : t.channelB;
  return calibratedScale(c.voltsPerDiv, inputCalibration(t).channel[channel == 0 ? 0 : 1]);
}

// The volts/div come from the pass's own settings, so its samples keep their scale after the user
// picks another; the calibration is the present one.
VoltScale passScale(Trazan& t, const ScreenPicture& pass, int channel) {
  const ChannelSettings& c = channel == 0 ? pass.channelA : pass.channelB;
  return calibratedScale(c.voltsPerDiv, inputCalibration(t).channel[channel == 0 ? 0 : 1]);
}

std::string calibrate(Trazan& t, int channel, const ChannelCalibration& c) {
  load(t);
  // Set before anything can fail: each return below that gives a reason still leaves the
  // calibration applied to this run.
  t.calibration.current.channel[channel == 0 ? 0 : 1] = c;
  restartMeasurements(t);
  if (t.calibration.input.empty()) return "l'entrée ne dit pas son nom : rien ne peut être gardé pour elle";
  std::string why;
  const std::optional<std::string> path = calibrationPath(why);
  if (!path) return why;
  return keepCalibration(*path, t.calibration.input, t.calibration.current);
}

std::vector<std::string> calibrationLines(Trazan& t) {
  std::vector<std::string> lines;
  const InputCalibration& c = inputCalibration(t);
  for (int k = 0; k < 2; ++k)
    if (c.channel[static_cast<std::size_t>(k)].calibrated())
      lines.push_back(std::string(k == 0 ? "Étalonnage voie A : " : "Étalonnage voie B : ") +
                      calibrationWords(c.channel[static_cast<std::size_t>(k)]));
  return lines;
}
