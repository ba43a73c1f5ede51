#include "dialogs/aboutbx.h"

void showAboutBox(WAVEINCAPS&) {}
