// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Déclenchement": the trigger's window, beside the instrument. Its controls choose the
// mode (Auto, Normal, Monocoup and its "Armer" button), the source channel, the edge,
// the hysteresis, the holdoff and the pre-trigger part of the picture; it shows the
// level (the main window's Trigger setting of the source), the state, the triggers
// counted and how many the screen could not show, and while stopped moves the picture
// back and forth through the frames the input still holds.
//
// It knows nothing of the instrument: what it shows comes from `view`, and each control
// calls its action, whose effect it shows at its next refresh (refresh() at once).
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct TriggerView {
  int mode = 0;  // 0: Auto, 1: Normal, 2: Monocoup
  int source = 0;
  bool falling = false;
  double hysteresis = 0;  // divisions
  double holdoff = 0;     // seconds
  int pretrigger = 0;     // percent
  std::string level;      // the level's caption as the main window shows it (" 0 Div")
  std::string status;     // "Normal : déclenché" ...
  bool counting = false;  // Normal or Monocoup: the counts mean something
  uint64_t triggers = 0;
  double perSecond = 0;
  uint64_t unshown = 0;
  // While stopped: the first shown frame of the earliest, latest and present picture.
  struct LookBack {
    uint64_t first = 0, last = 0, at = 0;
    uint32_t rate = 0;
  };
  std::optional<LookBack> lookBack;
};

struct TriggerActions {
  std::function<TriggerView()> view;
  std::function<void(int)> mode, source;
  std::function<void(bool)> falling;
  std::function<void(double)> hysteresis, holdoff, pretrigger;
  std::function<void()> arm;
  std::function<void(uint64_t)> lookTo;
  std::function<void(int64_t)> lookBy;
  // Ctrl+S and Ctrl+C here do what they do in the main window: keep its picture.
  std::function<void()> save, copy;
};

class Declenchement : public QWidget {
  Q_OBJECT

 public:
  // A window of the main window's.
  Declenchement(QWidget* mainWindow, TriggerActions actions);

  QRadioButton *automatique, *normal, *monocoup;
  QPushButton* armer;
  QRadioButton *voieA, *voieB;
  QRadioButton *montant, *descendant;
  QLabel* niveau;
  QDoubleSpinBox* hysteresis;
  QDoubleSpinBox* holdoff;
  QSpinBox* pretrigger;
  QLabel* etat;
  QLabel* comptes;
  QSlider* regard;
  QLabel* regardTemps;

  // Shows the instrument's state as it stands now.
  void refresh();
  // How often it follows the instrument on its own: counts faster than this cannot be read.
  static constexpr int refreshMs = 250;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TriggerActions actions_;
  QTimer follow_;
  std::optional<TriggerView::LookBack> lookBack_;
};

// Numbers as the window writes them, French style: "1000,0 /s".
std::string perSecondText(double perSecond);
