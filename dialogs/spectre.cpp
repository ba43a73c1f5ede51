// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/spectre.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dialogs/own_window.h"
#include "dialogs/picture.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/picture_files.h"
#include "platform/widgets/save_dialog.h"
#include "platform/widgets/shortcut.h"
#include "platform/widgets/thread_wake.h"
#include "platform/widgets/window_palette.h"
#include "platform/widgets/zoom.h"
#include "spectrum/spectrum_csv.h"

namespace {
constexpr int sizes[] = {1024, 2048, 4096, 8192, 16384, 32768, 65536};
// Must be one of sizes: findData would otherwise give -1, and the box would start with nothing
// selected.
constexpr int defaultSize = 16384;
// The seconds travel as the box item's data and reach the worker through settings(); 0 stands for
// no averaging.
struct Averaging {
  const char* caption;
  double seconds;
};
constexpr Averaging averagings[] = {{"Aucune", 0}, {"0.1 s", 0.1}, {"0.3 s", 0.3}, {"1 s", 1}, {"3 s", 3}, {"10 s", 10}};
// How often the window looks at the instrument (run flag, switches, volts/div) and
// rewrites its readouts: a text that changes faster could not be read.
constexpr int followMs = 250;

// The length is passed along, so the text need not end in a null, and the accents are read as
// UTF-8.
QString text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// format must take exactly one double. A result longer than 63 characters is cut, not overrun.
std::string number(const char* format, double v) {
  char s[64];
  std::snprintf(s, sizeof s, format, v);
  return s;
}

const char* unitName(LevelUnit u) { return u == LevelUnit::dBV ? "dBV" : "dBFS"; }

// The buddy makes the letter after & in the caption an Alt shortcut that puts the focus on the
// control beside it.
QLabel* captionFor(QWidget* parent, const char* caption, QWidget* buddy) {
  auto* l = new QLabel(QString::fromUtf8(caption), parent);
  l->setBuddy(buddy);
  return l;
}
}  // namespace

