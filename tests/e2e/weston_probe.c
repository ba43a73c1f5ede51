// SPDX-License-Identifier: GPL-3.0-or-later
// A weston module for the end-to-end scripts: it tells the windows as the compositor
// sees them and closes one as a window's close box does (xdg_toplevel.close). Weston's
// headless backend has no seat, so nothing else could ask a window to close.
//
//   TRAZAN_PROBE=DIR weston --backend=headless-backend.so --modules=/path/weston_probe.so
//
// Commands are lines written into the FIFO DIR/commands; the answers are appended to
// DIR/replies, each command's answer ending with a line "end":
//   windows        one line per window: "window TITLE<TAB>APP ID<TAB>WxH" (its window
//                  geometry)
//   close TITLE    asks the window of that title to close: "closed TITLE" or "none TITLE"
#include <errno.h>
#include <fcntl.h>
#include <libweston-desktop/libweston-desktop.h>
#include <libweston/libweston.h>
#include <libweston/weston-log.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct probe {
  struct weston_compositor *compositor;
  int fd;
  FILE *replies;
  struct wl_event_source *source;
  struct wl_listener destroy;
  char line[1024];
  size_t used;
};

// Each window once, however many views show it.
static int for_each_window(struct probe *p, int (*each)(struct probe *, struct weston_desktop_surface *, const char *),
                           const char *arg) {
  struct weston_desktop_surface *seen[64];
  size_t n = 0;
  struct weston_view *view;
  wl_list_for_each(view, &p->compositor->view_list, link) {
    if (!weston_surface_is_desktop_surface(view->surface)) continue;
    struct weston_desktop_surface *window = weston_surface_get_desktop_surface(view->surface);
    int again = 0;
    for (size_t i = 0; i < n; ++i) again |= seen[i] == window;
    if (again || n == sizeof seen / sizeof seen[0]) continue;
    seen[n++] = window;
    if (each(p, window, arg)) return 1;
  }
  return 0;
}

static const char *text_or_empty(const char *s) { return s ? s : ""; }

static int tell(struct probe *p, struct weston_desktop_surface *window, const char *unused) {
  (void)unused;
  const struct weston_geometry g = weston_desktop_surface_get_geometry(window);
  fprintf(p->replies, "window %s\t%s\t%dx%d\n", text_or_empty(weston_desktop_surface_get_title(window)),
          text_or_empty(weston_desktop_surface_get_app_id(window)), g.width, g.height);
  return 0;
}

static int close_titled(struct probe *p, struct weston_desktop_surface *window, const char *title) {
  if (strcmp(text_or_empty(weston_desktop_surface_get_title(window)), title) != 0) return 0;
  weston_desktop_surface_close(window);
  fprintf(p->replies, "closed %s\n", title);
  return 1;
}

static void run(struct probe *p, const char *command) {
  if (strcmp(command, "windows") == 0) {
    for_each_window(p, tell, NULL);
  } else if (strncmp(command, "close ", 6) == 0) {
    if (!for_each_window(p, close_titled, command + 6)) fprintf(p->replies, "none %s\n", command + 6);
  } else {
    fprintf(p->replies, "unknown %s\n", command);
  }
  fprintf(p->replies, "end\n");
  fflush(p->replies);
}

static int readable(int fd, uint32_t mask, void *data) {
  (void)mask;
  struct probe *p = data;
  for (;;) {
    const ssize_t got = read(fd, p->line + p->used, sizeof p->line - 1 - p->used);
    if (got <= 0) break;
    p->used += (size_t)got;
    char *start = p->line, *end;
    while ((end = memchr(start, '\n', p->used - (size_t)(start - p->line)))) {
      *end = '\0';
      run(p, start);
      start = end + 1;
    }
    p->used -= (size_t)(start - p->line);
    memmove(p->line, start, p->used);
    if (p->used == sizeof p->line - 1) p->used = 0;  // a line longer than any command
  }
  return 0;
}

static void destroyed(struct wl_listener *listener, void *data) {
  (void)data;
  struct probe *p = wl_container_of(listener, p, destroy);
  wl_list_remove(&p->destroy.link);
  wl_event_source_remove(p->source);
  close(p->fd);
  fclose(p->replies);
  free(p);
}

WL_EXPORT int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[]) {
  (void)argc;
  (void)argv;
  const char *dir = getenv("TRAZAN_PROBE");
  char path[4096];
  if (!dir) {
    weston_log("weston_probe: TRAZAN_PROBE names no folder\n");
    return -1;
  }
  struct probe *p = calloc(1, sizeof *p);
  if (!p) return -1;
  p->compositor = compositor;
  snprintf(path, sizeof path, "%s/commands", dir);
  // Read and write: the FIFO never reads as ended between two writers.
  p->fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  snprintf(path, sizeof path, "%s/replies", dir);
  p->replies = p->fd >= 0 ? fopen(path, "ae") : NULL;
  if (!p->replies) {
    weston_log("weston_probe: %s: %s\n", path, strerror(errno));
    if (p->fd >= 0) close(p->fd);
    free(p);
    return -1;
  }
  p->source = wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display), p->fd, WL_EVENT_READABLE,
                                   readable, p);
  p->destroy.notify = destroyed;
  wl_signal_add(&compositor->destroy_signal, &p->destroy);
  weston_log("weston_probe: commands from %s/commands\n", dir);
  return 0;
}
