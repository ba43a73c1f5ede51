// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/fonts.h"

#include <QStringList>

QFont fontByName(std::string_view name, double points) {
  const QString family = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  // From a plain font, not the desktop's: a bold, wide or spaced desktop font must not
  // leak into a font asked for by name.
  QFont f(family);
  if (name == "Script") {
    f.setFamilies({family, QStringLiteral("Z003"), QStringLiteral("URW Chancery L"), QStringLiteral("cursive")});
    f.setStyleHint(QFont::Cursive);
  } else if (name == "MS Sans Serif") {
    f.setFamilies({family, QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("sans-serif")});
    f.setStyleHint(QFont::SansSerif);
  } else if (name == "Times New Roman") {
    f.setFamilies({family, QStringLiteral("Liberation Serif"), QStringLiteral("Nimbus Roman"), QStringLiteral("serif")});
    f.setStyleHint(QFont::Serif);
  } else {
    f.setFamilies({family});
  }
  f.setPointSizeF(points);
  f.setWeight(QFont::Normal);
  f.setStyle(QFont::StyleNormal);
  f.setStretch(QFont::AnyStretch);
  // Every property counts as set, so a widget with this font keeps all of it whatever
  // font the desktop's theme gives the application later.
  f.setResolveMask(QFont::AllPropertiesResolved);
  return f;
}

QFont dialogFont() { return fontByName("MS Sans Serif", 8); }
