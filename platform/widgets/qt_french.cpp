// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/qt_french.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

// Loads the translator once and keeps it in a static, so later calls return true at once; after a
// failed load the next call tries again.
bool installQtFrench() {
  static QTranslator* french = nullptr;
  if (french) return true;
  auto* t = new QTranslator(QCoreApplication::instance());
  if (!t->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return false;
  }
  QCoreApplication::installTranslator(t);
  french = t;
  return true;
}
