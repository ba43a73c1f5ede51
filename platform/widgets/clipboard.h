// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <string_view>

// Puts a picture and a text on the clipboard together: a program that pastes takes the
// one it can use.
void copyToClipboard(const QImage& image, std::string_view text);
