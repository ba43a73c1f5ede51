// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The widget helpers a window's start-up uses together: layout units and placing,
// the screen's size, the toolkit defaults, control names and enabled flags. Each
// lives in a header of its own; include those where only one is needed.
#include "platform/widgets/colour.h"
#include "platform/widgets/control_name.h"
#include "platform/widgets/layout_units.h"
#include "platform/widgets/own_enabled.h"
#include "platform/widgets/screen_size.h"
#include "platform/widgets/widget_defaults.h"
