// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/measure_log.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "app/main_loop.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/own_enabled.h"
#include "platform/widgets/timer.h"

namespace {

// Units as a column's name can hold them.
std::string unitWord(std::string_view unit) {
  if (unit == "%") return "pct";
  if (unit == "°") return "deg";
  return std::string(unit);
}

// std::to_chars gives the shortest text that reads back as the same double, with a point whatever
// the locale. A failure gives an empty string, which logLine treats as a missing figure.
std::string number(double v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

[[noreturn]] void fail(Trazan& t, const std::string& why) {
  std::fprintf(stderr, "trazan: --measure: %s\n", why.c_str());
  quitProgram(t, 1);
}

void write(Trazan& t, const std::string& line) {
  // Flushed at each line, so that a program reading the pipe gets it at once and a failed write is
  // noticed on that line.
  if (std::fputs(line.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
    fail(t, std::string("cannot write to standard output: ") + std::strerror(errno));
}

}  // namespace

// Follows the order asked within each channel: freq, rms, phase gives A_freq_Hz, A_rms_V,
// B_freq_Hz, B_rms_V, BA_phase_deg. A key the table lacks adds no column, and one given twice adds
// its columns twice.
std::vector<LogColumn> logColumns(const std::vector<std::string>& figures) {
  std::vector<LogColumn> columns;
  std::vector<const MeasureRow*> rows;
  for (const std::string& key : figures)
    for (const MeasureRow& r : measureTable())
      if (r.key == key) rows.push_back(&r);
  for (int c = 0; c < 2; ++c)
    for (const MeasureRow* r : rows)
      if (!r->pair) columns.push_back({r->measure, c, std::string(c == 0 ? "A_" : "B_") + std::string(r->key) + "_" + unitWord(r->unit)});
  for (const MeasureRow* r : rows)
    if (r->pair) columns.push_back({r->measure, 1, "BA_" + std::string(r->key) + "_" + unitWord(r->unit)});
  return columns;
}

std::string logHeader(const std::vector<LogColumn>& columns) {
  std::string s = "t_s";
  for (const LogColumn& c : columns) s += "," + c.name;
  return s + "\n";
}

std::string logLine(const std::vector<LogColumn>& columns, double seconds, const MeasureSet& set, bool json) {
  char t[32];
  std::snprintf(t, sizeof t, "%.3f", seconds);
  std::string s = json ? std::string("{\"t_s\":") + t : std::string(t);
  for (const LogColumn& c : columns) {
    const Figure& f = set.of(c.measure, c.channel);
    // Infinities and NaN count as missing: JSON has no way to write them.
    const std::string v = f.ok() && std::isfinite(f.value) ? number(f.value) : "";
    if (json)
      s += ",\"" + c.name + "\":" + (v.empty() ? "null" : v);
    else
      s += "," + v;
  }
  return s + (json ? "}\n" : "\n");
}

void armMeasureLog(Trazan& t, MeasureLog log) {
  setMessageBoxesUnattended(true);
  const std::vector<LogColumn> columns = logColumns(log.figures);
  using Clock = std::chrono::steady_clock;
  // `line` is copied into the timer's handler and perhaps the listeners; the shared state makes
  // the copies agree on the start time and the last picture printed.
  struct State {
    Clock::time_point start;
    uint64_t printed = 0;  // the picture of the last line
  };
  auto state = std::make_shared<State>();
  const auto line = [&t, columns, json = log.json, state] {
    // A tick of --every that finds no new picture prints nothing, so no picture appears twice.
    if (t.shown.passes == 0 || t.shown.passes == state->printed) return;
    state->printed = t.shown.passes;
    const double seconds = std::chrono::duration<double>(Clock::now() - state->start).count();
    write(t, logLine(columns, seconds, shownMeasurements(t), json));
  };
  // Its first tick comes in the main loop's first pass, once start-up has shown the window.
  auto* timer = new Timer(&t.f1, "measure", 0, true);
  timer->onTick = [&t, timer, log, columns, line, state, started = false]() mutable {
    // The first tick sets everything up; later ones come only with --every, as the timer is
    // stopped otherwise.
    if (started) {
      line();  // --every
      return;
    }
    started = true;
    if (!ownEnabled(t.f1.onoff)) fail(t, "no sound input to acquire from");
    // Both channels, so that every figure asked (the pair's too) can be given.
    for (int c = 0; c < 2; ++c)
      if (t.f1.ABselect(c).value() == 0) t.f1.ABselect(c).setValue(vbTrue);
    if (!t.running) runStopClick(t);
    if (!log.json) write(t, logHeader(columns));
    // t_s counts from here, after the header, so start-up time isn't included.
    state->start = Clock::now();
    // Without a registered reader pictureTaken returns early, and `line` would never be called as
    // a listener.
    wantMeasurements(t, MeasureReader::commandLine, true);
    // With --every the same timer goes on at the new interval, 0.5 s giving 500 ms. Without it the
    // timer stops and each measured picture prints its own line.
    if (log.every)
      timer->start(static_cast<int>(std::lround(*log.every * 1000)));
    else {
      timer->stop();
      onMeasured(t, line);
    }
    if (log.forSeconds) {
      // Counted from this first tick, not from the launch; the process ends inside the handler
      // with status 0.
      auto* end = new Timer(&t.f1, "measureFor", static_cast<int>(std::lround(*log.forSeconds * 1000)), true);
      end->onTick = [&t] { quitProgram(t, 0); };
    }
  };
}
