// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Mesures": the picture of the main screen at this window's size with its cursors and
// their readouts (times, each channel's value under them, ΔT, 1/ΔT, ΔV), and a table of
// every figure of each channel shown, over the picture or between the time cursors,
// with its statistics since the last "Remise à zéro". A figure the span cannot give
// reads "—", its tooltip says why. Ctrl+S saves the table as CSV or the picture as PNG
// or SVG; "Étalonnage…" opens the input's calibration.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>

#include "dialogs/mesures_plot.h"
#include "dialogs/mesures_source.h"

class Mesures : public QWidget {
  Q_OBJECT

 public:
  // A window of the main window's; source must outlive it.
  Mesures(QWidget* mainWindow, MesuresSource& source);

  QCheckBox* curseurs;   // the cursors shown, and the figures between the time ones
  QComboBox* niveaux;    // the channel whose volts the level cursors stand at
  QPushButton* remise;   // "Remise à zéro"
  QPushButton* etalonnage;
  MesuresPlot* plot;     // its accessible description: the cursors' readouts
  QTableWidget* table;   // its accessible description: every figure, as words
  QLabel* etat;

  // A new picture was measured: it is drawn 25 times a second at most, its figures
  // written twice a second.
  void pictureTaken();
  // The table and readouts written now, as the next refresh would.
  void refresh();
  // What Ctrl+S does once the save dialog has given a name; false after the one box.
  bool saveTo(const QString& path);
  // The window's picture as the files have it.
  MesuresPicture picture() const { return plot->picture(); }

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void drawPicture();
  void cursorsChanged(const MesuresCursors& c);
  void refreshTable(const MesuresSource::Shown& s);
  std::vector<std::string> readouts(const MesuresSource::Shown& s, const MesuresCursors& c) const;
  std::optional<std::string> mesuresFile(const std::string& path, std::string& why);
  void save();

  MesuresSource& source_;
  MesuresCursors cursors_;
  bool levelsPlaced_ = false;
  QTimer follow_;
  QElapsedTimer drawnAt_;
  uint64_t drawn_ = 0;
  std::string described_;
};
