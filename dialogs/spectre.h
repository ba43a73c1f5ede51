// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Spectre": the window of the input's spectrum, a window of its own beside the
// instrument. It shows the spectrum of each channel that is on (A red, B blue) from the
// whole stream, not from the instrument's 200-frame buffers, computed on a thread of its
// own at the display's rate; its controls choose the size, the window, the average, peak
// hold, the axes and the harmonic distortion readout; under it each channel's highest
// peak (its frequency between bins, its level) and what lies under the mouse pointer.
// Ctrl+S saves it as PNG, SVG or CSV. While the instrument is stopped it keeps its last
// spectrum, as the screen keeps its last picture.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dialogs/spectre_plot.h"
#include "spectrum/spectrum_worker.h"

class StreamTap;
class ThreadWake;

// What the window follows of the instrument.
struct InstrumentState {
  bool running = false;
  std::array<bool, 2> on{};               // channel A, B switched on
  std::array<double, 2> fullScale{8, 8};  // for dBV: each channel's volts at full scale, as the readouts use
  // Stopped, looking back: the tap index just after the last frame the screen shows.
  std::optional<uint64_t> lookBack = std::nullopt;
};

class Spectre : public QWidget {
  Q_OBJECT

 public:
  // A window of the main window's; tap: the stream it reads (it must outlive the window).
  Spectre(QWidget* mainWindow, StreamTap& tap, std::function<InstrumentState()> instrument);
  ~Spectre() override;

  // Its controls, in the order they are drawn and Tab goes: "Taille", "Fenêtre",
  // "Moyenne", "Fréquences", "Niveau", "Crête", "THD".
  QComboBox* spectrumSize;    // frames per spectrum
  QComboBox* weighting;       // Hann, flat top, rectangular
  QComboBox* averaging;       // none, or the time constant
  QComboBox* frequencyScale;  // linear or logarithmic
  QComboBox* levelUnit;       // dBFS or dBV
  QCheckBox* peakHold;
  QCheckBox* distortion;      // the THD readout
  SpectrePlot* plot;
  QLabel* readoutA;  // each channel's highest peak
  QLabel* readoutB;
  QLabel* pointerReadout;
  QLabel* status;  // stopped, or how far the next spectrum has gathered

  // The spectrum on screen; null before the first.
  const SpectrumFrame* shownFrame() const { return shown_; }
  // After a spectrum newer than the last one has been painted.
  std::function<void(const SpectrumFrame&)> onPainted;

  // What Ctrl+S does once the save dialog has given a name: the format the extension
  // names, written whole; false after the one error box.
  bool saveTo(const QString& path);

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void settingsChanged();
  void follow();
  void takeSpectrum();
  void dropOtherRate();
  void refreshReadouts();
  void save();
  std::optional<std::string> spectrumFile(const std::string& path, std::string& why) const;
  SpectrumSettings settings() const;
  SpectrePicture picture() const;

  std::function<InstrumentState()> instrument_;
  InstrumentState state_;
  ThreadWake* wake_;
  std::unique_ptr<SpectrumWorker> worker_;
  QTimer follow_;
  const SpectrumFrame* shown_ = nullptr;
  uint64_t painted_ = 0;
  std::optional<SpectrePlot::Pointer> pointer_;
};
