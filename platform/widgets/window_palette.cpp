// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/window_palette.h"

#include <QStyle>
#include <QStyleFactory>
#include <memory>

#include "platform/widgets/colour.h"

namespace {
const QPalette& lightPalette() {
  static const QPalette palette = [] {
    // The light palette that the toolkit's own style shows on a desktop without a
    // theme, whatever style or colours the desktop asks for.
    const std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p = style ? style->standardPalette() : QPalette(Qt::lightGray);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      p.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    // Set, not inherited: the desktop's palette then fills in nothing.
    for (int g = 0; g < QPalette::NColorGroups; ++g)
      for (int r = 0; r < QPalette::NColorRoles; ++r) {
        const auto group = static_cast<QPalette::ColorGroup>(g);
        const auto role = static_cast<QPalette::ColorRole>(r);
        p.setBrush(group, role, p.brush(group, role));
      }
    return p;
  }();
  return palette;
}
}  // namespace

QPalette windowPalette(Rgb background) {
  QPalette p = lightPalette();
  p.setColor(QPalette::Window, toQColor(background));
  return p;
}

Rgb defaultWindowColour() {
  const QColor c = lightPalette().color(QPalette::Active, QPalette::Window);
  return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())};
}
