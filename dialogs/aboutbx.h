// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/wavein/wave_types.h"
#include "dialogs/capacite.h"
#include "dialogs/picture.h"
#include "platform/widgets/command_button.h"
#include "platform/widgets/control_group.h"
#include "platform/widgets/form.h"
#include "platform/widgets/label.h"

// The about box and its controls, as built for one opening.
class AboutBox : public Form {
 public:
  // reportCaps is the record the capability report reads into.
  // reportEnd: what the capability report writes after its own lines.
  explicit AboutBox(WAVEINCAPS& reportCaps, ReportEnd reportEnd = {});

  CommandButton* Command1;
  CommandButton* config;
  Picture* Image1;
  Picture* Image2;
  ControlGroup<Label> Label1;
};

// Opens the about box, modal; returns once it has been closed. reportCaps is the
// record the capability report reads into.
void showAboutBox(WAVEINCAPS& reportCaps, ReportEnd reportEnd = {});
