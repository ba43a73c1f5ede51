// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Mesures window's plot and its cursors. A cursor is moved with the mouse (pressed
// on it, dragged) or, once focused, with the keyboard: Tab and Shift+Tab go from one
// cursor to the next (T1, T2, V1, V2, then out of the plot); the arrows move it by one
// sample (time) or one pixel (level), Page Up and Page Down by a division, Home and End
// to the ends. A time cursor stands on a sample, a level cursor on a raw value.
#include <QImage>
#include <QWidget>
#include <functional>

#include "dialogs/mesures_picture.h"

class MesuresPlot : public QWidget {
  Q_OBJECT

 public:
  explicit MesuresPlot(QWidget* parent);
  // A new picture: the cursors as given, kept within its points.
  void setPicture(MesuresPicture p);
  const MesuresPicture& picture() const { return picture_; }

  // After the user moved or focused a cursor: the cursors as they stand now.
  std::function<void(const MesuresCursors&)> onCursors;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // The cursor under a point of the plot, or -1.
  int cursorAt(QPointF at) const;
  void moveTo(int cursor, QPointF at);
  void step(int cursor, double by, bool division);
  void changed();

  MesuresPicture picture_;
  int dragged_ = -1;
  // The plot's area with its grid, made again when its size or layout changes.
  QImage grid_;
};
