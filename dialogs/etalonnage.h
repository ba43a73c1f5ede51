// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Étalonnage": per channel, how its volts are made. Either a known signal is applied
// and what it is typed (volts RMS, peak-to-peak or DC): the card's full scale is then
// what makes the figure measured (the mean since the last reset of the statistics, or
// the last picture's) read as typed; or the card's full scale is typed directly. And the
// ratio of a probe or divider before the input (×1, ×10, or any). "Appliquer" applies
// and keeps it for this input; "Oublier" goes back to the nominal volts.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <optional>
#include <string>

#include "dialogs/mesures_source.h"

class Etalonnage : public QDialog {
  Q_OBJECT

 public:
  Etalonnage(QWidget* parent, MesuresSource& source);

  struct Channel {
    QLabel* etat;          // what its volts come from now
    QRadioButton* connu;   // a known signal is applied
    QLineEdit* valeur;     // what it is, in volts
    QComboBox* grandeur;   // RMS, peak-to-peak or DC
    QRadioButton* pleine;  // the full scale typed
    QLineEdit* echelle;    // volts at full scale
    QComboBox* sonde;      // ×1, ×10, or a ratio typed
    QPushButton* appliquer;
    QPushButton* oublier;
  };
  std::array<Channel, 2> voies;
  QLabel* entree;
  QLabel* message;  // what the last button did, or why it could not

  // What "Appliquer" would set for a channel, or why it cannot.
  std::optional<ChannelCalibration> wanted(int channel, std::string& why);

 private:
  void apply(int channel);
  void forget(int channel);
  void showState();

  MesuresSource& source_;
};

// A probe ratio as typed: "10", "×10", "x10", "1:10", "0,5".
std::optional<double> probeRatio(std::string_view typed);
// Volts as typed: "0.5", "0,5", "500 mV", "0.5 V".
std::optional<double> typedVolts(std::string_view typed);
