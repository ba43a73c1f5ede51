// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFont>
#include <string_view>

// A font by the name and point size a form asks for. Names that this desktop lacks
// map to the nearest face (a cursive one for "Script"). Nothing of it comes from the
// desktop's own font.
QFont fontByName(std::string_view name, double points);

// The toolkit's default dialog font: that of every control that names no font.
QFont dialogFont();