// Two paths keep the window current. The worker wakes it through wake_ and takeSpectrum hands the
// new spectrum to the plot; the follow_ timer polls the instrument and rewrites the readouts. The
// worker holds on to tap, so tap has to outlive the window.
Spectre::Spectre(QWidget* mainWindow, StreamTap& tap, std::function<InstrumentState()> instrument)
    : QWidget(mainWindow, Qt::Window), instrument_(std::move(instrument)) {
  const double zoom = dressOwnWindow(*this, "Spectre", "Spectre");

  spectrumSize = new QComboBox(this);
  // The number is stored as the item's data too, and settings() and picture() read that, never the
  // caption.
  for (int n : sizes) spectrumSize->addItem(QString::number(n), n);
  spectrumSize->setCurrentIndex(spectrumSize->findData(defaultSize));
  weighting = new QComboBox(this);
  weighting->addItem(QStringLiteral("Hann"), static_cast<int>(WindowKind::hann));
  weighting->addItem(QStringLiteral("Plate"), static_cast<int>(WindowKind::flatTop));
  weighting->addItem(QStringLiteral("Rectangulaire"), static_cast<int>(WindowKind::rectangular));
  averaging = new QComboBox(this);
  for (const Averaging& a : averagings) averaging->addItem(QString::fromUtf8(a.caption), a.seconds);
  frequencyScale = new QComboBox(this);
  frequencyScale->addItem(QStringLiteral("Linéaire"), static_cast<int>(FrequencyScale::linear));
  frequencyScale->addItem(QStringLiteral("Logarithmique"), static_cast<int>(FrequencyScale::logarithmic));
  levelUnit = new QComboBox(this);
  levelUnit->addItem(QStringLiteral("dBFS"), static_cast<int>(LevelUnit::dBFS));
  levelUnit->addItem(QStringLiteral("dBV"), static_cast<int>(LevelUnit::dBV));
  peakHold = new QCheckBox(QStringLiteral("Crête"), this);
  distortion = new QCheckBox(QStringLiteral("THD"), this);
  plot = new SpectrePlot(this);
  readoutA = new QLabel(this);
  readoutB = new QLabel(this);
  pointerReadout = new QLabel(this);
  status = new QLabel(this);
  readoutA->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0)"));
  readoutB->setStyleSheet(QStringLiteral("color: rgb(0, 0, 192)"));
  for (QLabel* l : {readoutA, readoutB, pointerReadout, status}) l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  const std::pair<QWidget*, const char*> names[] = {
      {spectrumSize, "spectrumSize"}, {weighting, "weighting"},   {averaging, "averaging"},
      {frequencyScale, "frequencyScale"}, {levelUnit, "levelUnit"}, {peakHold, "peakHold"},
      {distortion, "distortion"},     {readoutA, "readoutA"},     {readoutB, "readoutB"},
      {pointerReadout, "pointerReadout"}, {status, "status"}};
  for (auto [w, name] : names) w->setObjectName(QString::fromUtf8(name));

  auto* controls = new QHBoxLayout;
  const std::pair<const char*, QWidget*> captioned[] = {
      {"&Taille", spectrumSize}, {"&Fenêtre", weighting}, {"&Moyenne", averaging}, {"Fré&quences", frequencyScale}, {"&Niveau", levelUnit}};
  for (auto [caption, w] : captioned) {
    controls->addWidget(captionFor(this, caption, w));
    controls->addWidget(w);
    controls->addSpacing(static_cast<int>(6 * zoom));
  }
  controls->addWidget(peakHold);
  controls->addWidget(distortion);
  controls->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(plot, 1);
  for (QLabel* l : {readoutA, readoutB, pointerReadout, status}) layout->addWidget(l);
  resize(static_cast<int>(std::lround(720 * zoom)), static_cast<int>(std::lround(520 * zoom)));

  // wake_ is made before the worker because the worker's callback captures a copy of the pointer,
  // not the window itself.
  wake_ = new ThreadWake(this, [this] { takeSpectrum(); });
  worker_ = std::make_unique<SpectrumWorker>(tap, [w = wake_] { w->wake(); });

  // Connected only after the boxes are filled and the worker exists: addItem and setCurrentIndex
  // change the index as well, and settingsChanged uses worker_.
  for (QComboBox* c : {spectrumSize, weighting, averaging, frequencyScale, levelUnit})
    connect(c, &QComboBox::currentIndexChanged, this, &Spectre::settingsChanged);
  for (QCheckBox* c : {peakHold, distortion}) connect(c, &QCheckBox::toggled, this, &Spectre::settingsChanged);
  plot->onPointer = [this](std::optional<SpectrePlot::Pointer> p) {
    pointer_ = p;
    refreshReadouts();
  };
  // The plot may paint one spectrum several times, for a resize or a moving pointer; comparing
  // serials reports each to the outer onPainted once.
  plot->onPainted = [this] {
    if (shown_ && shown_->serial != painted_) {
      painted_ = shown_->serial;
      if (onPainted) onPainted(*shown_);
    }
  };
  addWindowShortcut(*this, "Ctrl+S", [this] { save(); });
  follow_.setInterval(followMs);
  connect(&follow_, &QTimer::timeout, this, &Spectre::follow);
  // The instrument is read before settings() and picture() are called, since both draw on state_.
  state_ = instrument_();
  worker_->setSettings(settings());
  plot->setPicture(picture());
  refreshReadouts();
}

// Defined here, where SpectrumWorker is a complete type, as unique_ptr needs to delete it. Members
// go before the QWidget base, so the worker is gone before the base deletes the child widgets.
Spectre::~Spectre() = default;

// The channels come from the instrument's switches, not from a control, so follow() must send the
// settings again when a switch changes.
SpectrumSettings Spectre::settings() const {
  SpectrumSettings s;
  s.size = spectrumSize->currentData().toInt();
  s.window = static_cast<WindowKind>(weighting->currentData().toInt());
  s.averaging = averaging->currentData().toDouble();
  s.peakHold = peakHold->isChecked();
  s.distortion = distortion->isChecked();
  s.channels = state_.on;
  return s;
}

// Joins the last spectrum with the controls as they stand now. After a change of size the frame
// may still be one computed at the size before.
SpectrePicture Spectre::picture() const {
  SpectrePicture p;
  p.frame = shown_;
  p.size = spectrumSize->currentData().toInt();
  p.scale = static_cast<FrequencyScale>(frequencyScale->currentData().toInt());
  p.unit = static_cast<LevelUnit>(levelUnit->currentData().toInt());
  // A stream rate of 0 means none is known yet; the picture then keeps its default rate.
  if (const uint32_t rate = worker_->streamRate(); rate != 0) p.rate = rate;
  p.fullScale = state_.fullScale;
  p.zoom = mainWindowZoom();
  return p;
}

