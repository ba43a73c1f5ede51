// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/layout_dump.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "app/main_loop.h"
#include "dialogs/aboutbx.h"
#include "dialogs/capacite.h"
#include "platform/wavein/wave_in_layer.h"
#include "platform/widgets/event_pump.h"
#include "platform/widgets/widget_defaults.h"

namespace {

// None of the classes tested derives from another, so the order of the tests is free. A subclass
// counts as its Qt base, and a widget matching none is an area.
QString kindOf(const QWidget* w) {
  if (qobject_cast<const QPushButton*>(w)) return QStringLiteral("button");
  if (qobject_cast<const QRadioButton*>(w)) return QStringLiteral("option");
  if (qobject_cast<const QCheckBox*>(w)) return QStringLiteral("check");
  if (qobject_cast<const QLineEdit*>(w)) return QStringLiteral("box");
  if (qobject_cast<const QLabel*>(w)) return QStringLiteral("label");
  if (qobject_cast<const QGroupBox*>(w)) return QStringLiteral("frame");
  return QStringLiteral("area");
}

// Pixels back to layout units through the window's own ratio, so that whatever the
// screen's resolution the places come out as designed (to the pixel's rounding).
QJsonObject layoutOf(const Form& form) {
  // Layout units per pixel, for each axis: a client area of 6000 units shown 400 pixels wide gives
  // 15, so a control 20 pixels in is written at 300.
  const double sx = form.clientWidthTwips() / form.width(), sy = form.clientHeightTwips() / form.height();
  QJsonObject controls;
  // The search is recursive, so controls inside frames are listed too. Names are the keys: of two
  // widgets with the same name only the last would remain.
  for (const QWidget* w : form.findChildren<QWidget*>()) {
    if (w->objectName().isEmpty() || w->objectName().startsWith(QStringLiteral("qt_"))) continue;
    // A widget's own position is relative to its parent, so a control in a frame has to be mapped
    // to the window.
    const QPoint at = w->mapTo(&form, QPoint(0, 0));
    controls[w->objectName()] = QJsonObject{
        {QStringLiteral("kind"), kindOf(w)},
        {QStringLiteral("rect"), QJsonArray{std::round(at.x() * sx), std::round(at.y() * sy),
                                            std::round(w->width() * sx), std::round(w->height() * sy)}}};
  }
  return {{QStringLiteral("title"), form.windowTitle()},
          {QStringLiteral("client"), QJsonArray{form.clientWidthTwips(), form.clientHeightTwips()}},
          {QStringLiteral("controls"), controls}};
}

// A dialog as its opening builds it: read once it is up, then closed.
void readDialog(QJsonObject& into, const std::function<void()>& open) {
  // open() must stay in an event loop until the dialog closes: the timer ticks only there, and it
  // ends with this function.
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* form = dynamic_cast<Form*>(QApplication::activeModalWidget());
    // Not up yet: the next tick, 10 ms later, looks again.
    if (!form || !form->isVisible()) return;
    into[form->objectName()] = layoutOf(*form);
    form->close();
  });
  watch.start();
  open();
}

}  // namespace

bool wantsLayoutDump(int argc, char** argv) { return argc > 1 && std::strcmp(argv[1], "--dump-layout") == 0; }

int dumpLayout() {
  // Nothing of the desktop or the sound system is needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Read by the input layer below, which is given no backend of its own.
  setenv("TRAZAN_INPUT", "demo", 1);
  // QApplication keeps references to argc and argv, so they must outlive it. It gets only the
  // name, never the program's real arguments.
  static int argc = 1;
  static char name[] = "trazan";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  initWidgetDefaults();
  WaveInLayer waveIn(&wakeEventPump);

  QJsonObject forms;
  {
    Trazan t(&waveIn);
    // Called directly rather than through the load event, whose main loop would not return.
    startUp(t);  // the window as the program shows it, the screen placed
    forms[t.f1.objectName()] = layoutOf(t.f1);
    readDialog(forms, [&] { showAboutBox(t.reportCaps); });
    readDialog(forms, [&] { showCapabilities(t.reportCaps); });
    // The start-up may have opened the input; it is closed while the window and the layer still
    // exist.
    closeCapture(t.capture);
  }
  const QByteArray json = QJsonDocument(forms).toJson(QJsonDocument::Indented);
  return std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout) == static_cast<size_t>(json.size())
             ? 0
             : 1;
}
