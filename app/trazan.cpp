// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/trazan.h"

#include <QFontMetrics>
#include <QIcon>
#include <string>

#include "app/channel_tables.h"
#include "dialogs/picture.h"
#include "platform/widgets/fonts.h"

// Builds the instrument's main window and lays it out. F1's constructor makes the screen and the
// two channel frames, has buildPanel fill each frame, then adds the window's own boxes and buttons
// and chains them all into one tab order. Controls are reached afterwards through F1's pointers or
// by index through its groups. layOutForStartUp works on a window already built: it sets the size
// again, gives the window its coordinate scale and places the screen by it.
QIcon trazanIcon() { return dialogIcon(); }

void layOutForStartUp(F1& f) {
  f.setOuterWidth(f1OuterWidth);
  f.setOuterHeight(f1OuterHeight);
  f.setScale(181, 97);
  // The rectangle is in the 181 x 97 units set just above, so the scale has to be set before it is
  // converted.
  placeTwips(f.ecran, f.scaleToTwips(2, 2, 80, 80));
  f.ecran->setScale(800, 800);
}

namespace {
// The cursive faces of this desktop run wider than the original's; a name that does not
// fit its label at the designed size is shown smaller rather than cut.
void shrinkToFit(Label* l) {
  QFont f = l->font();
  // One point is taken off at a time until the text leaves 2 pixels of the label's width free, or
  // the size is no longer above 8. From 24 points the last size tried is 8; from 8.5 it would be
  // 7.5. A font sized in pixels reports -1 here and is left as it is.
  while (f.pointSizeF() > 8 && QFontMetrics(f).horizontalAdvance(l->text()) > l->width() - 2)
    f.setPointSizeF(f.pointSizeF() - 1);
  l->setFont(f);
}
}  // namespace

