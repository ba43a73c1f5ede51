// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <string_view>

// Qt object name of a control: its name, with the index for grouped controls ("ms(12)").
QString controlName(std::string_view name, int index = -1);
