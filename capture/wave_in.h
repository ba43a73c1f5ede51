// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Moved beside its implementation; kept while older includes are replaced.
#include "platform/wavein/wave_in.h"