F1::F1() : Form("F1") {
  setCaption("Trazan");
  setBackColor(lightGrey);
  setWindowIcon(trazanIcon());
  // The load-time size, before start-up gives the window its own.
  setOuterWidth(f1OuterWidth);
  setOuterHeight(f1OuterHeight);

  ecran = new DrawingArea(this, "ecran", {120, 120, 3518, 3791}, screenCyan, black);
  ecran->setAccessibleName(QStringLiteral("Ecran"));

  voiecadrea = new SSFrame(this, "voiecadrea", "Voie A", {3720, 0, 2052, 3852}, red);
  voiecadreb = new SSFrame(this, "voiecadreb", "Voie B", {5880, 0, 2052, 3852}, blue);
  // buildPanel fills the groups that the tab order below reads by index, so both panels must be
  // built before it.
  buildPanel(voiecadrea, 0);
  buildPanel(voiecadreb, 1);

  // The on/off and XY boxes lie over the panels' lower part but belong to the window,
  // so a disabled panel leaves them usable.
  xy = new SSCheck(this, "xy", -1, "Y/X", {4680, 3360, 612, 156});
  auto* a = new SSCheck(this, "ABselect", 0, "A on/off", {3780, 3600, 975, 150});
  auto* b = new SSCheck(this, "ABselect", 1, "B on/off", {5940, 3600, 1095, 150});
  // Channel A starts switched on; B keeps the value its box is created with.
  a->setValue(vbTrue);
  ABselect.add(a);
  ABselect.add(b);
  xy->raise();
  a->raise();
  b->raise();

  onoff = new CommandButton(this, "onoff", "ON", {60, 4020, 1095, 375});
  // armSingle and armSnapshot look at this button's own enabled state before starting an
  // acquisition, and do not start one while it is disabled.
  onoff->setEnabled(false);
  Info = new CommandButton(this, "Info", "Info", {2520, 4020, 1092, 372});

  trazanview = new Label(this, "trazanview", -1, "Trazan view", {6300, 3960, 1608, 540},
                         {.centred = true, .foreColour = {}, .backColour = lightGrey});
  trazanview->setFont(fontByName("Script", 24));
  trazanview->setWordWrap(false);
  // Comes after setFont, because it measures the text in the font the label has at that moment.
  shrinkToFit(trazanview);

  // No onTick is set here, so code that calls it directly must test it first, as lookBackTo does.
  Timer1 = new Timer(this, "Timer1", 500, true);

  // Keyboard focus order: the screen, channel A's panel top to bottom, channel B's
  // panel bottom to top, then the buttons and the boxes at the foot.
  std::vector<QWidget*> order{ecran};
  for (int k = 0; k < 9; ++k) order.push_back(&ms(k));
  for (int k = 0; k < 4; ++k) order.push_back(&trigA(k));
  order.push_back(&terre(0));
  for (int k = 0; k < 3; ++k) order.push_back(&reglage(k));
  // Channel A's part ends with ddp and channel B's begins with it, since B is gone through in the
  // reverse order. B's indices here start at 10, except in terre, which is numbered by channel.
  for (int k = 0; k < 3; ++k) order.push_back(&ddp(k));
  for (int k = 0; k < 3; ++k) order.push_back(&ddp(10 + k));
  for (int k = 0; k < 3; ++k) order.push_back(&reglage(10 + k));
  order.push_back(&terre(1));
  for (int k = 0; k < 4; ++k) order.push_back(&trigA(10 + k));
  for (int k = 0; k < 9; ++k) order.push_back(&ms(10 + k));
  for (QWidget* w : {static_cast<QWidget*>(Info), static_cast<QWidget*>(onoff), static_cast<QWidget*>(a),
                     static_cast<QWidget*>(xy), static_cast<QWidget*>(b)})
    order.push_back(w);
  // Each call links one neighbouring pair, so the pairs must be taken from front to back for the
  // chain to hold together.
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// Fills one channel's frame and must run once for each channel. In ms, trigA, ddp and reglage the
// index is base plus the row: channel A's time bases are 0 to 8 and channel B's 10 to 18, so
// ms(12) is row 2 of channel B.
void F1::buildPanel(SSFrame* panel, int channel) {
  const bool isA = channel == 0;
  const int base = isA ? 0 : 10;
  auto frame = [&](const char* nameA, const char* nameB, const char* caption, TwipRect r) {
    return new SSFrame(panel, isA ? nameA : nameB, caption, r);
  };
  SSFrame* temps = frame("TempscadreA", "TempscadreB", "Temps", {60, 240, 915, 2055});
  SSFrame* trig = frame("TrigCadreA", "TrigCadreB", "Trigger ", {60, 2280, 915, 1035});
  SSFrame* volts = frame("DDPA", "Frame3D2", "DDP", {1020, 240, 975, 855});
  SSFrame* reg = frame("regA", "Frame3D3", "Reg", {1020, 1080, 975, 1215});
  SSFrame* carac = frame("caracA", "Frame3D4", "caract.", {1020, 2280, 975, 1035});
  (isA ? TempscadreA : TempscadreB) = temps;
  (isA ? TrigCadreA : TrigCadreB) = trig;
  (isA ? DDPA : Frame3D2) = volts;
  (isA ? regA : Frame3D3) = reg;
  (isA ? caracA : Frame3D4) = carac;

  terre.add(new SSCheck(panel, "terre", channel, "Terre", {60, 3360, 852, 192}));

  for (int k = 0; k < 9; ++k) {
    const double w = k == 8 ? 795 : 732, h = k == 8 ? 150 : 156;
    // Rows are 180 twips apart: the last, k = 8, starts at 240 + 1440 = 1680 and ends at 1830,
    // inside the frame's height of 2055.
    auto* o = new SSOption(temps, "ms", base + k, timeBaseTable[k].caption, {60, 240.0 + 180 * k, w, h});
    if (k <= 1) o->setEnabled(false);
    // Row 2 is the first one left enabled, so the starting choice is one the user could make too.
    if (k == 2) o->setValue(vbTrue);
    ms.add(o);
  }
  for (int k = 0; k < 4; ++k) {
    auto* o = new SSOption(trig, "trigA", base + k, triggerTable[k].caption, {60, 240.0 + 180 * k, 732, 156});
    if (k == 2) o->setValue(vbTrue);
    trigA.add(o);
  }
  for (int k = 0; k < 3; ++k) {
    const double w = k == 0 ? 855 : 732, h = k == 0 ? 150 : 156;
    auto* o = new SSOption(volts, "ddp", base + k, voltsTable[k].caption, {60, 240.0 + 180 * k, w, h});
    if (k == 2) o->setValue(vbTrue);
    ddp.add(o);
  }

  // Adjustment legends: group Label1 numbers channel A's 10 to 12 and channel B's 0 to 2.
  static constexpr double legendTop[3] = {240, 540, 840};
  static constexpr double legendWA[3] = {315, 252, 252}, legendHA[3] = {255, 252, 252};
  static constexpr double legendWB[3] = {315, 252, 240}, legendHB[3] = {270, 192, 216};
  const QFont legendFont = fontByName("MS Sans Serif", 7.8);
  for (int row = 0; row < 3; ++row) {
    // The legends' numbering runs opposite to the text boxes' beside them: on row 1, channel A has
    // Label1 11 and reglage 1, channel B has Label1 1 and reglage 11.
    const int legendIndex = isA ? 10 + row : row;
    auto* l = new Label(reg, "Label1", legendIndex, adjustmentTable[row].legend,
                        {60, legendTop[row], isA ? legendWA[row] : legendWB[row], isA ? legendHA[row] : legendHB[row]},
                        {.centred = true, .foreColour = {}, .backColour = {}});
    l->setFont(legendFont);
    Label1.add(l);
    reglage.add(new TextBox(reg, "reglage", base + row, adjustmentTable[row].startText,
                            {420, legendTop[row], 492, 285}, adjustmentTable[row].legend));
  }

  auto measure = [&](const char* nameA, const char* nameB, const char* caption, double top) {
    // These labels belong to no group, hence the index -1. screenDescription reads their captions
    // as they stand, so until one is set a channel that is on reads "F=, VM=, Vm=" without
    // figures.
    return new Label(carac, isA ? nameA : nameB, -1, caption, {60, top, 852, 192});
  };
  (isA ? freqA : freqB) = measure("freqA", "freqB", "F=", 240);
  (isA ? VmaxA : VmaxB) = measure("VmaxA", "VmaxB", "VM=", 480);
  (isA ? VminA : VminB) = measure("VminA", "VminB", "Vm=", 720);
}
