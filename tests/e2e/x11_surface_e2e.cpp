// SPDX-License-Identifier: GPL-3.0-or-later
// The oscilloscope's screen on a real X server (x11_surface_test.sh starts it): what the
// window shows is each picture exactly, through the picture's own surface (a window of
// its own over the screen, in shared memory) or, with QT_XCB_NO_MITSHM set, through Qt;
// after the window was covered and uncovered, hidden and shown, and at a new size, too;
// and a click on it reaches the area beneath.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "app/trazan.h"
#include "scope/draw.h"
#include "tests/support/app_fixture.h"

namespace {

xcb_connection_t* qtConnection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootWindow() { return xcb_setup_roots_iterator(xcb_get_setup(qtConnection())).data->root; }

// The windows inside the main window, as the X server has them.
std::vector<QRect> childWindows(QWidget& top) {
  xcb_connection_t* c = qtConnection();
  std::vector<QRect> out;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, static_cast<xcb_window_t>(top.winId())), nullptr);
  if (!tree) return out;
  const xcb_window_t* kids = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, kids[i]), nullptr);
    if (g) out.emplace_back(g->x, g->y, g->width, g->height);
    std::free(g);
  }
  std::free(tree);
  return out;
}

struct OnX11 : testing::Test {
  F1 f1;
  DrawingArea& ecran = *f1.ecran;
  Samples a{}, b{};
  ChannelSettings ca{}, cb{};
  int shot = 0;

  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    f1.showModeless();
    ASSERT_TRUE(pumpUntil([&] { return f1.isVisible() && f1.windowHandle() && f1.windowHandle()->isExposed(); }));
  }
  // A new picture, traces everywhere the last had none now and then, the grid on or off.
  void nextPicture() {
    const int n = shot++;
    for (int k = 0; k < sampleCount; ++k) {
      a[k] = static_cast<int16_t>(((k + n) % 9 - 4) * (40 + 30 * (n % 5)));
      b[k] = static_cast<int16_t>(n % 2 ? 300 - 40 * (n % 7) : -a[k]);
    }
    drawScreen(ecran, 0, 0, n % 6 == 4, {true, n % 3 != 0}, a, b, ca, cb);
  }
  // The area inside its border, in the main window's device pixels, as the program
  // places its surface.
  QRect pictureRect() {
    const qreal dpr = ecran.devicePixelRatioF();
    const QPoint at = ecran.mapTo(&f1, QPoint(ecran.borderWidth(), ecran.borderWidth()));
    return QRect(QPoint(qRound(at.x() * dpr), qRound(at.y() * dpr)), ecran.image().size());
  }
  // Where the main window's pixels begin on the root window.
  QPoint windowOnRoot() {
    xcb_connection_t* c = qtConnection();
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, static_cast<xcb_window_t>(f1.winId()), rootWindow(), 0, 0), nullptr);
    const QPoint origin = t ? QPoint(t->dst_x, t->dst_y) : QPoint();
    std::free(t);
    return origin;
  }
  // What the screen shows inside the area's border, at its device pixels: read from the
  // root window, whichever window it comes from.
  QImage shown() {
    const QRect r = pictureRect().translated(windowOnRoot());
    xcb_connection_t* c = qtConnection();
    xcb_get_image_reply_t* g = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, rootWindow(), static_cast<int16_t>(r.x()),
                      static_cast<int16_t>(r.y()), static_cast<uint16_t>(r.width()),
                      static_cast<uint16_t>(r.height()), ~0u),
        nullptr);
    if (!g) return {};
    QImage out(r.size(), QImage::Format_RGB32);
    const auto* px = reinterpret_cast<const uint32_t*>(xcb_get_image_data(g));
    for (int y = 0; y < r.height(); ++y)
      for (int x = 0; x < r.width(); ++x) out.setPixel(x, y, 0xff000000u | px[y * r.width() + x]);
    std::free(g);
    return out;
  }
  bool showsPicture() { return shown() == ecran.image().convertToFormat(QImage::Format_RGB32); }
  // Where a point of the area is on the root window, in its pixels.
  QPoint onRoot(QPoint inArea) {
    return windowOnRoot() + (QPointF(ecran.mapTo(&f1, inArea)) * ecran.devicePixelRatioF()).toPoint();
  }
  // Through its own surface, the one window inside the main window, exactly over the
  // area inside its border; none with MIT-SHM turned off.
  void expectTheSurfaceOverTheArea() {
    const std::vector<QRect> kids = childWindows(f1);
    if (qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
      EXPECT_TRUE(kids.empty()) << "a surface of its own although MIT-SHM is turned off";
      return;
    }
    ASSERT_EQ(kids.size(), 1u) << "no surface of its own";
    EXPECT_EQ(kids[0], pictureRect());
  }
  void TearDown() override { expectTheSurfaceOverTheArea(); }
};

