// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Check boxes and option buttons are one kind of control.
#include "platform/widgets/toggle_button.h"
