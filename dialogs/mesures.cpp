// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/mesures.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dialogs/etalonnage.h"
#include "dialogs/own_window.h"
#include "measure/figure_text.h"
#include "platform/widgets/picture_files.h"
#include "platform/widgets/save_dialog.h"
#include "platform/widgets/shortcut.h"
#include "platform/widgets/zoom.h"

namespace {
// How often the table is written: twice a second, as the main window's readouts, since
// a text that changes faster could not be read; and how often at most a new picture is
// drawn: often enough to follow a signal by eye, seldom enough that the window costs
// the instrument little.
constexpr int followMs = 500;
constexpr int drawMs = 40;
// Both arrays are indexed by channel number: 0 is A and 1 is B, as in the traces and in the data
// of the niveaux entries.
constexpr const char* channelNames[] = {"A", "B"};
const QColor channelColour[2] = {QColor(192, 0, 0), QColor(0, 0, 192)};

// The length is passed along because a string_view need not end in a zero.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A figure that is not ok reads as missingText here; refreshTable puts its reason in the tooltip.
std::string valueText(const Figure& f, std::string_view unit) {
  return f.ok() ? figureText(f.value, unit) : std::string(missingText);
}

// The rows of the table: each figure of each channel shown, the pair's when both are.
struct Row {
  Measure measure;
  int channel;
};
// Rows follow the order of measureTable(), A before B. A channel without samples gets no row, and
// a pair measure gets a single row, filed under channel 1, only when both have samples. With one
// plain measure and one pair measure, two channels shown give three rows and A alone gives one.
std::vector<Row> rowsFor(const MesuresSource::Shown& s) {
  const bool a = !s.traces[0].samples.empty(), b = !s.traces[1].samples.empty();
  std::vector<Row> rows;
  for (const MeasureRow& r : measureTable()) {
    if (r.pair) {
      if (a && b) rows.push_back({r.measure, 1});
      continue;
    }
    if (a) rows.push_back({r.measure, 0});
    if (b) rows.push_back({r.measure, 1});
  }
  return rows;
}

// The order must match the header labels set in the constructor. The comparisons with last and
// count rely on it too: the five columns from last to deviation hold values and share one width,
// and columns, being after the others, is their number.
enum Column { name, channel, last, lowest, highest, mean, deviation, count, columns };
}  // namespace

