// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/damage_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>

// Notes the time of each flush that changes pixels inside a rectangle of an X window. The
// constructor opens a connection and starts a thread on it; run fills the next slot of times_,
// then publishes it by raising count_, which times() reads to know how many slots it may copy. The
// destructor joins the thread before closing the connection they share.
struct DamageWatch::X {
  Display* display = nullptr;
  int event = 0;
  Damage damage = 0;
};

void initXlibThreads() { XInitThreads(); }

DamageWatch::DamageWatch(unsigned long window, int x, int y, int width, int height, std::size_t capacity,
                         int64_t (*clock)())
    : x_(std::make_unique<X>()), clock_(clock), times_(capacity) {
  x_->display = XOpenDisplay(nullptr);
  int error = 0;
  if (!x_->display || !XDamageQueryExtension(x_->display, &x_->event, &error)) {
    std::fprintf(stderr, "damage watch: no X server with DAMAGE\n");
    std::exit(2);
  }
  x_->damage = XDamageCreate(x_->display, window, XDamageReportRawRectangles);
  // Makes the server process the request now, so changes made after the constructor returns are
  // reported.
  XSync(x_->display, False);
  thread_ = std::thread([this, x, y, width, height] { run(x, y, width, height); });
}

DamageWatch::~DamageWatch() {
  stop_.store(true, std::memory_order_release);
  thread_.join();
  XDamageDestroy(x_->display, x_->damage);
  XCloseDisplay(x_->display);
}

std::vector<int64_t> DamageWatch::times() const {
  return {times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(count_.load(std::memory_order_acquire))};
}

void DamageWatch::run(int x, int y, int width, int height) {
  pollfd p{ConnectionNumber(x_->display), POLLIN, 0};
  // One flush is one request of the X server's, reported as rectangles with `more` set on
  // all but the last.
  bool met = false;
  while (!stop_.load(std::memory_order_acquire)) {
    // Events already read into Xlib's queue would not wake poll, so the queue is emptied first.
    while (XPending(x_->display)) {
      XEvent e;
      XNextEvent(x_->display, &e);
      if (e.type != x_->event + XDamageNotify) continue;
      const auto& n = reinterpret_cast<XDamageNotifyEvent&>(e);
      met = met || (n.area.x < x + width && n.area.x + n.area.width > x && n.area.y < y + height &&
                    n.area.y + n.area.height > y);
      if (n.more) continue;
      const std::size_t i = count_.load(std::memory_order_relaxed);
      // Once the capacity is reached, later flushes are dropped; growing the vector would move it
      // under a reader.
      if (met && i < times_.size()) {
        times_[i] = clock_();
        count_.store(i + 1, std::memory_order_release);
      }
      met = false;
    }
    // The 50 ms limit lets the thread notice stop_ when no event comes.
    poll(&p, 1, 50);
  }
}
