// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/declenchement.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "dialogs/own_window.h"
#include "platform/widgets/shortcut.h"

namespace {
// One division and one screen of the picture, in frames: ten samples a division, eight
// divisions across.
constexpr int divisionFrames = 10;
// Builds and runs the trigger's window on top of a set of callbacks. The constructor makes the
// controls, lays them out and then connects them; a user's change calls an action, while refresh()
// pulls a new view and writes it into the controls with their signals blocked. A timer repeats
// refresh() while the window is shown. lookBack_, copied from the latest view, is shared by the
// slider, the key handler and the event filter, which move the picture only while it holds a
// range. The view callback must be set beforehand, since construction already refreshes.
constexpr int screenFrames = 80;

QString text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A comma before the decimals and no separator of thousands: "1000,0".
QString frenchNumber(double v, int decimals) {
  QLocale french(QLocale::French);
  french.setNumberOptions(QLocale::OmitGroupSeparator);
  return french.toString(v, 'f', decimals);
}

// Puts the members in one titled row and numbers the radio buttons from 0 in list order. The click
// handlers pass these ids on, so the order of a list is part of its meaning: normal, second in its
// list, is 1 and monocoup is 2, as in TriggerView::mode. Members that are not radio buttons are
// laid out without an id.
QGroupBox* group(QWidget* parent, const char* title, std::initializer_list<QWidget*> members, QButtonGroup* buttons) {
  auto* g = new QGroupBox(QString::fromUtf8(title), parent);
  g->setAccessibleName(g->title());
  auto* row = new QHBoxLayout(g);
  int id = 0;
  for (QWidget* w : members) {
    row->addWidget(w);
    if (auto* r = qobject_cast<QRadioButton*>(w)) buttons->addButton(r, id++);
  }
  row->addStretch();
  return g;
}
}  // namespace

std::string perSecondText(double perSecond) {
  return frenchNumber(perSecond, 1).toStdString() + " /s";
}