// Widgets are made and filled before any signal is connected: adding the first entry to niveaux
// changes its current index, which would otherwise call cursorsChanged before plot and table
// exist.
Mesures::Mesures(QWidget* mainWindow, MesuresSource& source) : QWidget(mainWindow, Qt::Window), source_(source) {
  const double zoom = dressOwnWindow(*this, "Mesures", "Mesures");

  curseurs = new QCheckBox(QStringLiteral("&Curseurs"), this);
  niveaux = new QComboBox(this);
  niveaux->addItem(QStringLiteral("Voie A"), 0);
  niveaux->addItem(QStringLiteral("Voie B"), 1);
  remise = new QPushButton(QStringLiteral("&Remise à zéro"), this);
  etalonnage = new QPushButton(QStringLiteral("É&talonnage…"), this);
  plot = new MesuresPlot(this);
  table = new QTableWidget(0, columns, this);
  table->setHorizontalHeaderLabels({QStringLiteral("Mesure"), QStringLiteral("Voie"), QStringLiteral("Dernière"),
                                    QStringLiteral("Min"), QStringLiteral("Max"), QStringLiteral("Moyenne"),
                                    QStringLiteral("σ"), QStringLiteral("Nombre")});
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Columns as wide as the widest figure, set once: fitting them to their contents at
  // each new figure would lay out every cell's text again.
  QHeaderView* head = table->horizontalHeader();
  const QFontMetrics fm = table->fontMetrics();
  const int pad = static_cast<int>(std::lround(14 * zoom));
  head->setSectionResizeMode(QHeaderView::Fixed);
  head->setSectionResizeMode(name, QHeaderView::Stretch);
  head->resizeSection(channel, fm.horizontalAdvance(QStringLiteral("B/A")) + pad);
  // The width comes from sample texts measured in the table's own font, so it follows the zoom and
  // the font in use; the widest of the five decides.
  int figure = 0;
  for (const char* widest : {"-888.8 mV", "10000.0 Hz", "-179.9 °", "888.88 µs", "-88.88 dB"})
    figure = std::max(figure, fm.horizontalAdvance(QString::fromUtf8(widest)));
  for (int c = last; c < count; ++c) head->resizeSection(c, figure + pad);
  // Room for six digits, enough for 999999 pictures counted.
  head->resizeSection(count, fm.horizontalAdvance(QStringLiteral("888888")) + pad);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + static_cast<int>(std::lround(6 * zoom)));
  table->setAccessibleName(QStringLiteral("Mesures"));
  etat = new QLabel(this);
  const std::pair<QWidget*, const char*> names[] = {{curseurs, "curseurs"}, {niveaux, "niveaux"},
                                                    {remise, "remise"},     {etalonnage, "etalonnage"},
                                                    {table, "mesures"},
                                                    {etat, "etat"}};
  for (auto [w, n] : names) w->setObjectName(QString::fromUtf8(n));

  auto* controls = new QHBoxLayout;
  controls->addWidget(curseurs);
  auto* levelsCaption = new QLabel(QStringLiteral("&Niveaux sur"), this);
  // The buddy is what makes the caption's Alt+N move the focus to the combo box.
  levelsCaption->setBuddy(niveaux);
  controls->addWidget(levelsCaption);
  controls->addWidget(niveaux);
  controls->addStretch();
  controls->addWidget(remise);
  controls->addWidget(etalonnage);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(plot, 3);
  layout->addWidget(table, 2);
  layout->addWidget(etat);
  resize(static_cast<int>(std::lround(760 * zoom)), static_cast<int>(std::lround(760 * zoom)));
  setTabOrder(curseurs, niveaux);
  setTabOrder(niveaux, remise);
  setTabOrder(remise, etalonnage);
  setTabOrder(etalonnage, plot);
  setTabOrder(plot, table);

  // The change starts from the plot's cursors, so the other positions are kept. Hiding them also
  // clears the focus: the drawing numbers the cursors 0 to 3, and -1 matches none.
  connect(curseurs, &QCheckBox::toggled, this, [this](bool on) {
    MesuresCursors c = plot->picture().cursors;
    c.shown = on;
    if (!on) c.focused = -1;
    cursorsChanged(c);
  });
  connect(niveaux, &QComboBox::currentIndexChanged, this, [this](int) {
    MesuresCursors c = plot->picture().cursors;
    // The entry's data, 0 or 1, is used directly as an index into the traces and channelNames.
    c.levelChannel = niveaux->currentData().toInt();
    cursorsChanged(c);
  });
  connect(remise, &QPushButton::clicked, this, [this] {
    source_.resetStatistics();
    // Called at once so that the emptied statistics show without waiting for the timer.
    refresh();
  });
  connect(etalonnage, &QPushButton::clicked, this, [this] {
    Etalonnage dialog(this, source_);
    dialog.exec();
    // A new calibration changes the volts of a picture already drawn. refresh alone would not
    // redraw it, since the picture's number is still the one in drawn_.
    drawPicture();
    refresh();
  });
  plot->onCursors = [this](const MesuresCursors& c) { cursorsChanged(c); };
  // The time cursors first stand a quarter and three quarters across the screen.
  cursors_.time = {20, 60};
  // The span is handed over switched off, so the figures cover the whole picture until curseurs is
  // checked.
  source_.setSpan(false, cursors_.time[0], cursors_.time[1]);
  addWindowShortcut(*this, "Ctrl+S", [this] { save(); });

  follow_.setInterval(followMs);
  // The timer is only prepared here; showEvent starts it and hideEvent stops it.
  connect(&follow_, &QTimer::timeout, this, &Mesures::refresh);
  // Needed before any picture has come: its number and drawn_ are then both 0, so refresh would
  // see nothing new to draw.
  drawPicture();
  refresh();
}

