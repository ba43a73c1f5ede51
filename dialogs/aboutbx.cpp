// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/aboutbx.h"

#include "dialogs/capacite.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/window_palette.h"

namespace {

// Builds the about box from a table of texts, two pictures and two buttons, and shows it modal.
// The constructor makes the controls in stacking order and wires the buttons: one closes the box,
// the other opens the capability report over it. The caller's capability record and the report's
// closing lines are handed through to that report; the box itself does not read them.
constexpr Rgb black{0, 0, 0};
constexpr Rgb red{255, 0, 0};
constexpr Rgb blue{0, 0, 255};

// One label of the box. The index is the label's own number, independent of its row in the table:
// 8 stands below 9.
struct TextLine {
  int index;
  TwipRect place;
  double points;
  Rgb colour;
  const char* caption;
};

// Top to bottom as the box shows them; the empty ones keep their places.
const TextLine textLines[] = {
    {0, {1560, 120, 3372, 612}, 12, black, ""},
    {2, {1680, 960, 2892, 252}, 9, red, ""},
    {3, {1680, 1200, 3492, 252}, 9, red, ""},
    {4, {120, 1680, 3015, 375}, 12, blue, "Configuration \"conseillée\":"},
    {5, {480, 2040, 972, 252}, 9, black, "-486 dx² 66 "},
    {6, {480, 2280, 1572, 252}, 9, black, "-Ecran 1024 x 768"},
    {7, {480, 2520, 3735, 255}, 9, black, "-Carte son compatible soundbalster pro 16 bit"},
    {9, {120, 2880, 1815, 255}, 12, blue, "Caracteristiques:"},
    {8, {480, 3240, 2892, 252}, 9, black, "-Oscilloscope 2 Voies temps reel"},
    {1, {480, 3480, 2892, 252}, 9, black, "-2 voies Te=5khz -> 50Khz"},
    {12, {480, 3720, 2892, 252}, 9, black, "-Fonctions  XY / Ground  / Décalage "},
    {13, {1440, 3960, 2052, 252}, 9, black, "Trigger / inverse / échelle"},
    {11, {480, 4200, 2892, 252}, 9, black, "-Mesure des tensions et fréquences"},
};

}  // namespace

AboutBox::AboutBox(WAVEINCAPS& reportCaps, ReportEnd reportEnd) : Form("aboutbx") {
  setCaption("Trazan view");
  setWindowIcon(dialogIcon());
  // The form and its labels share this colour, so a label's background matches the window around
  // it.
  const Rgb window = defaultWindowColour();
  setBackColor(window);

  // Children stack in the order they are made: the pictures at the bottom, so every
  // text and both buttons stay on top of them.
  Image1 = new Picture(this, "Image1", QStringLiteral(":/dialogs/aboutbx-reader.png"), {-120, -120, 2532, 2352},
                       "Dessin : un lecteur penché sur un livre ouvert");
  Image2 = new Picture(this, "Image2", QStringLiteral(":/dialogs/aboutbx-chip.png"), {3600, 3600, 1152, 912},
                       "Dessin : un circuit intégré");

  for (const TextLine& t : textLines) {
    auto* l = new Label(this, "Label1", t.index, t.caption, t.place, {.centred = false, .foreColour = t.colour, .backColour = window});
    l->setFont(fontByName("Times New Roman", t.points));
    Label1.add(l);
  }

  Command1 = new CommandButton(this, "Command1", "OK", {3600, 1800, 1092, 492});
  Command1->setFont(fontByName("Times New Roman", 12));
  config = new CommandButton(this, "config", "Config", {3600, 2880, 1092, 492});

  Command1->onClick = [this] { close(); };
  // The record is captured by reference and must outlive the box; the callback is moved into the
  // closure and lives as long as the button's handler.
  config->onClick = [&reportCaps, end = std::move(reportEnd)] { showCapabilities(reportCaps, end); };
}

void showAboutBox(WAVEINCAPS& reportCaps, ReportEnd reportEnd) {
  // The box is local: showModal() returns after closing, so the controls and their closures last
  // for the whole showing.
  AboutBox box(reportCaps, std::move(reportEnd));
  box.setOuterWidth(5000);
  box.setOuterHeight(5000);
  box.centreOnScreen();
  box.showModal();
}
