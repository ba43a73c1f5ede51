// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/x11_surface.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

struct X11Surface::Impl : QAbstractNativeEventFilter {
  xcb_connection_t* qt = nullptr;   // Qt's: its reader hears of exposures
  xcb_connection_t* own = nullptr;  // the pictures', read only when one is drawn
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  uint8_t depth = 0;
  uint8_t completion = 0;  // the event that says the server read a put
  xcb_shm_seg_t seg = 0;
  bool passesFds = false;  // the server takes the segment as a file descriptor
  uint32_t* bits = nullptr;
  std::size_t bytes = 0;
  int width = 0, height = 0;
  QRect placed;
  bool mapped = false;
  int pending = 0;  // puts not yet read by the server
  std::chrono::steady_clock::time_point sentAt{};  // the last of them
  bool lost = false;
  int error = 0;     // the X error that lost it
  int noMemory = 0;  // or the errno of the pixels it could not have
  X11Surface* owner = nullptr;

  ~Impl() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    // Closing the connection takes the window, its GC and the segment away on the
    // server's side; the segment was marked for removal once both ends let it go.
    if (own) xcb_disconnect(own);
    letGo();
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    if ((e->response_type & 0x7f) != XCB_EXPOSE) return false;
    const auto* x = reinterpret_cast<const xcb_expose_event_t*>(e);
    if (x->window != window) return false;
    if (owner->onExposed) owner->onExposed({x->x, x->y, x->x + x->width, x->y + x->height});
    return true;
  }

  void take(xcb_generic_event_t* e) {
    if (e->response_type == 0) {
      lost = true;
      error = reinterpret_cast<xcb_generic_error_t*>(e)->error_code;
    } else if ((e->response_type & 0x7f) == completion && pending > 0 &&
               reinterpret_cast<xcb_shm_completion_event_t*>(e)->shmseg == seg) {
      // Only the segment drawn on now counts: one let go of at a new size does not.
      --pending;
    }
    std::free(e);
  }

  bool newPixels(int w, int h) {
    if (bits) {
      // The server lets go of the old segment after the puts sent before: no wait.
      xcb_shm_detach(own, seg);
      letGo();
      pending = 0;
    }
    const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    seg = xcb_generate_id(own);
    void* at = passesFds ? mapShared(size) : attachSystemV(size);
    if (!at) return false;
    bits = static_cast<uint32_t*>(at);
    bytes = size;
    width = w;
    height = h;
    return true;
  }

  // Memory handed to the server as a file: what a sandbox with IPC of its own (Flatpak)
  // still shares.
  void* mapShared(std::size_t size) {
    const int fd = memfd_create("trazan-picture", MFD_CLOEXEC);
    void* at = MAP_FAILED;
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        (at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) == MAP_FAILED) {
      noMemory = errno;
      if (fd >= 0) close(fd);
      return nullptr;
    }
    // The library closes the descriptor once it is sent.
    if (!attached(xcb_shm_attach_fd_checked(own, seg, fd, 1))) {
      munmap(at, size);
      return nullptr;
    }
    return at;
  }

  void* attachSystemV(std::size_t size) {
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) {
      noMemory = errno;
      return nullptr;
    }
    void* at = shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
      noMemory = errno;
      shmctl(id, IPC_RMID, nullptr);
      return nullptr;
    }
    const bool ok = attached(xcb_shm_attach_checked(own, seg, static_cast<uint32_t>(id), 1));
    // Gone once both sides let go of it.
    shmctl(id, IPC_RMID, nullptr);
    if (!ok) {
      shmdt(at);
      return nullptr;
    }
    return at;
  }

  bool attached(xcb_void_cookie_t cookie) {
    xcb_generic_error_t* refused = xcb_request_check(own, cookie);
    if (!refused) return true;
    error = refused->error_code;
    std::free(refused);
    return false;
  }

  void letGo() {
    if (!bits) return;
    if (passesFds)
      munmap(bits, bytes);
    else
      shmdt(bits);
    bits = nullptr;
  }
};

namespace {
template <typename Reply>
struct Owned {
  Reply* r;
  ~Owned() { std::free(r); }
  Reply* operator->() const { return r; }
  explicit operator bool() const { return r != nullptr; }
};

// The display Qt's connection went to, when it is a local server's own socket (the
// shared memory needs one on this machine): whatever named it, $DISPLAY or -display.
std::optional<std::string> localDisplayOf(xcb_connection_t* c) {
  sockaddr_un peer{};
  socklen_t length = sizeof peer;
  if (getpeername(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
      peer.sun_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path))
    return std::nullopt;
  // An abstract name begins with a zero byte; both are "/tmp/.X11-unix/X<number>".
  std::string path(peer.sun_path, length - offsetof(sockaddr_un, sun_path));
  if (!path.empty() && path[0] == '\0') path.erase(0, 1);
  while (!path.empty() && path.back() == '\0') path.pop_back();
  constexpr std::string_view dir = "/.X11-unix/X";
  const std::size_t at = path.rfind(dir);
  if (at == std::string::npos) return std::nullopt;
  const std::string number = path.substr(at + dir.size());
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return ":" + number;
}

// Whether windows of this visual and depth take 0x00RRGGBB words as they are in memory.
bool takesRgb32(xcb_connection_t* c, xcb_visualid_t visual, uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const bool order = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) == (std::endian::native == std::endian::little);
  bool format = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == depth) format = f.data->bits_per_pixel == 32;
  if (!order || !format || (depth != 24 && depth != 32)) return false;
  for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == visual)
          return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 &&
                 v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
  return false;
}
}  // namespace

