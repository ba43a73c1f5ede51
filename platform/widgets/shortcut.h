// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QWidget>
#include <functional>
#include <string_view>

// A key of the whole window: it works whichever of its controls has the focus. keys in
// Qt's portable form ("Ctrl+S").
void addWindowShortcut(QWidget& window, std::string_view keys, std::function<void()> action);
// The text a control shows when the pointer rests on it; lines apart with "\n".
void setToolTipText(QWidget& w, std::string_view text);
