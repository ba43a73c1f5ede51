// SPDX-License-Identifier: GPL-3.0-or-later
// What the whole-program measurements need of the X server, with exact times:
//
//   trazan_xwin launch TITLE PROGRAM [ARGS...]
//       starts PROGRAM, prints its pid, then, once a window titled TITLE is mapped,
//       "shown SECONDS WINDOW" (since the start; the window's id), and exits; PROGRAM
//       goes on. With or without a window manager. Ends with 1 if no such window
//       shows within 30 s (a start-up message box, a program stuck).
//   trazan_xwin click X Y
//       moves the pointer to X, Y and clicks the left button (XTest, as xdotool does);
//       prints the CLOCK_MONOTONIC time at which the server had the release.
//   trazan_xwin close WINDOW
//       asks the window to close as a window manager's close button does
//       (WM_DELETE_WINDOW), so the program runs its own shutdown.
//   trazan_xwin geometry WINDOW
//       prints "X Y WIDTH HEIGHT": where the window's own area is on the screen, inside
//       whatever frame a window manager gave it.
//   trazan_xwin wm
//       waits (at most 5 s) until a window manager has taken the screen.
//   trazan_xwin pictures WINDOW SECONDS [X Y W H]
//       counts the pictures the X server puts into the window over SECONDS: each
//       burst of damage (one flush of the program's) that meets the rectangle X Y W H
//       of the window (all of it by default); prints the count.
//   trazan_xwin press WINDOW BX BY BW BH AX AY AW AH [SECONDS]
//       clicks the middle of the button B and times, from the moment the X server had
//       the button's release, the first change of B's pixels on the screen (its
//       caption), the first change of the area A's (the first picture) and the change
//       after that (the next picture): the screen's pixels are read back at each burst
//       of damage that meets them and set against what they were before. Rectangles in
//       the window's pixels; prints "caption S picture S next S" in seconds, "none" for
//       what did not change within SECONDS (default 10).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A window can be gone by the time its name is asked for; that is no error here.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

Display* openDisplay() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "trazan_xwin: no display\n");
    std::exit(2);
  }
  XSetErrorHandler(&ignoreErrors);
  return d;
}

bool titled(Display* d, Window w, const char* title) {
  char* name = nullptr;
  const bool same = XFetchName(d, w, &name) && name && std::strcmp(name, title) == 0;
  if (name) XFree(name);
  return same;
}

// Mapped and titled: the window the launch waits for.
bool shown(Display* d, Window w, const char* title) {
  XWindowAttributes a{};
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && titled(d, w, title);
}

int launch(const char* title, char** argv) {
  Display* d = openDisplay();
  // Top-level windows are made as the root's children; a window manager then puts each
  // in a frame of its own, whose map is the one the root sees: the window's own map is
  // reported to the window, once this program has asked for it, which may be after the
  // fact on a busy machine: each new window is also looked at while waiting.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  const double t0 = now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 2;
  }
  if (pid == 0) {
    close(ConnectionNumber(d));
    // What the program prints goes where this program's messages go: the pipe that
    // reads this program's answers ends with it.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execvp(argv[0], argv);
    std::perror(argv[0]);
    _exit(127);
  }
  std::printf("%d\n", static_cast<int>(pid));
  std::fflush(stdout);
  std::vector<Window> made;
  pollfd p{ConnectionNumber(d), POLLIN, 0};
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == CreateNotify && e.xcreatewindow.parent == DefaultRootWindow(d)) {
        XSelectInput(d, e.xcreatewindow.window, StructureNotifyMask);
        made.push_back(e.xcreatewindow.window);
      }
      if (e.type == MapNotify && titled(d, e.xmap.window, title)) {
        std::printf("shown %.4f 0x%lx\n", now() - t0, e.xmap.window);
        return 0;
      }
    }
    for (Window w : made) {
      if (shown(d, w, title)) {
        std::printf("shown %.4f 0x%lx\n", now() - t0, w);
        return 0;
      }
    }
    if (now() - t0 > 30) {
      std::fprintf(stderr, "trazan_xwin: no window titled %s within 30 s\n", title);
      kill(pid, SIGKILL);
      return 1;
    }
    poll(&p, 1, 100);
  }
}

int click(int x, int y) {
  Display* d = openDisplay();
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XSync(d, False);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  std::printf("%.6f\n", now());
  XCloseDisplay(d);
  return 0;
}

int closeWindow(const char* id) {
  Display* d = openDisplay();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<Window>(std::strtoul(id, nullptr, 0));
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}

int geometry(const char* id) {
  Display* d = openDisplay();
  const auto w = static_cast<Window>(std::strtoul(id, nullptr, 0));
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a)) {
    std::fprintf(stderr, "trazan_xwin: no window %s\n", id);
    return 1;
  }
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  std::printf("%d %d %d %d\n", x, y, a.width, a.height);
  XCloseDisplay(d);
  return 0;
}

int waitForWindowManager() {
  Display* d = openDisplay();
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  for (int i = 0; i < 500; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format, &n, &after,
                       &data);
    if (data) XFree(data);
    if (n > 0) return 0;
    usleep(10000);
  }
  std::fprintf(stderr, "trazan_xwin: no window manager took the screen\n");
  return 1;
}