// A picture arriving less than drawMs after the last drawing is skipped, not queued. With drawings
// timed from 0 ms, pictures at 15 and 30 ms are passed over and one at 45 ms is drawn. Drawings
// caused by the cursors restart the same clock.
void Mesures::pictureTaken() {
  // In the wake the picture came in, rather than one of a timer's own: the last one of
  // a run that stops is drawn by the next refresh.
  if (drawnAt_.isValid() && drawnAt_.elapsed() < drawMs) return;
  drawPicture();
}

// Gathers the source's current picture, the cursors and their readouts into one MesuresPicture and
// hands it to the plot. It draws regardless of the picture's number, so callers use it when only
// the cursors or the calibration changed.
void Mesures::drawPicture() {
  const MesuresSource::Shown s = source_.shown();
  // Waits for a first real picture, because the levels depend on its gain and shift, and happens
  // once so that levels moved later stay put.
  if (!levelsPlaced_ && s.picture > 0) {
    // The level cursors first stand two divisions above and below the centre of the
    // channel they are on, at its gain and shift.
    levelsPlaced_ = true;
    // A quarter of the height is two of the eight divisions. At gain 1 and shift 0 it is 200 units
    // from the top, so raw gives (400 - 200) * 82 = 16400, and three quarters gives -16400.
    const MesuresAxes ax = mesuresAxes(plot->size(), plot->picture());
    const MesuresTrace& t = s.traces[static_cast<std::size_t>(cursors_.levelChannel)];
    cursors_.level = {std::round(ax.raw(ax.area.top() + ax.area.height() / 4, t)),
                      std::round(ax.raw(ax.area.top() + 3 * ax.area.height() / 4, t))};
  }
  MesuresPicture p;
  p.traces = s.traces;
  p.rate = s.rate;
  p.points = s.points;
  p.cursors = cursors_;
  p.readouts = readouts(s, cursors_);
  p.zoom = mainWindowZoom();
  plot->setPicture(std::move(p));
  cursors_ = plot->picture().cursors;  // kept within the picture's points
  // Remembering the number lets refresh tell whether a picture was skipped by pictureTaken.
  drawn_ = s.picture;
  drawnAt_.start();
}

// The checkbox, the channel choice and the plot's own cursor moves all end here. The source gets
// the span before refresh reads its figures, and drawPicture is called outright because the
// picture's number has not changed.
void Mesures::cursorsChanged(const MesuresCursors& c) {
  cursors_ = c;
  source_.setSpan(c.shown, c.time[0], c.time[1]);
  drawPicture();
  refresh();
}