Declenchement::Declenchement(QWidget* mainWindow, TriggerActions actions)
    : QWidget(mainWindow, Qt::Window), actions_(std::move(actions)) {
  const double zoom = dressOwnWindow(*this, "Declenchement", "Déclenchement");

  automatique = new QRadioButton(QStringLiteral("&Auto"), this);
  normal = new QRadioButton(QStringLiteral("&Normal"), this);
  monocoup = new QRadioButton(QStringLiteral("&Monocoup"), this);
  armer = new QPushButton(QStringLiteral("A&rmer"), this);
  voieA = new QRadioButton(QStringLiteral("Voie A"), this);
  voieB = new QRadioButton(QStringLiteral("Voie B"), this);
  montant = new QRadioButton(QStringLiteral("mon&tant"), this);
  descendant = new QRadioButton(QStringLiteral("&descendant"), this);
  niveau = new QLabel(this);
  hysteresis = new QDoubleSpinBox(this);
  holdoff = new QDoubleSpinBox(this);
  pretrigger = new QSpinBox(this);
  etat = new QLabel(this);
  comptes = new QLabel(this);
  regard = new QSlider(Qt::Horizontal, this);
  regardTemps = new QLabel(this);

  // Gives the decimal fields the same form as frenchNumber(), so 0.05 is shown with a comma and
  // large values are not grouped.
  QLocale french(QLocale::French);
  french.setNumberOptions(QLocale::OmitGroupSeparator);
  hysteresis->setLocale(french);
  hysteresis->setRange(0, 1);
  hysteresis->setDecimals(2);
  hysteresis->setSingleStep(0.01);
  hysteresis->setSuffix(QStringLiteral(" div"));
  holdoff->setLocale(french);
  holdoff->setRange(0, 10);
  holdoff->setDecimals(4);
  holdoff->setSingleStep(0.001);
  holdoff->setSuffix(QStringLiteral(" s"));
  pretrigger->setRange(0, 90);
  pretrigger->setSingleStep(10);
  pretrigger->setSuffix(QStringLiteral(" %"));
  for (QAbstractSpinBox* b : std::initializer_list<QAbstractSpinBox*>{hysteresis, holdoff, pretrigger})
    b->setKeyboardTracking(false);  // a number applies once typed, not digit by digit
  // An arrow key on the slider moves one division and a page step one screen, matching lookStep().
  regard->setSingleStep(divisionFrames);
  regard->setPageStep(screenFrames);
  for (QLabel* l : {niveau, etat, comptes, regardTemps}) l->setTextInteractionFlags(Qt::TextSelectableByMouse);

  const std::pair<QWidget*, const char*> names[] = {
      {automatique, "automatique"}, {normal, "normal"},         {monocoup, "monocoup"},   {armer, "armer"},
      {voieA, "voieA"},             {voieB, "voieB"},           {montant, "montant"},     {descendant, "descendant"},
      {niveau, "niveau"},           {hysteresis, "hysteresis"}, {holdoff, "holdoff"},     {pretrigger, "pretrigger"},
      {etat, "etat"},               {comptes, "comptes"},       {regard, "regard"},       {regardTemps, "regardTemps"}};
  for (auto [w, name] : names) w->setObjectName(QString::fromUtf8(name));
  hysteresis->setAccessibleName(QStringLiteral("Hystérésis en divisions"));
  holdoff->setAccessibleName(QStringLiteral("Holdoff en secondes"));
  pretrigger->setAccessibleName(QStringLiteral("Pré-déclenchement en pour cent de l'image"));
  regard->setAccessibleName(QStringLiteral("Regard en arrière"));

  auto* modes = new QButtonGroup(this);
  auto* sources = new QButtonGroup(this);
  auto* fronts = new QButtonGroup(this);
  auto* layout = new QVBoxLayout(this);
  auto* modeRow = group(this, "Mode", {automatique, normal, monocoup}, modes);
  // The cast holds because group() gives its box a QHBoxLayout. That row already ends in a
  // stretch, so the button lands at its right end.
  static_cast<QHBoxLayout*>(modeRow->layout())->addWidget(armer);
  layout->addWidget(modeRow);
  auto* edgeRow = new QHBoxLayout;
  edgeRow->addWidget(group(this, "Source", {voieA, voieB}, sources));
  edgeRow->addWidget(group(this, "Front", {montant, descendant}, fronts));
  layout->addLayout(edgeRow);
  layout->addWidget(niveau);
  auto* numbers = new QGridLayout;
  const std::pair<const char*, QWidget*> captioned[] = {
      {"&Hystérésis", hysteresis}, {"H&oldoff", holdoff}, {"&Pré-déclenchement", pretrigger}};
  int column = 0;
  for (auto [caption, w] : captioned) {
    auto* l = new QLabel(QString::fromUtf8(caption), this);
    // Without a buddy the letter marked by & in the caption would not lead to the field.
    l->setBuddy(w);
    numbers->addWidget(l, 0, column);
    numbers->addWidget(w, 1, column++);
  }
  layout->addLayout(numbers);
  layout->addWidget(etat);
  layout->addWidget(comptes);
  auto* back = new QGroupBox(QStringLiteral("Regard en arrière (arrêté)"), this);
  back->setAccessibleName(back->title());
  auto* backRows = new QVBoxLayout(back);
  backRows->addWidget(regard);
  backRows->addWidget(regardTemps);
  layout->addWidget(back);
  layout->addStretch();
  // Only the width is scaled by hand. The height comes from the size hint, which is why this
  // follows the filling of the layout.
  resize(static_cast<int>(std::lround(420 * zoom)), sizeHint().height());

  // Connected after the ranges were set, so construction triggers no action. idClicked answers
  // clicks and not setChecked(), so a mode set by refresh() does not come back here.
  connect(modes, &QButtonGroup::idClicked, this, [this](int id) { actions_.mode(id); });
  connect(sources, &QButtonGroup::idClicked, this, [this](int id) { actions_.source(id); });
  // Id 1 is descendant, the second button of its list.
  connect(fronts, &QButtonGroup::idClicked, this, [this](int id) { actions_.falling(id == 1); });
  connect(armer, &QPushButton::clicked, this, [this] { actions_.arm(); });
  connect(hysteresis, &QDoubleSpinBox::valueChanged, this, [this](double v) { actions_.hysteresis(v); });
  connect(holdoff, &QDoubleSpinBox::valueChanged, this, [this](double v) { actions_.holdoff(v); });
  connect(pretrigger, &QSpinBox::valueChanged, this, [this](int v) { actions_.pretrigger(v); });
  // The slider counts frames from the earliest picture. With first at 5000, a position of 120 asks
  // for frame 5120.
  connect(regard, &QSlider::valueChanged, this, [this](int v) {
    if (lookBack_) actions_.lookTo(lookBack_->first + static_cast<uint64_t>(v));
  });
  addWindowShortcut(*this, "Ctrl+S", [this] { actions_.save(); });
  addWindowShortcut(*this, "Ctrl+C", [this] { actions_.copy(); });
  // Page Up goes back a screen, on the slider as in the window.
  regard->installEventFilter(this);
  follow_.setInterval(refreshMs);
  connect(&follow_, &QTimer::timeout, this, &Declenchement::refresh);
  refresh();
}

