// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/mesures_plot.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/widgets/accessibility.h"

namespace {
// Cursors are numbered 0 to 3 across this class: 0 and 1 index time[k], 2 and 3 index level[k -
// 2]. The hit test, the Tab order and the keys all split at k < 2, so a further cursor would need
// each of them changed.
constexpr int cursors = 4;
constexpr double rawLimit = 32768 * 4;  // beyond what any trace can reach on the plot

// Compares the focus as well as the places, so a picture that only moves the focus still makes
// setPicture repaint the whole plot.
bool sameSpot(const MesuresCursors& a, const MesuresCursors& b) {
  return a.shown == b.shown && a.time == b.time && a.level == b.level && a.levelChannel == b.levelChannel &&
         a.focused == b.focused;
}
}  // namespace

// WA_OpaquePaintEvent tells Qt not to erase the background first, so paintEvent has to cover each
// exposed pixel itself: scales, plot and readouts.
MesuresPlot::MesuresPlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("trace"));
  setAccessibleRole(this, QAccessible::Graphic);
  setAccessibleName(QStringLiteral("Traces et curseurs"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(320, 240);
}

// Clamps the cursors, then repaints as little as the difference from the last picture allows. With
// 81 points a time of 90 becomes 80; with no points it becomes 0. onCursors is not called, even
// when a cursor was clamped: it tells only of the user's moves.
void MesuresPlot::setPicture(MesuresPicture p) {
  MesuresCursors& c = p.cursors;
  for (int& t : c.time) t = std::clamp(t, 0, std::max(0, p.points - 1));
  for (double& l : c.level) l = std::clamp(l, -rawLimit, rawLimit);
  const bool sameAxes = sameScales(picture_, p);
  const bool sameCursors = sameAxes && sameSpot(picture_.cursors, p.cursors);
  const bool sameReadouts = picture_.readouts == p.readouts;
  // The old traces' band must be taken before picture_ is replaced, or the last traces would stay
  // on screen where the new ones don't reach. It is left empty when the whole plot is painted
  // anyway.
  const QRect before = sameCursors ? mesuresTracesRect(size(), picture_) : QRect();
  picture_ = std::move(p);
  // Other scales move everything in the widget, so no partial update will do.
  if (!sameAxes) {
    update();
    return;
  }
  // Only what a new picture changes: where its traces and the last ones lie, the whole
  // plot when a cursor moved, and the readouts under it when they read otherwise.
  if (sameCursors)
    update(before | mesuresTracesRect(size(), picture_));
  else
    update(mesuresArea(size(), picture_).toAlignedRect());
  if (!sameReadouts) update(mesuresReadouts(size(), picture_).toAlignedRect());
}

void MesuresPlot::paintEvent(QPaintEvent* e) {
  QPainter painter(this);
  // The scales are drawn only when the exposed region reaches outside the plot and the readouts.
  // The rectangles are rounded outward as in setPicture, so its partial updates don't bring the
  // scales with them.
  const QRegion scales =
      e->region() - mesuresArea(size(), picture_).toAlignedRect() - mesuresReadouts(size(), picture_).toAlignedRect();
  if (!scales.isEmpty()) drawMesuresScales(painter, size(), picture_);
  const qreal ratio = devicePixelRatioF();
  // The grid is kept in device pixels: an area of 300 by 200 at a ratio of 2 needs 600 by 400.
  // grid_ starts as a null image, so the first paint makes it.
  const QSize wanted = (mesuresArea(size(), picture_).size() * ratio).toSize();
  if (grid_.size() != wanted || grid_.devicePixelRatio() != ratio) grid_ = mesuresGrid(size(), picture_, ratio);
  drawMesuresScreen(painter, size(), picture_, &grid_);
}

// Measures a time cursor's distance along x alone and a level cursor's along y alone, so a cursor
// can be taken anywhere along its line. The reach grows with the zoom: 5 pixels at 1, 10 at 2.
int MesuresPlot::cursorAt(QPointF at) const {
  const MesuresCursors& c = picture_.cursors;
  if (!c.shown) return -1;
  const MesuresAxes ax = mesuresAxes(size(), picture_);
  const double reach = 5 * picture_.zoom;
  int best = -1;
  double nearest = reach;
  for (int k = 0; k < cursors; ++k) {
    const double d = k < 2 ? std::abs(at.x() - ax.x(c.time[static_cast<std::size_t>(k)]))
                           : std::abs(at.y() - ax.y(c.level[static_cast<std::size_t>(k - 2)],
                                                    picture_.traces[static_cast<std::size_t>(c.levelChannel)]));
    // At equal distance the later cursor wins: a level cursor where it crosses a time cursor, the
    // second of two that lie on each other.
    if (d <= nearest) {
      nearest = d;
      best = k;
    }
  }
  return best;
}

// Writes the cursor's new place but neither repaints nor reports it: the caller follows with
// changed().
void MesuresPlot::moveTo(int cursor, QPointF at) {
  MesuresCursors& c = picture_.cursors;
  const MesuresAxes ax = mesuresAxes(size(), picture_);
  if (cursor < 2) {
    const int last = std::max(0, picture_.points - 1);
    c.time[static_cast<std::size_t>(cursor)] = std::clamp(static_cast<int>(std::lround(ax.position(at.x()))), 0, last);
  } else {
    // The height is clamped to the plot before it is converted, so dragging past an edge leaves
    // the level at that edge.
    const double raw = ax.raw(std::clamp(at.y(), ax.area.top(), ax.area.bottom()),
                              picture_.traces[static_cast<std::size_t>(c.levelChannel)]);
    c.level[static_cast<std::size_t>(cursor - 2)] = std::clamp(std::round(raw), -rawLimit, rawLimit);
  }
}

// by is +1 or -1. For a time cursor a division is ten samples, as 81 points make 80 intervals over
// 8 divisions.
void MesuresPlot::step(int cursor, double by, bool division) {
  MesuresCursors& c = picture_.cursors;
  if (cursor < 2) {
    int& t = c.time[static_cast<std::size_t>(cursor)];
    t = std::clamp(t + static_cast<int>(by) * (division ? 10 : 1), 0, std::max(0, picture_.points - 1));
    return;
  }
  const MesuresAxes ax = mesuresAxes(size(), picture_);
  const MesuresTrace& trace = picture_.traces[static_cast<std::size_t>(c.levelChannel)];
  double& l = c.level[static_cast<std::size_t>(cursor - 2)];
  // Up the screen is up the volts (at a positive gain): by pixels, or an eighth of it.
  const double pixels = division ? ax.area.height() / 8 : 1;
  // Goes through pixels and back, because a pixel's worth in raw units depends on the gain. If a
  // pixel is worth 0.3, a level of 100 gives 100.3, rounds to 100 again, and the next line makes
  // it 101. That line compares the raw values at two heights to find which way is up, so a
  // negative gain steps the other way.
  double moved = std::round(ax.raw(ax.y(l, trace) - by * pixels, trace));
  // A pixel worth less than one raw unit still moves it by one.
  if (moved == l) moved = l + (ax.raw(0, trace) > ax.raw(1, trace) ? by : -by);
  l = std::clamp(moved, -rawLimit, rawLimit);
}

// Called last by the handlers, once picture_.cursors holds its final state. The callback receives
// a reference to those very cursors, so a setPicture made from within it changes them while it
// reads.
void MesuresPlot::changed() {
  update();
  if (onCursors) onCursors(picture_.cursors);
}

void MesuresPlot::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  // dragged_ keeps this cursor until the left button is released, even if the pointer passes
  // nearer to another. A press near no cursor leaves the focus as it was.
  dragged_ = cursorAt(e->position());
  if (dragged_ < 0) return;
  picture_.cursors.focused = dragged_;
  moveTo(dragged_, e->position());
  changed();
}