// Gives four lines, T1, T2, the differences and the levels, or none when the cursors are hidden.
// Their number matters to the layout: mesuresArea reserves height for each.
std::vector<std::string> Mesures::readouts(const MesuresSource::Shown& s, const MesuresCursors& c) const {
  if (!c.shown) return {};
  std::vector<std::string> lines;
  // A position outside the samples gives nothing, which also covers a channel not shown; the lines
  // then leave that channel out.
  const auto valueAt = [&s](int channel, int position) -> std::optional<double> {
    const MesuresTrace& t = s.traces[static_cast<std::size_t>(channel)];
    if (position < 0 || static_cast<std::size_t>(position) >= t.samples.size()) return std::nullopt;
    return volts(t.samples[static_cast<std::size_t>(position)], t.scale);
  };
  for (int k = 0; k < 2; ++k) {
    const int at = c.time[static_cast<std::size_t>(k)];
    std::string line = "T" + std::to_string(k + 1) + " = " + figureText(at / s.rate, "s");
    for (int ch = 0; ch < 2; ++ch)
      if (const auto v = valueAt(ch, at)) line += std::string("   ") + channelNames[ch] + " : " + figureText(*v, "V");
    lines.push_back(line);
  }
  // ΔT keeps its sign, negative when T2 stands left of T1, while 1/ΔT uses the absolute value.
  // Both cursors on one sample give no frequency, which avoids a division by zero.
  const double dt = (c.time[1] - c.time[0]) / s.rate;
  std::string line = "ΔT = " + figureText(dt, "s") + "   1/ΔT = " +
                     (dt != 0 ? figureText(1 / std::abs(dt), "Hz") : std::string(missingText));
  for (int ch = 0; ch < 2; ++ch) {
    const auto v1 = valueAt(ch, c.time[0]), v2 = valueAt(ch, c.time[1]);
    if (v1 && v2) line += std::string("   Δ") + channelNames[ch] + " = " + figureText(*v2 - *v1, "V");
  }
  lines.push_back(line);
  // Levels are kept as raw values and turned into volts by the chosen channel's scale, so a new
  // calibration changes their volts without moving them.
  const MesuresTrace& t = s.traces[static_cast<std::size_t>(c.levelChannel)];
  const double v1 = volts(c.level[0], t.scale), v2 = volts(c.level[1], t.scale);
  lines.push_back("V1 = " + figureText(v1, "V") + "   V2 = " + figureText(v2, "V") + "   ΔV = " + figureText(v2 - v1, "V") +
                  "   (voie " + channelNames[c.levelChannel] + ")");
  return lines;
}

// Runs on each timer tick and after changes made in the window. It draws first if the picture's
// number differs from the last one drawn, so the readouts taken from the plot below belong to that
// picture.
void Mesures::refresh() {
  const MesuresSource::Shown s = source_.shown();
  if (s.picture != drawn_) drawPicture();
  refreshTable(s);
  // The readouts the plot draws under it, as lines for a screen reader.
  std::string cursorsText;
  for (const std::string& l : plot->picture().readouts) cursorsText += (cursorsText.empty() ? "" : "\n") + l;
  if (plot->accessibleDescription() != text(cursorsText)) plot->setAccessibleDescription(text(cursorsText));
  const PictureStatistics& st = source_.statistics();
  // A running source with one picture counted and the cursors hidden reads "1 image depuis la
  // remise à zéro, sur toute l'image."
  std::string status;
  if (s.picture == 0)
    status = "En attente d'une image : lancez l'acquisition (ON).";
  else
    status = std::string(s.running ? "" : "Arrêté : dernière image.   ") + std::to_string(st.pictures) +
             (st.pictures == 1 ? " image" : " images") + " depuis la remise à zéro" +
             (cursors_.shown ? ", entre T1 et T2." : ", sur toute l'image.");
  etat->setText(text(status));
}