TEST_F(OnX11, EveryPictureReachesTheScreenExactly) {
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    nextPicture();
    ASSERT_TRUE(pumpUntil([&] { return showsPicture(); })) << "traces of an earlier picture left";
  }
}

TEST_F(OnX11, AClickOnThePictureReachesTheArea) {
  nextPicture();
  ASSERT_TRUE(pumpUntil([&] { return showsPicture(); }));
  int16_t button = 0;
  float x = -1, y = -1;
  ecran.onMouseDown = [&](int16_t pressed, int16_t, float px, float py) {
    button = pressed;
    x = px;
    y = py;
  };
  // A real pointer's click, through the X server, at a quarter across and halfway down.
  const QPoint at = onRoot(QPoint(ecran.width() / 4, ecran.height() / 2));
  const std::string click = "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1";
  ASSERT_EQ(std::system(click.c_str()), 0) << click;
  ASSERT_TRUE(pumpUntil([&] { return button != 0; })) << "the click never reached the area";
  EXPECT_EQ(button, 1);
  EXPECT_NEAR(x, ecran.scaleWidth() / 4, ecran.scaleWidth() / 50);
  EXPECT_NEAR(y, ecran.scaleHeight() / 2, ecran.scaleHeight() / 50);
}

TEST_F(OnX11, AnUncoveredScreenShowsThePictureAgain) {
  nextPicture();
  ASSERT_TRUE(pumpUntil([&] { return showsPicture(); }));
  // A window of another colour over the screen, as a menu or another program's
  // window would be, then gone again: what it covered is the picture, not what it left.
  struct Cover : QWidget {
    Cover() : QWidget(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint) {}
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::magenta); }
  } cover;
  // Inside the border: the window beneath it hears of nothing uncovered.
  const int inset = ecran.borderWidth() + 4;
  cover.setGeometry(QRect(ecran.mapToGlobal(QPoint(inset, inset)), ecran.size() - QSize(2 * inset, 2 * inset)));
  cover.show();
  ASSERT_TRUE(pumpUntil([&] {
    const QImage s = shown();
    return !s.isNull() && s.pixel(s.width() / 2, s.height() / 2) == 0xffff00ff;
  })) << "the cover never showed: " << std::hex << shown().pixel(10, 10);
  cover.hide();
  EXPECT_TRUE(pumpUntil([&] { return showsPicture(); })) << "the uncovered part is not the picture";
  // A server that keeps no covered pixels (this one keeps them) fills what it uncovers
  // with the window's background: so does this, then says it lost them.
  xcb_connection_t* c = qtConnection();
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, static_cast<xcb_window_t>(f1.winId())), nullptr);
  ASSERT_TRUE(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    const xcb_window_t surface = xcb_query_tree_children(tree)[i];
    const uint32_t magenta[] = {0xff00ff};
    xcb_change_window_attributes(c, surface, XCB_CW_BACK_PIXEL, magenta);
    xcb_clear_area(c, 1, surface, 0, 0, 0, 0);
  }
  std::free(tree);
  xcb_flush(c);
  EXPECT_TRUE(pumpUntil([&] { return showsPicture(); })) << "the lost part is not the picture";
  // And it still takes the next picture, only what changed sent.
  nextPicture();
  EXPECT_TRUE(pumpUntil([&] { return showsPicture(); }));
}

TEST_F(OnX11, AWindowShownAgainShowsThePictureDrawnWhileHidden) {
  nextPicture();
  ASSERT_TRUE(pumpUntil([&] { return showsPicture(); }));
  f1.hide();
  ASSERT_TRUE(pumpUntil([&] { return !f1.windowHandle()->isExposed(); }));
  nextPicture();
  pumpFor(50);
  f1.showModeless();
  ASSERT_TRUE(pumpUntil([&] { return f1.windowHandle()->isExposed(); }));
  EXPECT_TRUE(pumpUntil([&] { return showsPicture(); })) << "the picture of before the hide";
}

TEST_F(OnX11, AResizedWindowShowsThePictureAtItsNewSize) {
  nextPicture();
  ASSERT_TRUE(pumpUntil([&] { return showsPicture(); }));
  const QSize before = ecran.image().size();
  f1.resize(f1.size() * 3 / 2);
  ASSERT_TRUE(pumpUntil([&] { return ecran.image().size() != before && f1.zoom().factor > 1.49; }));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    nextPicture();
    ASSERT_TRUE(pumpUntil([&] { return showsPicture(); }));
  }
}

}  // namespace