void Spectre::dropOtherRate() {
  // After a time-base change the last spectrum is of another signal, on other axes: it
  // goes, and the readouts wait for the new rate's first.
  const uint32_t rate = worker_->streamRate();
  if (!shown_ || rate == 0 || shown_->shape.rate == rate) return;
  // With shown_ null the next spectrum counts as a first one, so takeSpectrum refreshes the
  // readouts at once.
  shown_ = nullptr;
  plot->setPicture(picture());
}

// The plot gets the new scale and unit at once, with the spectrum it already has, without waiting
// for the worker.
void Spectre::settingsChanged() {
  worker_->setSettings(settings());
  plot->setPicture(picture());
  refreshReadouts();
}

void Spectre::follow() {
  const InstrumentState now = instrument_();
  // Compared before state_ is overwritten. Only the switches and the full scale count here, as
  // they alter the worker's channels or the dBV levels; the run flag and look-back are passed on
  // below at each call.
  const bool changed = now.on != state_.on || now.fullScale != state_.fullScale;
  state_ = now;
  worker_->setRunning(isVisible() && state_.running);
  // Only while running: once stopped, the last spectrum stays on screen even if the rate has
  // changed since.
  if (state_.running) dropOtherRate();
  if (changed) settingsChanged();
  // Looking back, the spectrum is that of the frames up to the picture shown.
  worker_->lookBack(isVisible() && !state_.running ? state_.lookBack : std::nullopt);
  refreshReadouts();
}

void Spectre::takeSpectrum() {
  // Stopped: the spectrum on screen stays the last one taken while running (and stays
  // the window's: taking another would hand it back to the worker), unless the picture
  // looked back at has one of its own.
  if (const InstrumentState now = instrument_(); !now.running && !now.lookBack) {
    follow();
    return;
  }
  // Null means there is nothing to take, and the spectrum on screen stays.
  const SpectrumFrame* f = worker_->take();
  if (!f) return;
  if (const uint32_t rate = worker_->streamRate(); rate != 0 && f->shape.rate != rate) return;  // the rate before
  // Only a first spectrum refreshes the readouts here; later ones wait for follow(), so the
  // figures change about four times a second however fast the curve moves.
  const bool first = !shown_;
  shown_ = f;
  plot->setTraces(f);
  if (first) refreshReadouts();
}

// Rewrites all the texts from state_, shown_, pointer_ and the controls, so it can be called at
// any time and in any order with the other updates.
void Spectre::refreshReadouts() {
  const LevelUnit unit = static_cast<LevelUnit>(levelUnit->currentData().toInt());
  std::array<std::string, 2> lines;
  for (int c = 0; c < 2; ++c) {
    std::string line = c == 0 ? "Voie A : " : "Voie B : ";
    const ChannelSpectrum* ch = shown_ && shown_->channels[c].present ? &shown_->channels[c] : nullptr;
    // A channel just switched off keeps its figures as long as the spectrum on screen still has
    // it; it reads as off once neither has it.
    if (!state_.on[c] && !ch) {
      line += "éteinte";
    } else if (!ch) {
      line += "en attente";
    } else if (!ch->peak) {
      line += "pas de crête";
    } else {
      // The amplitude is a fraction of full scale: 1 gives 0 dBFS, 0.5 about -6.02. levelIn then
      // uses that channel's own full scale for the chosen unit.
      const double dbfs = 20 * std::log10(ch->peak->amplitude);
      line += hertzText(ch->peak->frequency, 0.01) + "   " +
              number("%.2f ", levelIn(unit, dbfs, state_.fullScale[c])) + unitName(unit);
      if (distortion->isChecked() && ch->distortion) {
        // Two significant digits, in plain decimals.
        const double percent = 100 * *ch->distortion;
        // A ratio of 0.00123 is 0.123 %: the logarithm's floor is -1, which gives 2 decimals and
        // "0.12". 2.5 % gets 1 decimal, 50 % none. At zero the logarithm is skipped, as its
        // infinity has no int value.
        const int decimals = percent > 0 ? std::clamp(1 - static_cast<int>(std::floor(std::log10(percent))), 0, 6) : 0;
        char s[64];
        std::snprintf(s, sizeof s, "   THD %.*f %% (%.1f dB)", decimals, percent, 20 * std::log10(*ch->distortion));
        line += s;
      }
      else if (distortion->isChecked())
        line += "   THD : harmoniques hors bande";
    }
    lines[c] = line;
  }
  readoutA->setText(text(lines[0]));
  readoutB->setText(text(lines[1]));
  std::string where = "Pointeur : ";
  if (pointer_) {
    // On a logarithmic scale a pixel is worth more hertz the further right it lies, so the step is
    // measured at the pointer itself.
    const FrequencyAxis fx = pictureFrequencyAxis(plot->picture(), plot->size());
    // The frequency to a pixel's worth.
    const double step = std::abs(fx.frequency(fx.x(pointer_->frequency) + 1) - pointer_->frequency);
    where += hertzText(pointer_->frequency, step) + "   " + number("%.1f ", pointer_->level) + unitName(unit);
  }
  pointerReadout->setText(text(where));
  const SpectrumWorker::Filling filling = worker_->filling();
  std::string now;
  // The order matters: the looked-back picture is named only when the spectrum shown ends on its
  // very frame. Until that one arrives, the text below calls it the last spectrum.
  if (!state_.running && state_.lookBack && shown_ && shown_->endFrame == *state_.lookBack)
    now = "Arrêté : spectre de l'image revue";
  else if (!state_.running)
    now = shown_ ? "Arrêté : dernier spectre" : "Arrêté";
  else if (filling.need != 0 && filling.have < filling.need)
    now = number("Acquisition : %.0f %%", 100.0 * static_cast<double>(filling.have) / static_cast<double>(filling.need));
  status->setText(text(now));
  // A screen reader cannot read the curve, so the plot's description repeats both channels' lines.
  plot->setAccessibleDescription(readoutA->text() + QStringLiteral(". ") + readoutB->text() + QStringLiteral("."));
}