X11Surface::X11Surface(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

X11Surface::~X11Surface() = default;

std::unique_ptr<X11Surface> X11Surface::over(QWidget* area) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
    return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->qt = x11->connection();
  const auto parent = static_cast<xcb_window_t>(area->window()->winId());
  const std::optional<std::string> display = localDisplayOf(impl->qt);
  if (!display) return nullptr;
  impl->own = xcb_connect(display->c_str(), nullptr);
  xcb_connection_t* own = impl->own;
  if (xcb_connection_has_error(own)) return nullptr;
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(own, &xcb_shm_id);
  if (!shm || !shm->present) return nullptr;
  impl->completion = static_cast<uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
  Owned<xcb_shm_query_version_reply_t> version{xcb_shm_query_version_reply(own, xcb_shm_query_version(own), nullptr)};
  if (!version) return nullptr;
  impl->passesFds = version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2);
  Owned<xcb_get_geometry_reply_t> mine{xcb_get_geometry_reply(own, xcb_get_geometry(own, parent), nullptr)};
  if (!mine) return nullptr;
  Owned<xcb_get_window_attributes_reply_t> attributes{
      xcb_get_window_attributes_reply(own, xcb_get_window_attributes(own, parent), nullptr)};
  if (!attributes || !takesRgb32(own, attributes->visual, mine->depth)) return nullptr;
  impl->depth = mine->depth;

  impl->window = xcb_generate_id(own);
  // No background: an exposure shows what was there until the picture is sent again,
  // never a flash of the server's fill.
  const uint32_t values[] = {XCB_BACK_PIXMAP_NONE};
  xcb_create_window(own, XCB_COPY_FROM_PARENT, impl->window, parent, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP, values);
  impl->gc = xcb_generate_id(own);
  const uint32_t noExposures[] = {0};
  xcb_generic_error_t* refused =
      xcb_request_check(own, xcb_create_gc_checked(own, impl->gc, impl->window, XCB_GC_GRAPHICS_EXPOSURES, noExposures));
  if (refused) {
    std::free(refused);
    return nullptr;
  }
  // A segment the server can attach, or none of this: a remote server says no here.
  if (!impl->newPixels(1, 1)) return nullptr;
  // Exposures go to Qt's connection, whose reader is awake for the window's own anyway;
  // pointer events go on to the window beneath, which selects them.
  const uint32_t exposures[] = {XCB_EVENT_MASK_EXPOSURE};
  xcb_change_window_attributes(impl->qt, impl->window, XCB_CW_EVENT_MASK, exposures);
  xcb_flush(impl->qt);
  QCoreApplication::instance()->installNativeEventFilter(impl.get());
  return std::unique_ptr<X11Surface>(new X11Surface(std::move(impl)));
}

bool X11Surface::place(const QRect& rect) {
  Impl& s = *impl_;
  if (s.lost) return false;
  if (rect == s.placed && s.mapped) return true;
  const int w = std::max(1, rect.width()), h = std::max(1, rect.height());
  if ((w != s.width || h != s.height) && !s.newPixels(w, h)) {
    s.lost = true;
    return false;
  }
  const uint32_t geometry[] = {static_cast<uint32_t>(rect.x()), static_cast<uint32_t>(rect.y()),
                               static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  xcb_configure_window(s.own, s.window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       geometry);
  if (!s.mapped) xcb_map_window(s.own, s.window);
  s.mapped = true;
  s.placed = rect;
  xcb_flush(s.own);
  return !xcb_connection_has_error(s.own);
}

void X11Surface::hide() {
  Impl& s = *impl_;
  if (s.lost || !s.mapped) return;
  xcb_unmap_window(s.own, s.window);
  xcb_flush(s.own);
  s.mapped = false;
}

X11Surface::State X11Surface::state() {
  Impl& s = *impl_;
  while (!s.lost && s.pending > 0) {
    xcb_generic_event_t* e = xcb_poll_for_event(s.own);
    if (!e) break;
    s.take(e);
  }
  if (!s.lost && s.pending > 0 && std::chrono::steady_clock::now() - s.sentAt > std::chrono::milliseconds(250)) {
    // A server this slow to say it read a put (or one that never says): a round trip
    // tells, since it answers after every request before it.
    std::free(xcb_get_input_focus_reply(s.own, xcb_get_input_focus(s.own), nullptr));
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(s.own)) s.take(e);
    s.pending = 0;
  }
  if (!s.lost && xcb_connection_has_error(s.own)) s.lost = true;
  if (s.lost) return State::lost;
  return s.pending > 0 ? State::busy : State::ready;
}

PixelSurface X11Surface::pixels() const { return {impl_->bits, impl_->width, impl_->width, impl_->height}; }

bool X11Surface::send(const PixelBox& box) {
  Impl& s = *impl_;
  if (s.lost) return false;
  const PixelBox b{std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, s.width), std::min(box.bottom, s.height)};
  if (b.empty()) return true;
  xcb_shm_put_image(s.own, s.window, s.gc, static_cast<uint16_t>(s.width), static_cast<uint16_t>(s.height),
                    static_cast<uint16_t>(b.left), static_cast<uint16_t>(b.top), static_cast<uint16_t>(b.right - b.left),
                    static_cast<uint16_t>(b.bottom - b.top), static_cast<int16_t>(b.left), static_cast<int16_t>(b.top),
                    s.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 1, s.seg, 0);
  ++s.pending;
  s.sentAt = std::chrono::steady_clock::now();
  xcb_flush(s.own);
  if (xcb_connection_has_error(s.own)) s.lost = true;
  return !s.lost;
}

std::string X11Surface::lostWhy() const {
  const Impl& s = *impl_;
  if (s.noMemory) return std::string("no shared memory for its pixels (") + std::strerror(s.noMemory) + ")";
  if (s.error) return "X error " + std::to_string(s.error);
  return "the connection to the X server closed";
}