void MesuresPlot::mouseMoveEvent(QMouseEvent* e) {
  if (dragged_ < 0) {
    setCursor(cursorAt(e->position()) < 0 ? Qt::ArrowCursor
                                          : cursorAt(e->position()) < 2 ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    return;
  }
  moveTo(dragged_, e->position());
  changed();
}

void MesuresPlot::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) dragged_ = -1;
}

// Keys the focused cursor has no use for, such as Left on a level cursor, go to QWidget, which
// ignores them so that the parent may have them.
void MesuresPlot::keyPressEvent(QKeyEvent* e) {
  MesuresCursors& c = picture_.cursors;
  if (!c.shown || c.focused < 0) return QWidget::keyPressEvent(e);
  const int k = c.focused;
  const bool time = k < 2;
  const int key = e->key();
  if (time && (key == Qt::Key_Left || key == Qt::Key_Right))
    step(k, key == Qt::Key_Right ? 1 : -1, false);
  else if (!time && (key == Qt::Key_Up || key == Qt::Key_Down))
    step(k, key == Qt::Key_Up ? 1 : -1, false);
  else if (key == Qt::Key_PageUp || key == Qt::Key_PageDown)
    step(k, key == Qt::Key_PageUp ? 1 : -1, true);
  else if (time && (key == Qt::Key_Home || key == Qt::Key_End))
    c.time[static_cast<std::size_t>(k)] = key == Qt::Key_Home ? 0 : std::max(0, picture_.points - 1);
  else if (!time && (key == Qt::Key_Home || key == Qt::Key_End)) {
    // Home takes the level to the top of the plot and End to the bottom, whatever raw values lie
    // there at the trace's gain and shift.
    const MesuresAxes ax = mesuresAxes(size(), picture_);
    const MesuresTrace& trace = picture_.traces[static_cast<std::size_t>(c.levelChannel)];
    c.level[static_cast<std::size_t>(k - 2)] =
        std::clamp(std::round(ax.raw(key == Qt::Key_Home ? ax.area.top() : ax.area.bottom(), trace)), -rawLimit, rawLimit);
  } else
    return QWidget::keyPressEvent(e);
  changed();
}

void MesuresPlot::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  MesuresCursors& c = picture_.cursors;
  // A cursor still focused from before, as after a switch to another window, is kept; otherwise
  // Shift+Tab enters at the last cursor and any other way at the first.
  if (!c.shown || c.focused >= 0) return;
  c.focused = e->reason() == Qt::BacktabFocusReason ? cursors - 1 : 0;
  changed();
}

void MesuresPlot::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  // Tabbed out of the plot: no cursor is focused any more. A click elsewhere, or another
  // window, leaves it as it was.
  const bool tabbed = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
  // Clearing the focus lets focusInEvent choose an end again; otherwise Tab would come back in at
  // the cursor it left from.
  if (tabbed && picture_.cursors.focused >= 0) {
    picture_.cursors.focused = -1;
    changed();
  }
}

// Returning true keeps the keyboard focus in this widget. Tab from cursor 3 gives 4 and Shift+Tab
// from 0 gives -1, both out of range, so QWidget then moves on to another widget. With the cursors
// hidden the plot is a single Tab stop.
bool MesuresPlot::focusNextPrevChild(bool next) {
  MesuresCursors& c = picture_.cursors;
  if (c.shown && c.focused >= 0) {
    const int to = c.focused + (next ? 1 : -1);
    if (to >= 0 && to < cursors) {
      c.focused = to;
      changed();
      return true;
    }
  }
  return QWidget::focusNextPrevChild(next);
}