// Rewrites every cell that differs, names and channels included: going from A alone to B alone
// keeps the same number of rows while each one changes meaning.
void Mesures::refreshTable(const MesuresSource::Shown& s) {
  const std::vector<Row> rows = rowsFor(s);
  const MeasureSet& figures = source_.figures();
  const PictureStatistics& st = source_.statistics();
  const bool newRows = table->rowCount() != static_cast<int>(rows.size());
  if (newRows) table->setRowCount(static_cast<int>(rows.size()));
  // Makes a cell's item on first use and then reuses it. Text and tooltip are set only when they
  // differ, sparing the table needless updates; the default empty tip clears an old one.
  const auto put = [this](int r, int c, const std::string& t, const std::string& tip = {}) {
    QTableWidgetItem* item = table->item(r, c);
    if (!item) {
      item = new QTableWidgetItem;
      item->setTextAlignment(c >= last ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
      table->setItem(r, c, item);
    }
    const QString q = text(t);
    if (item->text() != q) item->setText(q);
    const QString tq = text(tip);
    if (item->toolTip() != tq) item->setToolTip(tq);
  };
  std::string described;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i);
    const MeasureRow& m = measureRow(rows[i].measure);
    const Figure& f = figures.of(rows[i].measure, rows[i].channel);
    const RunningStatistics& rs = st.of(rows[i].measure, rows[i].channel);
    const std::string who = m.pair ? "B/A" : channelNames[rows[i].channel];
    put(r, name, std::string(m.french));
    put(r, channel, who);
    // The colour is set on each pass since a row can move from one channel to the other.
    if (QTableWidgetItem* item = table->item(r, channel)) item->setForeground(m.pair ? QColor(Qt::black) : channelColour[rows[i].channel]);
    put(r, last, valueText(f, m.unit), f.ok() ? std::string() : std::string(f.why));
    // With nothing counted the four statistics read as missing, rather than showing the starting
    // values of an empty record, and the count shows 0.
    const bool counted = rs.count > 0;
    const std::string none(counted ? "" : missingText);
    put(r, lowest, counted ? figureText(rs.lowest, m.unit) : none);
    put(r, highest, counted ? figureText(rs.highest, m.unit) : none);
    put(r, mean, counted ? figureText(rs.mean, m.unit) : none);
    put(r, deviation, counted ? figureText(rs.deviation(), m.unit) : none);
    put(r, count, std::to_string(rs.count));
    // The spoken text gives the reason itself where the cell shows only the missing sign.
    described += std::string(m.french) + " " + who + " : " + (f.ok() ? figureText(f.value, m.unit) : std::string(f.why)) + ". ";
  }
  // Words for a screen reader, rewritten only when they change.
  if (described != described_) {
    described_ = described;
    table->setAccessibleDescription(text(described));
  }
}

// The source is told it is watched before anything is read from it, and the window is brought up
// to date now instead of at the first tick, half a second later.
void Mesures::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  source_.setWatched(true);
  follow_.start();
  drawPicture();
  refresh();
}

// Mirrors showEvent, so a hidden window has no timer running.
void Mesures::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  follow_.stop();
  source_.setWatched(false);
}

void Mesures::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // Closing hides the window, so hideEvent stops the timer on this path too.
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

namespace {
// Each extension here needs its branch in mesuresFile, which refuses the others.
constexpr FileKind mesuresKinds[] = {
    {"Tableau CSV", "csv"},
    {"Image PNG", "png"},
    {"Image vectorielle SVG", "svg"},
};
}  // namespace

void Mesures::save() {
  // The inner quotes keep the name's own letters literal; unquoted, the m and s of "mesures" would
  // be read as minutes and seconds. The .csv ending makes the table the suggested kind.
  const std::string suggested =
      QDateTime::currentDateTime().toString(QStringLiteral("'mesures-'yyyy-MM-dd-HHmmss'.csv'")).toStdString();
  saveThroughDialog(*this, "Enregistrer les mesures", UserFolder::pictures, suggested, mesuresKinds,
                    [this](const std::string& path, std::string& why) { return mesuresFile(path, why); });
}

bool Mesures::saveTo(const QString& path) {
  return saveMadeFile(path.toStdString(), [this](const std::string& n, std::string& why) { return mesuresFile(n, why); });
}

// The extension picks the content. CSV comes from the source, not from the table's cells; PNG and
// SVG repaint the plot's current picture at its on-screen size. An unknown extension returns
// nothing and fills why.
std::optional<std::string> Mesures::mesuresFile(const std::string& path, std::string& why) {
  const std::string ext = extensionOf(path);
  if (ext == "csv") return source_.measurementsCsv();
  const MesuresPicture& p = plot->picture();
  const QSizeF size = plot->size();
  const auto draw = [&](QPainter& painter) { drawMesures(painter, size, p); };
  if (ext == "png") return paintedPng(size, plot->devicePixelRatioF(), draw);
  if (ext == "svg") return paintedSvg(size, "Mesures", draw);
  why = "format inconnu : choisissez un nom en .csv, .png ou .svg";
  return std::nullopt;
}
