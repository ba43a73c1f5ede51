// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object that a fuzz target's widgets need, on Qt's offscreen
// platform; it lives as long as the process.
#include <QApplication>
#include <cstdlib>

inline void startOffscreenApplication() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "trazan_fuzz";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}
