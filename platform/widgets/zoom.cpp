// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/zoom.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
// Empty until setStartZoom() is called. fittedStartZoom() also reads that as the sign that the
// factor came from TRAZAN_ZOOM, for its messages.
std::optional<double> start;
double mainZoom = 1.0;
}  // namespace

void setStartZoom(double factor) { start = std::max(factor, 1.0); }

double startZoom() {
  if (start) return *start;
  const char* env = std::getenv("TRAZAN_ZOOM");
  const std::optional<double> f = env ? parseZoom(env) : std::nullopt;
  // Text that does not parse and a factor below 1 both end as exactly 1, which fittedStartZoom()
  // compares against.
  return f ? std::max(*f, 1.0) : 1.0;
}

double largestZoom(QSize designed, QSize room) {
  // Without a screen the room is an empty QSize and ends here; a zero designed size would
  // otherwise divide by zero below.
  if (designed.isEmpty() || room.isEmpty()) return 1;
  // The tighter side decides: 500 x 300 in a room of 1000 x 450 gives 2 and 1.5, so 1.5.
  const double s = std::min(static_cast<double>(room.width()) / designed.width(),
                            static_cast<double>(room.height()) / designed.height());
  return std::max(s, 1.0);
}

double fittedStartZoom(QSize designed) {
  const double asked = startZoom();
  // A value that cannot be used is said once, where the window opens, as a cut one is.
  if (const char* env = std::getenv("TRAZAN_ZOOM"); !start && env && *env) {
    const std::optional<double> f = parseZoom(env);
    if (!f || *f < 1)
      std::fprintf(stderr, "trazan: TRAZAN_ZOOM=%s is not a factor of 1 or more: the window opens at its size\n", env);
  }
  if (asked == 1) return 1;
  // A platform that draws for no screen (--snapshot under -platform offscreen) has none
  // to fit; only memory bounds the pictures there.
  const QString platform = QGuiApplication::platformName();
  const bool unseen = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double most = unseen ? unseenZoomMost : largestZoom(designed, screen ? screen->availableGeometry().size() : QSize());
  if (asked <= most) return asked;
  std::fprintf(stderr, "trazan: %s=%g is more than %s: the window opens %.2f times its size\n",
               start ? "--zoom" : "TRAZAN_ZOOM", asked, unseen ? "a window without a screen is drawn at" : "the screen can show",
               most);
  return most;
}

std::optional<double> parseZoom(std::string_view text) {
  std::string s(text);
  // Every comma becomes a point, so "1,234.5" turns into "1.234.5" and is refused: from_chars
  // stops at the second point, short of the end.
  std::replace(s.begin(), s.end(), ',', '.');
  // from_chars reads the point form whatever the locale.
  double v = 0;
  const char* const end = s.data() + s.size();
  const auto [stop, error] = std::from_chars(s.data(), end, v);
  // from_chars also reads "inf" and "nan", hence the test for finite; stop != end refuses trailing
  // text such as "1.5x".
  if (s.empty() || error != std::errc() || stop != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

double mainWindowZoom() { return mainZoom; }
void setMainWindowZoom(double factor) { mainZoom = factor; }

WindowZoom windowZoomOf(const QWidget* w) {
  // A cross cast from the top-level widget: null when its class does not also derive from
  // ZoomedWindow, which gives factor 1 and origin 0, 0.
  const auto* zoomed = w ? dynamic_cast<const ZoomedWindow*>(w->window()) : nullptr;
  return zoomed ? zoomed->zoom() : WindowZoom{};
}
