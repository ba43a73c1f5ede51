// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/etalonnage.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "dialogs/own_window.h"
#include "measure/figure_text.h"

namespace {

// Runs the calibration dialog for the two input channels. Each channel's full scale is either
// typed directly or worked out from a known signal, comparing the typed value with what the
// channel measures. On Apply, wanted() reads and checks the fields and returns a calibration or a
// reason for refusing; apply() hands an accepted one to the source, reports the outcome and calls
// showState(). The source holds the calibration, so the dialog rereads it after each change
// instead of keeping a copy.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Strips spaces only, not tabs. The result is a view into the given text, which must outlive it.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A plain decimal number, point or comma, the whole text.
std::optional<double> decimal(std::string_view s) {
  // A copy, because the comma is rewritten for from_chars, which reads a point whatever the
  // locale: "0,5" becomes 0.5.
  std::string t(trimmed(s));
  for (char& c : t)
    if (c == ',') c = '.';
  // Refuses "inf" and "nan", which from_chars would accept, along with empty text.
  if (t.empty() || t.find_first_not_of("0123456789.eE+-") != std::string::npos) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The number must reach the end of the text. "1,000.5" becomes "1.000.5", where parsing stops at
  // the second point, so it is refused instead of being read as 1.
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// A choice in the known signal's list. The figure travels as an int in the combo box's item data,
// and wanted() casts it back.
struct Known {
  const char* caption;
  Measure figure;
};
constexpr Known knowns[] = {
    {"V efficaces (alternatif)", Measure::acRms},
    {"V crête à crête", Measure::peakToPeak},
    {"V continus", Measure::mean},
};

const char* const channelNames[] = {"Voie A", "Voie B"};

}  // namespace

// Takes off at most one leading mark, so "×10", "x 10", "1:10" and "10" all give 10. A mark after
// the number, as in "10x", is refused by decimal().
std::optional<double> probeRatio(std::string_view typed) {
  std::string_view s = trimmed(typed);
  for (std::string_view times : {"×", "x", "X", "1:"})
    if (s.starts_with(times)) {
      s.remove_prefix(times.size());
      break;
    }
  const std::optional<double> v = decimal(s);
  return v && probeAccepted(*v) ? v : std::nullopt;
}

// Text without a unit counts as volts. The sign is not checked here, so callers must test the
// range themselves.
std::optional<double> typedVolts(std::string_view typed) {
  std::string_view s = trimmed(typed);
  double scale = 1;
  struct Unit {
    std::string_view suffix;
    double scale;
  };
  // The bare "V" has to come last: tried first, it would leave "500 m" of "500 mV", which is no
  // number. As ordered, "500 mV" gives 500 times 1e-3, or 0.5.
  static constexpr Unit units[] = {{"mV", 1e-3}, {"µV", 1e-6}, {"uV", 1e-6}, {"kV", 1e3}, {"V", 1}};
  for (const Unit& u : units)
    if (s.ends_with(u.suffix)) {
      s.remove_suffix(u.suffix.size());
      scale = u.scale;
      break;
    }
  const std::optional<double> v = decimal(s);
  if (!v) return std::nullopt;
  return *v * scale;
}

Etalonnage::Etalonnage(QWidget* parent, MesuresSource& source) : QDialog(parent), source_(source) {
  dressOwnWindow(*this, "Etalonnage", "Étalonnage");
  auto* layout = new QVBoxLayout(this);
  entree = new QLabel(this);
  entree->setObjectName(QStringLiteral("entree"));
  entree->setWordWrap(true);
  entree->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(entree);
  for (int c = 0; c < 2; ++c) {
    Channel& v = voies[static_cast<std::size_t>(c)];
    auto* box = new QGroupBox(QString::fromUtf8(channelNames[c]), this);
    box->setObjectName(QString::fromUtf8(c == 0 ? "voieA" : "voieB"));
    // A box in a box reads its parent's title unless named.
    box->setAccessibleName(QString::fromUtf8(channelNames[c]));
    auto* grid = new QGridLayout(box);
    v.etat = new QLabel(box);
    v.etat->setWordWrap(true);
    v.connu = new QRadioButton(QStringLiteral("Signal connu appliqué :"), box);
    v.valeur = new QLineEdit(box);
    v.valeur->setAccessibleName(QStringLiteral("Valeur du signal connu"));
    v.grandeur = new QComboBox(box);
    v.grandeur->setAccessibleName(QStringLiteral("Grandeur du signal connu"));
    for (const Known& k : knowns) v.grandeur->addItem(QString::fromUtf8(k.caption), static_cast<int>(k.figure));
    v.pleine = new QRadioButton(QStringLiteral("Pleine échelle de l'entrée :"), box);
    v.echelle = new QLineEdit(box);
    v.echelle->setAccessibleName(QStringLiteral("Pleine échelle en volts"));
    auto* volts = new QLabel(QStringLiteral("V"), box);
    auto* probeCaption = new QLabel(QStringLiteral("Sonde :"), box);
    v.sonde = new QComboBox(box);
    v.sonde->setEditable(true);
    v.sonde->setAccessibleName(QStringLiteral("Rapport de la sonde"));
    v.sonde->addItems({QStringLiteral("×1"), QStringLiteral("×10"), QStringLiteral("×100")});
    probeCaption->setBuddy(v.sonde);
    v.appliquer = new QPushButton(QStringLiteral("Appliquer"), box);
    v.oublier = new QPushButton(QStringLiteral("Oublier"), box);
    auto* group = new QButtonGroup(box);
    group->addButton(v.connu);
    group->addButton(v.pleine);
    // One of the two is checked from the start, and wanted() takes the known-signal path whenever
    // the full-scale button is not.
    v.connu->setChecked(true);
    grid->addWidget(v.etat, 0, 0, 1, 4);
    grid->addWidget(v.connu, 1, 0);
    grid->addWidget(v.valeur, 1, 1);
    grid->addWidget(v.grandeur, 1, 2, 1, 2);
    grid->addWidget(v.pleine, 2, 0);
    grid->addWidget(v.echelle, 2, 1);
    grid->addWidget(volts, 2, 2);
    grid->addWidget(probeCaption, 3, 0);
    grid->addWidget(v.sonde, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(v.appliquer);
    buttons->addWidget(v.oublier);
    grid->addLayout(buttons, 4, 0, 1, 4);
    layout->addWidget(box);
    // The channel number is captured by value, since the loop variable is gone by the time the
    // button is clicked.
    connect(v.appliquer, &QPushButton::clicked, this, [this, c] { apply(c); });
    connect(v.oublier, &QPushButton::clicked, this, [this, c] { forget(c); });
  }
  message = new QLabel(this);
  message->setObjectName(QStringLiteral("message"));
  message->setWordWrap(true);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(message);
  auto* close = new QPushButton(QStringLiteral("Fermer"), this);
  close->setObjectName(QStringLiteral("fermer"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* foot = new QHBoxLayout;
  foot->addStretch();
  foot->addWidget(close);
  layout->addLayout(foot);
  // Comes last because it writes into the labels and boxes made above.
  showState();
}

// Rewrites the state from the source, including the probe field, so text typed there but not
// applied is replaced. The signal value and full-scale fields are left as typed.
void Etalonnage::showState() {
  const std::string input = source_.inputName();
  entree->setText(text(input.empty() ? std::string("Entrée sans nom : un étalonnage ne vaudra que pour cette séance.")
                                     : "Entrée : " + input));
  const InputCalibration now = source_.calibration();
  const MesuresSource::Shown s = source_.shown();
  for (int c = 0; c < 2; ++c) {
    const auto i = static_cast<std::size_t>(c);
    const ChannelCalibration& cal = now.channel[i];
    std::string state;
    if (cal.calibrated())
      state = "Étalonnée : " + calibrationWords(cal) + ".";
    else
      state = "Nominale : pleine échelle de 4 divisions à " + figureText(s.voltsPerDiv[i], "V") + "/div.";
    voies[i].etat->setText(text(state));
    char probe[32];
    // Written in a form probeRatio() can read back: a ratio of 10 shows as "×10". %g keeps six
    // significant digits.
    std::snprintf(probe, sizeof probe, "×%g", cal.probe);
    voies[i].sonde->setEditText(text(probe));
    voies[i].oublier->setEnabled(cal.calibrated());
  }
}

// Each empty result comes with a reason in why, worded to follow the channel's name in apply().
// The probe ratio is read first because both ways of calibrating need it. Nothing is changed in
// the source here.
std::optional<ChannelCalibration> Etalonnage::wanted(int c, std::string& why) {
  const auto i = static_cast<std::size_t>(c);
  const Channel& v = voies[i];
  const std::optional<double> probe = probeRatio(v.sonde->currentText().toStdString());
  if (!probe) {
    why = "rapport de sonde illisible : tapez par exemple 10 ou ×10 (de 0.001 à 10000)";
    return std::nullopt;
  }
  // Starts from the channel's present calibration, so fields not set below keep their values.
  ChannelCalibration cal = source_.calibration().channel[i];
  cal.probe = *probe;
  // A typed full scale needs no signal, so this path returns before the trace and the measurements
  // are looked at.
  if (v.pleine->isChecked()) {
    const std::optional<double> fs = typedVolts(v.echelle->text().toStdString());
    if (!fs || !fullScaleAccepted(*fs)) {
      why = "pleine échelle illisible : tapez des volts, de 0.000001 à 10000";
      return std::nullopt;
    }
    cal.fullScale = *fs;
    return cal;
  }
  const std::optional<double> typed = typedVolts(v.valeur->text().toStdString());
  if (!typed || *typed <= 0) {
    why = "valeur du signal connu illisible : tapez des volts, par exemple 0.5";
    return std::nullopt;
  }
  const auto figure = static_cast<Measure>(v.grandeur->currentData().toInt());
  const MesuresSource::Shown s = source_.shown();
  // An empty trace means the channel is off and there is nothing to compare with the typed value.
  if (s.traces[i].samples.empty()) {
    why = "la voie est éteinte : allumez-la et appliquez le signal";
    return std::nullopt;
  }
  // What the signal measures now, back in raw units: over the pictures since the reset
  // when there are some, else the last one.
  const RunningStatistics& st = source_.statistics().of(figure, c);
  const Figure& last = source_.figures().of(figure, c);
  // Refused only when there is neither a counted picture nor a valid last figure; either one is
  // enough.
  if (st.count == 0 && !last.ok()) {
    why = std::string("aucune mesure « ") + std::string(measureRow(figure).french) + " » sur la voie (" +
          std::string(last.why) + ") : appliquez le signal, lancez l'acquisition";
    return std::nullopt;
  }
  // The typed value is positive, so the sign is dropped: a direct voltage applied in reverse and
  // measured as -0.5 counts as 0.5. The trace's own scale is used to return to raw units, the
  // scale its volts were shown with.
  const double measured = rawOf(std::abs(st.count > 0 ? st.mean : last.value), s.traces[i].scale);
  const std::optional<double> fs = fullScaleFor(measured, *typed, *probe);
  if (!fs) {
    why = "le signal mesuré ne donne pas une pleine échelle de 0.000001 à 10000 V : vérifiez la valeur tapée";
    return std::nullopt;
  }
  cal.fullScale = *fs;
  return cal;
}

// A refused entry leaves the source and the displayed state untouched and only changes the
// message.
void Etalonnage::apply(int c) {
  std::string why;
  const std::optional<ChannelCalibration> cal = wanted(c, why);
  if (!cal) {
    message->setText(text(std::string(channelNames[c]) + " : " + why + "."));
    return;
  }
  // From here why has a second role: empty means the calibration was written to the file,
  // otherwise it says why it holds for this session only.
  why = source_.calibrate(c, *cal);
  message->setText(text(std::string(channelNames[c]) + " étalonnée : " + calibrationWords(*cal) + ". " +
                        (why.empty() ? "Gardé dans " + source_.calibrationFile() + "."
                                     : "Il ne vaut que pour cette séance : " + why + ".")));
  showState();
}

// Hands the source a default calibration and lets showState() show the nominal state again, which
// also disables the button once the channel is no longer calibrated. A reason returned here
// concerns the file.
void Etalonnage::forget(int c) {
  const std::string why = source_.calibrate(c, {});
  message->setText(text(std::string(channelNames[c]) + " : volts nominaux. " +
                        (why.empty() ? std::string() : "Le fichier n'a pas pu être changé : " + why + ".")));
  showState();
}
