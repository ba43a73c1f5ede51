// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window of the program's own over part of an X11 window, showing pixels from memory
// it shares with the X server. Qt's backing store asks the server for a round trip
// before it paints over what it sent last, which wakes the window thread once more for
// every picture; here the only wait is for the server's word that it has read the last
// picture, which comes long before the next one is due, on a connection of the
// surface's own that nothing watches: it is read when the next picture is drawn.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/widgets/line_raster.h"

class QRect;
class QWidget;

class X11Surface {
 public:
  // Over the window of area, when that window is on an X server that shares memory with
  // this program and takes 32-bit pixels as 0x00RRGGBB; nothing otherwise (another
  // platform, a remote server, QT_XCB_NO_MITSHM set).
  static std::unique_ptr<X11Surface> over(QWidget* area);
  ~X11Surface();
  X11Surface(const X11Surface&) = delete;
  X11Surface& operator=(const X11Surface&) = delete;

  // Covers rect of the window, in its device pixels, and is shown. At a new size its
  // pixels are new (unset). False when they cannot be had or the server is gone.
  bool place(const QRect& rect);
  // Shows the window beneath until the next place.
  void hide();

  enum class State { ready, busy, lost };
  // ready: pixels() may be drawn on; busy: the server has not yet read what was last sent
  // (try again later); lost: the server refused the surface, it is of no more use.
  State state();
  PixelSurface pixels() const;
  // Sends box of the pixels to the screen; false: the surface is lost.
  bool send(const PixelBox& box);
  // Why the surface was lost, in a few words.
  std::string lostWhy() const;

  // Parts of the window the server has lost (uncovered), in the surface's pixels; they
  // want sending again.
  std::function<void(const PixelBox&)> onExposed;

 private:
  struct Impl;
  explicit X11Surface(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
