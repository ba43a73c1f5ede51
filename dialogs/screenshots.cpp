// SPDX-License-Identifier: GPL-3.0-or-later
// Saves pictures of the about box and of the capability report for the documentation:
//   dialog_screenshots <folder>   (writes aboutbx.png and capacite.png there)
// Works on any Qt platform, offscreen included; the report shows the selected input's
// capabilities (TRAZAN_INPUT=demo gives the same pictures on every machine).
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

#include "dialogs/aboutbx.h"
#include "dialogs/capacite.h"
#include "platform/widgets/widget_defaults.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  initWidgetDefaults();
  const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  folder.mkpath(QStringLiteral("."));

  int saved = 0;
  auto save = [&](QWidget& w, const char* file) {
    const QString path = folder.filePath(QString::fromUtf8(file));
    if (w.grab().save(path)) {
      ++saved;
    } else {
      std::fprintf(stderr, "dialog_screenshots: cannot write %s\n", qPrintable(path));
    }
  };

  // Each dialog is modal: act on whichever is in front, once per state, from the timer.
  bool aboutTaken = false, reportTaken = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* front = QApplication::activeModalWidget();
    if (!front || !front->isVisible()) return;
    if (auto* box = dynamic_cast<AboutBox*>(front)) {
      if (!aboutTaken) {
        aboutTaken = true;
        save(*box, "aboutbx.png");
        QTimer::singleShot(0, box->config, [box] { box->config->click(); });
      } else if (reportTaken) {
        box->close();
      }
    } else if (auto* report = dynamic_cast<Capacite*>(front); report && !reportTaken) {
      reportTaken = true;
      save(*report, "capacite.png");
      report->close();
    }
  });
  poll.start(50);
  // A dialog that never shows must not keep the program waiting.
  QTimer::singleShot(10000, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
  });

  WAVEINCAPS caps{};
  showAboutBox(caps);
  return saved == 2 ? 0 : 1;
}
