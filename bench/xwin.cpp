// SPDX-License-Identifier: GPL-3.0-or-later
// What the whole-program measurements need of the X server, with exact times:
//
//   trazan_xwin launch TITLE PROGRAM [ARGS...]
//       starts PROGRAM, prints its pid, then, once a window titled TITLE is mapped,
//       "shown SECONDS" (since the start), and exits; PROGRAM goes on.
//   trazan_xwin click X Y
//       moves the pointer to X, Y and clicks the left button (XTest, as xdotool does);
//       prints the CLOCK_MONOTONIC time at which the server had the release.
//   trazan_xwin close WINDOW
//       asks the window to close as a window manager's close button does
//       (WM_DELETE_WINDOW), so the program runs its own shutdown.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

int launch(const char* title, char** argv) {
  Display* d = openDisplay();
  // With no window manager, top-level windows are the root's children.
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
    execvp(argv[0], argv);
    std::perror(argv[0]);
    _exit(127);
  }
  std::printf("%d\n", static_cast<int>(pid));
  std::fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify && titled(d, e.xmap.window, title)) break;
  }
  std::printf("shown %.4f\n", now() - t0);
  return 0;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "launch") == 0) return launch(argv[2], argv + 3);
  if (argc == 4 && std::strcmp(argv[1], "click") == 0) return click(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "close") == 0) return closeWindow(argv[2]);
  std::fprintf(stderr, "usage: trazan_xwin launch TITLE PROGRAM [ARGS...] | click X Y | close WINDOW\n");
  return 2;
}
