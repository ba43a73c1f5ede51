// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The instrument's main window: the screen, one settings panel per channel, the run
// and information buttons, and the measurement timer.
#include "platform/widgets/command_button.h"
#include "platform/widgets/control_group.h"
#include "platform/widgets/drawing_area.h"
#include "platform/widgets/form.h"
#include "platform/widgets/frame.h"
#include "platform/widgets/label.h"
#include "platform/widgets/text_box.h"
#include "platform/widgets/timer.h"
#include "platform/widgets/toggle_button.h"

inline constexpr Rgb lightGrey{192, 192, 192};
inline constexpr Rgb screenCyan{0, 192, 192};
inline constexpr Rgb black{0, 0, 0};
inline constexpr Rgb white{255, 255, 255};
inline constexpr Rgb red{255, 0, 0};
inline constexpr Rgb blue{0, 0, 255};

class F1 : public Form {
 public:
  F1();  // created hidden, every control in its state at creation

  DrawingArea* ecran;
  SSFrame* voiecadrea;
  SSFrame* voiecadreb;
  SSCheck* xy;
  ControlGroup<SSCheck> ABselect;
  CommandButton* onoff;
  CommandButton* Info;
  Label* trazanview;
  Timer* Timer1;

  SSFrame *TempscadreA, *TempscadreB;
  SSFrame *TrigCadreA, *TrigCadreB;
  SSFrame *DDPA, *Frame3D2;
  SSFrame *regA, *Frame3D3;
  SSFrame *caracA, *Frame3D4;
  ControlGroup<SSCheck> terre;
  ControlGroup<SSOption> ms;
  ControlGroup<SSOption> trigA;
  ControlGroup<SSOption> ddp;
  ControlGroup<TextBox> reglage;
  ControlGroup<Label> Label1;
  Label *freqA, *VmaxA, *VminA;
  Label *freqB, *VmaxB, *VminB;

 private:
  void buildPanel(SSFrame* panel, int channel);
};

// The picture shared by every window of the program.
QIcon trazanIcon();

// The main window's outer size in layout units, as it is loaded and as start-up keeps it.
inline constexpr double f1OuterWidth = 8124, f1OuterHeight = 5000;
// The main window as start-up lays it out, before it centres it: that size, a client
// coordinate system of 181 x 97, and the screen at (2, 2) of it, 80 x 80, with 800 x
// 800 units of its own. For start-up and whatever lays the window out as it does.
void layOutForStartUp(F1& f);
