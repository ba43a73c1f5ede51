// SPDX-License-Identifier: GPL-3.0-or-later
// Built without libxcb-shm: no surface of its own, Qt draws the picture everywhere.
#include "platform/widgets/x11_surface.h"

struct X11Surface::Impl {};

X11Surface::X11Surface(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Surface::~X11Surface() = default;
std::unique_ptr<X11Surface> X11Surface::over(QWidget*) { return nullptr; }
bool X11Surface::place(const QRect&) { return false; }
void X11Surface::hide() {}
X11Surface::State X11Surface::state() { return State::lost; }
PixelSurface X11Surface::pixels() const { return {}; }
bool X11Surface::send(const PixelBox&) { return false; }
std::string X11Surface::lostWhy() const { return {}; }