// Takes one view and fills every control from it, so mode, counts and look back belong to the same
// moment. The blockers last until the function returns. A mode other than 1 or 2 is shown as Auto.
void Declenchement::refresh() {
  const TriggerView v = actions_.view();
  // What the instrument says is shown without calling it back.
  const QSignalBlocker blocks[] = {QSignalBlocker(automatique), QSignalBlocker(normal),   QSignalBlocker(monocoup),
                                   QSignalBlocker(voieA),       QSignalBlocker(voieB),    QSignalBlocker(montant),
                                   QSignalBlocker(descendant),  QSignalBlocker(hysteresis), QSignalBlocker(holdoff),
                                   QSignalBlocker(pretrigger),  QSignalBlocker(regard)};
  (v.mode == 1 ? normal : v.mode == 2 ? monocoup : automatique)->setChecked(true);
  (v.source == 1 ? voieB : voieA)->setChecked(true);
  (v.falling ? descendant : montant)->setChecked(true);
  // A field with the focus may hold a half-typed number, so it is left as it is; the first refresh
  // after the focus leaves brings it back in line with the instrument.
  if (!hysteresis->hasFocus()) hysteresis->setValue(v.hysteresis);
  if (!holdoff->hasFocus()) holdoff->setValue(v.holdoff);
  if (!pretrigger->hasFocus()) pretrigger->setValue(v.pretrigger);
  niveau->setText(QStringLiteral("Niveau : ") + text(v.level) + QStringLiteral(" (Trigger de la voie ") +
                  (v.source == 1 ? QStringLiteral("B") : QStringLiteral("A")) + QStringLiteral(", fenêtre principale)"));
  etat->setText(text(v.status));
  if (v.counting)
    comptes->setText(QStringLiteral("Déclenchements : %1 (%2), non affichés : %3")
                         .arg(v.triggers)
                         .arg(text(perSecondText(v.perSecond)))
                         .arg(v.unshown));
  else
    comptes->setText(QStringLiteral("Déclenchements : en Auto, chaque tampon est affiché"));

  // Kept as a member because the slider's handler and the keys run between refreshes and need the
  // range that is on screen.
  lookBack_ = v.lookBack;
  regard->setEnabled(lookBack_.has_value());
  if (lookBack_) {
    // Frame numbers are 64-bit and the slider's values are int, so it is given distances from
    // first instead. The range is set before the value, as a value outside the old range would be
    // clamped.
    regard->setRange(0, static_cast<int>(lookBack_->last - lookBack_->first));
    regard->setValue(static_cast<int>(lookBack_->at - lookBack_->first));
    // Time back from the latest picture, zero or negative: last 48000, at 24000 and a rate of
    // 48000 give -0.5 s. The floor of 1 keeps a rate of 0 from dividing by zero.
    const double seconds = -static_cast<double>(lookBack_->last - lookBack_->at) / std::max<uint32_t>(lookBack_->rate, 1);
    regardTemps->setText(QStringLiteral("Image à ") + frenchNumber(seconds, 3) +
                         QStringLiteral(" s de la dernière ; ← → : une division, Pg.Préc. Pg.Suiv. : un écran"));
  } else {
    // An empty range puts the slider at 0; it is already disabled at this point.
    regard->setRange(0, 0);
    regardTemps->setText(QStringLiteral("Rien à revoir pendant l'acquisition"));
  }
  regard->setAccessibleDescription(regardTemps->text());
}

void Declenchement::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The timer runs only while the window is shown. The direct refresh() after it avoids showing
  // old figures for the first 250 ms.
  follow_.start();
  refresh();
}

void Declenchement::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  follow_.stop();
}

namespace {
// Keys that move the look back: earlier to the left and up, later to the right and down.
int64_t lookStep(int key) {
  // The result is a signed number of frames; 0 means the key is not one of these, and
  // keyPressEvent() then passes it on.
  switch (key) {
    case Qt::Key_Left: return -divisionFrames;
    case Qt::Key_Right: return divisionFrames;
    case Qt::Key_PageUp: return -screenFrames;
    case Qt::Key_PageDown: return screenFrames;
    default: return 0;
  }
}
}  // namespace

// Sees the slider's keys before the slider does. QSlider by itself raises its value on Page Up,
// which here would go to later frames. Returning true keeps the key from being handled a second
// time. The left and right arrows are let through, and the slider's own step then reaches
// lookTo().
bool Declenchement::eventFilter(QObject* watched, QEvent* e) {
  if (watched == regard && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if ((key == Qt::Key_PageUp || key == Qt::Key_PageDown) && lookBack_) {
      actions_.lookBy(lookStep(key));
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

// Gets the keys that the focused control has not used. Escape closes the window at any time; the
// look-back keys act only while there is a range to move in and otherwise go on to QWidget.
void Declenchement::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if (const int64_t step = lookStep(e->key()); step != 0 && lookBack_) {
    actions_.lookBy(step);
    return;
  }
  QWidget::keyPressEvent(e);
}
