#pragma once
#include "capture/wave_in.h"

// Opens the about box, modal; returns once it has been closed. reportCaps is the
// record the capability report reads into.
void showAboutBox(WAVEINCAPS& reportCaps);