void Spectre::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Spectra at the display's rate.
  const double hz = screen() && screen()->refreshRate() >= 10 ? screen()->refreshRate() : 60;
  // At 60 Hz this is 16666 microseconds. Without a screen, or with a reported rate under 10, 60 is
  // assumed, which also rules out a division by zero.
  worker_->setInterval(std::chrono::microseconds(static_cast<long long>(1e6 / hz)));
  follow_.start();
  // Called directly as well, or the worker would start only at the timer's first tick.
  follow();
}

void Spectre::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  follow_.stop();
  // The timer that would pass on the hidden state has just been stopped, so the worker is told
  // here.
  worker_->setRunning(false);
}

void Spectre::keyPressEvent(QKeyEvent* e) {
  // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

namespace {
// Each extension offered here needs its branch in spectrumFile, which refuses the others.
constexpr FileKind spectrumKinds[] = {
    {"Image PNG", "png"},
    {"Image vectorielle SVG", "svg"},
    {"Tableau CSV", "csv"},
};
}  // namespace

void Spectre::save() {
  // The single quotes keep the letters of the name and extension from being read as date fields.
  const std::string suggested =
      QDateTime::currentDateTime().toString(QStringLiteral("'spectre-'yyyy-MM-dd-HHmmss'.png'")).toStdString();
  saveThroughDialog(*this, "Enregistrer le spectre", UserFolder::pictures, suggested, spectrumKinds,
                    [this](const std::string& path, std::string& why) { return spectrumFile(path, why); });
}

// Saves without the dialog, through the same spectrumFile, so the extension picks the format here
// too.
bool Spectre::saveTo(const QString& path) {
  return saveMadeFile(path.toStdString(),
                      [this](const std::string& name, std::string& why) { return spectrumFile(name, why); });
}

// Returns the file's whole content, or nothing with the reason in why, for the caller to write or
// report.
std::optional<std::string> Spectre::spectrumFile(const std::string& path, std::string& why) const {
  const std::string ext = extensionOf(path);
  const SpectrePicture p = picture();
  const QSizeF size = plot->size();
  // Only the table needs a spectrum; the PNG and SVG can be drawn before there is one.
  if (ext == "csv") {
    if (shown_) return spectrumCsv(*shown_, p.unit, state_.fullScale);
    why = "aucun spectre n'est encore calculé";
    return std::nullopt;
  }
  // Draws at the plot widget's present size, so the saved image is laid out for the same
  // dimensions as the one on screen.
  const auto draw = [&](QPainter& painter) { drawSpectre(painter, size, p); };
  if (ext == "png") return paintedPng(size, plot->devicePixelRatioF(), draw);
  if (ext == "svg") return paintedSvg(size, "Spectre", draw);
  why = "format inconnu : choisissez un nom en .png, .svg ou .csv";
  return std::nullopt;
}