int countPictures(Window w, double seconds, int x, int y, int width, int height) {
  Display* d = openDisplay();
  int event = 0, error = 0;
  if (!XDamageQueryExtension(d, &event, &error)) {
    std::fprintf(stderr, "trazan_xwin: the X server has no DAMAGE\n");
    return 2;
  }
  if (width <= 0) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    width = a.width;
    height = a.height;
  }
  const Damage damage = XDamageCreate(d, w, XDamageReportRawRectangles);
  XSync(d, False);
  // One flush of the program's is one request of the X server's, reported as rectangles
  // with `more` set on all but the last.
  long pictures = 0;
  bool met = false;
  const double end = now() + seconds;
  pollfd p{ConnectionNumber(d), POLLIN, 0};
  while (now() < end) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != event + XDamageNotify) continue;
      const auto& n = reinterpret_cast<XDamageNotifyEvent&>(e);
      met = met || (n.area.x < x + width && n.area.x + n.area.width > x && n.area.y < y + height &&
                    n.area.y + n.area.height > y);
      if (!n.more) {
        pictures += met;
        met = false;
      }
    }
    poll(&p, 1, static_cast<int>((end - now()) * 1000) + 1);
  }
  XDamageDestroy(d, damage);
  std::printf("%ld\n", pictures);
  XCloseDisplay(d);
  return 0;
}

// A rectangle of the screen's pixels, as the X server shows them now.
struct ScreenArea {
  int x, y, width, height;
  std::vector<char> read(Display* d) const {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<char> pixels(image->data, image->data + static_cast<std::ptrdiff_t>(image->bytes_per_line) * height);
    XDestroyImage(image);
    return pixels;
  }
  bool meets(const XRectangle& r, int wx, int wy) const {
    return r.x + wx < x + width && r.x + wx + r.width > x && r.y + wy < y + height && r.y + wy + r.height > y;
  }
};

int pressAndTime(Window w, const int (&b)[4], const int (&a)[4], double seconds) {
  Display* d = openDisplay();
  int event = 0, error = 0;
  if (!XDamageQueryExtension(d, &event, &error)) {
    std::fprintf(stderr, "trazan_xwin: the X server has no DAMAGE\n");
    return 2;
  }
  int wx = 0, wy = 0;
  Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &wx, &wy, &child);
  const ScreenArea button{wx + b[0], wy + b[1], b[2], b[3]}, area{wx + a[0], wy + a[1], a[2], a[3]};
  const Damage damage = XDamageCreate(d, w, XDamageReportRawRectangles);
  XSync(d, False);
  const std::vector<char> buttonBefore = button.read(d), areaBefore = area.read(d);
  XTestFakeMotionEvent(d, -1, button.x + button.width / 2, button.y + button.height / 2, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XSync(d, False);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  const double released = now();
  double caption = -1, picture = -1, next = -1;
  std::vector<char> areaLast = areaBefore;
  bool metButton = false, metArea = false;
  pollfd p{ConnectionNumber(d), POLLIN, 0};
  while ((caption < 0 || next < 0) && now() < released + seconds) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != event + XDamageNotify) continue;
      const double at = now();
      const auto& n = reinterpret_cast<XDamageNotifyEvent&>(e);
      metButton = metButton || button.meets(n.area, wx, wy);
      metArea = metArea || area.meets(n.area, wx, wy);
      if (n.more) continue;
      // What the server has executed by now is on the screen: read back, it tells a
      // repaint of the same pixels from a change.
      if (metButton && caption < 0 && button.read(d) != buttonBefore) caption = at - released;
      if (metArea && next < 0) {
        std::vector<char> shown = area.read(d);
        if (shown != areaLast) {
          (picture < 0 ? picture : next) = at - released;
          areaLast = std::move(shown);
        }
      }
      metButton = metArea = false;
    }
    poll(&p, 1, 10);
  }
  XDamageDestroy(d, damage);
  const auto put = [](const char* what, double t) {
    if (t < 0) std::printf("%s none", what);
    else std::printf("%s %.6f", what, t);
  };
  put("caption", caption);
  std::printf(" ");
  put("picture", picture);
  std::printf(" ");
  put("next", next);
  std::printf("\n");
  XCloseDisplay(d);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "launch") == 0) return launch(argv[2], argv + 3);
  if (argc == 4 && std::strcmp(argv[1], "click") == 0) return click(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "close") == 0) return closeWindow(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "wm") == 0) return waitForWindowManager();
  if (argc == 3 && std::strcmp(argv[1], "geometry") == 0) return geometry(argv[2]);
  if ((argc == 4 || argc == 8) && std::strcmp(argv[1], "pictures") == 0)
    return countPictures(static_cast<Window>(std::strtoul(argv[2], nullptr, 0)), std::atof(argv[3]),
                         argc == 8 ? std::atoi(argv[4]) : 0, argc == 8 ? std::atoi(argv[5]) : 0,
                         argc == 8 ? std::atoi(argv[6]) : 0, argc == 8 ? std::atoi(argv[7]) : 0);
  if ((argc == 11 || argc == 12) && std::strcmp(argv[1], "press") == 0) {
    int b[4], a[4];
    for (int i = 0; i < 4; ++i) {
      b[i] = std::atoi(argv[3 + i]);
      a[i] = std::atoi(argv[7 + i]);
    }
    return pressAndTime(static_cast<Window>(std::strtoul(argv[2], nullptr, 0)), b, a,
                        argc == 12 ? std::atof(argv[11]) : 10.0);
  }
  std::fprintf(stderr,
               "usage: trazan_xwin launch TITLE PROGRAM [ARGS...] | click X Y | close WINDOW | geometry WINDOW | wm |\n"
               "       pictures WINDOW SECONDS [X Y W H] | press WINDOW BX BY BW BH AX AY AW AH [SECONDS]\n");
  return 2;
}
