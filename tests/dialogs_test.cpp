// SPDX-License-Identifier: GPL-3.0-or-later
// The about box and the capability report: what they say, where they stand, and how
// they hold the rest of the program while they are open.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>

#include "dialogs/aboutbx.h"
#include "dialogs/capacite.h"
#include "dialogs/picture.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/colour.h"
#include "platform/widgets/screen_size.h"
#include "platform/widgets/window_palette.h"
#include "tests/support/app_fixture.h"

namespace {

// Centring is where a screen smaller than the window goes wrong, so this program runs on
// a screen wider than a dialog (640 x 300 pixels at 96 DPI: 9600 x 4500 layout units)
// but lower than one. The offscreen platform reads its screens when the application
// starts, so the file must exist before main.
struct LowScreen {
  // Runs during static initialisation, before main creates the application. The process id in the
  // file name keeps test programs running at the same time from sharing a file, and the last
  // argument of setenv replaces a platform already chosen in the environment.
  LowScreen() {
    path = QDir::temp().filePath(QStringLiteral("trazan-dialogs-screen-%1.json").arg(getpid()));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
      f.write(R"({"screens":[{"name":"low","x":0,"y":0,"width":640,"height":300,"logicalDpi":96}]})");
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit().constData(), 1);
  }
  // Runs after main has returned, when the platform plugin has long since read the file.
  ~LowScreen() { QFile::remove(path); }
  QString path;
} lowScreen;

// At 96 DPI a pixel is 1440 / 96 = 15 layout units, so 640 x 15 = 9600 and 300 x 15 = 4500. A
// change to the screen in LowScreen has to be repeated here.
constexpr double screenWidth = 9600, screenHeight = 4500;

// Fills a zeroed record, so the name bytes after a short text are zero. A name as long as the
// field is copied without a terminating NUL, and a longer one is cut at the field's end.
WAVEINCAPS record(uint16_t mid, uint16_t pid, uint16_t version, std::string_view name, uint32_t formats,
                  uint16_t channels) {
  WAVEINCAPS c{};
  c.wMid = mid;
  c.wPid = pid;
  c.vDriverVersion = version;
  std::memcpy(c.szPname, name.data(), std::min(name.size(), sizeof c.szPname));
  c.dwFormats = formats;
  c.wChannels = channels;
  return c;
}

// Compares whole records byte by byte, so bytes of the name field after its NUL count too.
bool sameRecord(const WAVEINCAPS& a, const WAVEINCAPS& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

using Lines = std::vector<std::string>;

// Six lines are fixed: five before the formats and the channel count after them. Numbers are
// signed 16-bit words with a blank where a minus would stand. So 778 = 3 x 256 + 10 gives " 3 .
// 10", and 0xFDFF = -513 = -2 x 256 - 1 gives "-2 .-1".
TEST(CapabilityReport, LinesOfWholeRecords) {
  struct Case {
    const char* what;
    WAVEINCAPS caps;
    Lines lines;
  } cases[] = {
      {"a card that records 44.1 kHz stereo 16-bit only",
       record(2, 104, 778, "Sound Blaster 16", WAVE_FORMAT_4S16, 2),
       {"ID Fabricant du gestionnaire :  2 ", "ID Produit :  104 ", "Version du gestionnaire :  3 . 10 ",
        "Nom Produit : Sound Blaster 16", "Formats wave reconnus en acquisition : ",
        "    44,1   kHz, Stéréo, 16 bits", "Nombre de canaux :  2"}},
      {"the record before any successful query", WAVEINCAPS{},
       {"ID Fabricant du gestionnaire :  0 ", "ID Produit :  0 ", "Version du gestionnaire :  0 . 0 ",
        "Nom Produit : ", "Formats wave reconnus en acquisition : ", "Nombre de canaux :  0"}},
      {"words above 32767 read as negative numbers", record(0xFFFF, 0x8000, 0xFDFF, "X", 0, 0xFFFF),
       {"ID Fabricant du gestionnaire : -1 ", "ID Produit : -32768 ", "Version du gestionnaire : -2 .-1 ",
        "Nom Produit : X", "Formats wave reconnus en acquisition : ", "Nombre de canaux : -1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(capabilityReportLines(c.caps), c.lines);
  }
}

// The word is signed and both parts come from a division that truncates. 0xFFFF is -1, which gives
// 0 and -1, where rounding down would give -1 and 255. 0xFF00 is -256, which gives -1 and 0.
TEST(CapabilityReport, DriverVersionSplitsTowardZero) {
  const struct {
    uint16_t word;
    const char* line;
  } cases[] = {
      {778, "Version du gestionnaire :  3 . 10 "},   {0x0100, "Version du gestionnaire :  1 . 0 "},
      {0x00FF, "Version du gestionnaire :  0 . 255 "}, {0x7FFF, "Version du gestionnaire :  127 . 255 "},
      {0xFFFF, "Version du gestionnaire :  0 .-1 "},   {0xFF00, "Version du gestionnaire : -1 . 0 "},
      {0x8000, "Version du gestionnaire : -128 . 0 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(capabilityReportLines(record(0, 0, c.word, "", 0, 2))[2], c.line);
  }
}

// The index of a text in the list below is the number of its format bit, so WAVE_FORMAT_1S16 (bit
// 3) is all[3] and WAVE_FORMAT_4S16 (bit 11) is all[11]. The order of the report follows the bits,
// not the order in which a case names them.
TEST(CapabilityReport, OneLinePerSupportedFormatInBitOrder) {
  const Lines all = {
      "    11,025 kHz, Mono,    8 bits", "    11,025 kHz, Stéréo,  8 bits", "    11,025 kHz, Mono,   16 bits",
      "    11,025 kHz, Stéréo, 16 bits", "    22,05  kHz, Mono,    8 bits", "    22,05  kHz, Stéréo,  8 bits",
      "    22,05  kHz, Mono,   16 bits", "    22,05  kHz, Stéréo, 16 bits", "    44,1   kHz, Mono,    8 bits",
      "    44,1   kHz, Stéréo,  8 bits", "    44,1   kHz, Mono,   16 bits", "    44,1   kHz, Stéréo, 16 bits",
  };
  const struct {
    uint32_t formats;
    Lines lines;
  } cases[] = {
      {0x0FFF, all},
      {0xFFFFFFFF, all},  // bits above the twelve standard ones mean nothing
      {0xFFFFF000, {}},
      {WAVE_FORMAT_1M08 | WAVE_FORMAT_4S16, {all[0], all[11]}},
      {WAVE_FORMAT_2S16 | WAVE_FORMAT_1S16, {all[3], all[7]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formats);
    const Lines lines = capabilityReportLines(record(1, 1, 0, "n", c.formats, 2));
    ASSERT_EQ(lines.size(), 6 + c.lines.size());
    EXPECT_EQ(lines[4], "Formats wave reconnus en acquisition : ");
    // Cuts off the five lines before the formats and the channel count after them, which leaves
    // the format lines alone.
    EXPECT_EQ(Lines(lines.begin() + 5, lines.end() - 1), c.lines);
    EXPECT_EQ(lines.back(), "Nombre de canaux :  2");
  }
}

// The length is counted in characters through QString, because each é takes two bytes in UTF-8 and
// the stereo texts would otherwise seem longer. The 27 leave out the four blanks that the report
// puts in front of a format.
TEST(CapabilityReport, FormatTextsAreTwentySevenCharacters) {
  for (int bit = 0; bit < 12; ++bit) {
    const std::string text = formatDescription(1u << bit);
    EXPECT_EQ(QString::fromUtf8(text.c_str()).size(), 27) << text;
  }
  // Only a value with exactly one of the twelve bits has a text: no bit, two bits together, the
  // thirteenth bit and all twelve at once give an empty string.
  for (uint32_t other : {0u, 3u, 0x1000u, 0x0FFFu}) {
    EXPECT_EQ(formatDescription(other), "") << other;
  }
}

// A character cut off by the end of the field is dropped, while a wrong byte inside the text
// becomes U+FFFD, the bytes EF BF BD. Literals such as "ab\xFF" "cd" are in two parts because a
// hex escape takes in every hex digit after it, and c and d are such digits.
TEST(CapabilityReport, ProductNameStopsAtTheFieldsEndAndNeverBreaksText) {
  const struct {
    const char* what;
    std::string field;  // up to 32 bytes; the rest of the field is zero
    std::string shown;
  } cases[] = {
      {"name with accents", "Carte intégrée", "Carte intégrée"},
      {"NUL first, text after it", std::string("\0ignored", 8), ""},
      {"no NUL at all", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
      {"two-byte character cut by the field's end", std::string(31, 'x') + "\xC3", std::string(31, 'x')},
      {"three-byte character cut by the field's end", std::string(30, 'y') + "\xE2\x82", std::string(30, 'y')},
      {"a byte that is no UTF-8", "ab\xFF" "cd", "ab\xEF\xBF\xBD" "cd"},
      {"a stray continuation byte", "ab\x80" "cd", "ab\xEF\xBF\xBD" "cd"},
      {"a control character", "a\tb\nc", "a b c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The bytes after the name field are the format word: a name read past its field
    // would show them.
    WAVEINCAPS caps = record(0, 0, 0, c.field, 0x4B4F4F42, 2);
    EXPECT_EQ(capabilityReportLines(caps)[3], "Nom Produit : " + c.shown);
  }
}

// Drives modal windows from timer callbacks. A step waits until its window is the one in
// front and its condition holds, then runs once, from a fresh callback of its own, so a
// step can open another modal window. A step that never comes fails the test and closes
// the windows, so no test hangs.
class Script {
 public:
  using Ready = std::function<bool(Form&)>;
  using Action = std::function<void(Form&)>;

  // The timers also fire inside the nested event loop of a modal window, which is what lets a
  // script act while the code that opened the window is blocked. The 20 seconds cover the whole
  // life of the Script, not a single step.
  Script() {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] { poll(); });
    poll_.start();
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, [this] { giveUp(); });
    watchdog_.start(20000);
  }
  // An empty Ready counts as a condition that holds.
  Script& when(const char* window, Action action) { return when(window, nullptr, std::move(action)); }
  // Steps run strictly in the order they are added, so they must be queued before the call that
  // opens the first window. Their lambdas run later, so whatever they capture by reference has to
  // outlive the script's run.
  Script& when(const char* window, Ready ready, Action action) {
    steps_.push_back({window, std::move(ready), std::move(action)});
    return *this;
  }
  // Between the removal of the last step from the queue and the start of its action the queue is
  // already empty; running_ covers that gap.
  bool done() const { return steps_.empty() && !running_; }

 private:
  struct Step {
    std::string window;
    Ready ready;
    Action action;
  };

  // Takes at most one step per tick, and none while the previous one still waits for its callback.
  void poll() {
    if (steps_.empty() || running_) return;
    // A message box is no Form, so the cast gives null and the script waits until that box is
    // gone. The QPointer turns null if the window is destroyed before the callback below runs.
    QPointer<Form> front = dynamic_cast<Form*>(QApplication::activeModalWidget());
    if (!front || !front->isVisible() || front->objectName().toStdString() != steps_.front().window) return;
    if (steps_.front().ready && !steps_.front().ready(*front)) return;
    Action action = std::move(steps_.front().action);
    steps_.pop_front();
    running_ = true;
    // Leaves the poll timer's handler before the action runs. Qt does not fire a timer again while
    // its own handler is still active, so an action that opened a modal window from within poll()
    // would stop the polling for as long as that window stayed open.
    QTimer::singleShot(0, [this, front, action] {
      // Cleared before the action, not after it: the action may block in a nested modal window
      // whose own steps need poll() to go on.
      running_ = false;
      if (front) action(*front);
    });
  }

  // Fails the test, drops the remaining steps and closes the visible windows except the main one,
  // so that blocked calls return. It then starts itself again each second, because code that goes
  // on after a closed window may open another.
  void giveUp() {
    ADD_FAILURE() << "the windows never reached the step for " << (steps_.empty() ? "?" : steps_.front().window);
    steps_.clear();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->objectName() != "F1") w->close();
    watchdog_.start(1000);
  }

  QTimer poll_, watchdog_;
  std::deque<Step> steps_;
  bool running_ = false;
};

// Counts hidden top-level windows too, so zero shows that a dialog was destroyed and not merely
// hidden.
int countWindows(const char* name) {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) n += w->objectName() == name;
  return n;
}

// Converts each edge on its own and takes the size as the difference of the rounded edges.
// Converting the width directly could differ by a pixel.
QRect pixelsOf(const TwipRect& r) {
  const int x0 = twipsToPixels(r.left), y0 = twipsToPixels(r.top);
  return {x0, y0, twipsToPixels(r.left + r.width) - x0, twipsToPixels(r.top + r.height) - y0};
}

// The lowest row of the report's image that holds ink, left of x.
int inkBottom(const QImage& image, int x) {
  // Scans upwards from the last row, so the first dark pixel found is on the lowest inked row. A
  // grey value under 128 counts as ink, and a blank area gives -1. Callers pass the button's left
  // edge as x, which keeps the scan to the text's side of the window.
  for (int y = image.height() - 1; y >= 0; --y)
    for (int i = 0; i < std::min(x, image.width()); ++i)
      if (qGray(image.pixel(i, y)) < 128) return y;
  return -1;
}

// Across, (9600 - 5000) / 2 = 2300. Down, (4500 - 5000) / 2 = -250: outerTop keeps that negative
// value, while the real position below is held at 0.
void expectCentred(Form& f) {
  EXPECT_EQ(f.outerWidth(), 5000);
  EXPECT_EQ(f.outerHeight(), 5000);
  EXPECT_DOUBLE_EQ(f.outerLeft(), (screenWidth - 5000) / 2);
  EXPECT_DOUBLE_EQ(f.outerTop(), (screenHeight - 5000) / 2);
  // Where the window really stands: centred across, but not above the screen's top edge.
  EXPECT_EQ(f.pos(), QPoint(twipsToPixels(2300), 0));
  // The 5000 units include the window's frame, whereas Qt's size() does not, so the frame is taken
  // off first.
  EXPECT_EQ(f.size(), QSize(twipsToPixels(5000 - Form::frameWidthTwips), twipsToPixels(5000 - Form::frameHeightTwips)));
}

// A click as the windowing system delivers it, so a window blocked by a modal one never
// sees it (a click sent to the widget itself would bypass that).
void userClick(QWidget* w) {
  QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), w->rect().center()));
}

class Dialogs : public AppFixture {
 protected:
  // Returns only once the about box has closed again, because the click runs the modal window's
  // event loop. A Script must therefore hold its steps before this call, and the checks after it
  // see the state after closing.
  void openAboutBox() { userClick(t->f1.Info); }
};

// A desktop shows the icon at many sizes; one of 32 x 32 alone is blurred up or down.
TEST(ProgramIcon, ComesAtTheSizesDesktopsShowAndDrawnAtEach) {
  const QIcon icon = dialogIcon();
  for (int side : {16, 22, 24, 32, 48, 64, 128}) {
    SCOPED_TRACE(side);
    EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side)));
    // Drawn there: the screen's black where the drawing has it, away from its lines.
    const QImage image = icon.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(side, side));
    // The point (5.5, 26.5) of a 32 x 32 grid scaled to each size, with fractions cut off: (2, 13)
    // at 16 and (11, 53) at 64.
    const QRgb screen = image.pixel(static_cast<int>(5.5 * side / 32), static_cast<int>(26.5 * side / 32));
    EXPECT_EQ(qAlpha(screen), 255);
    // The three channels are added and a small rest is allowed, since smoothing can leave the
    // black slightly off zero.
    EXPECT_LT(qRed(screen) + qGreen(screen) + qBlue(screen), 32) << std::hex << screen;
  }
}

// Builds the box directly, without the main window or an event loop. The table gives each
// control's place in layout units, which pixelsOf turns into the geometry Qt should report.
TEST_F(Dialogs, AboutBoxControls) {
  WAVEINCAPS caps{};
  AboutBox box(caps);
  EXPECT_EQ(box.windowTitle(), "Trazan view");
  EXPECT_FALSE(box.windowIcon().isNull());
  const QColor window = toQColor(defaultWindowColour());
  EXPECT_EQ(box.palette().color(QPalette::Window), window);

  constexpr QRgb black = 0xFF000000, red = 0xFFFF0000, blue = 0xFF0000FF;
  const struct {
    const char* name;
    const char* caption;
    TwipRect place;
    double points;  // 0: the default font
    QRgb colour;
  } controls[] = {
      {"Command1", "OK", {3600, 1800, 1092, 492}, 12, 0},
      {"config", "Config", {3600, 2880, 1092, 492}, 0, 0},
      {"Label1(0)", "", {1560, 120, 3372, 612}, 12, black},
      {"Label1(2)", "", {1680, 960, 2892, 252}, 9, red},
      {"Label1(3)", "", {1680, 1200, 3492, 252}, 9, red},
      {"Label1(4)", "Configuration \"conseillée\":", {120, 1680, 3015, 375}, 12, blue},
      {"Label1(5)", "-486 dx² 66 ", {480, 2040, 972, 252}, 9, black},
      {"Label1(6)", "-Ecran 1024 x 768", {480, 2280, 1572, 252}, 9, black},
      {"Label1(7)", "-Carte son compatible soundbalster pro 16 bit", {480, 2520, 3735, 255}, 9, black},
      {"Label1(9)", "Caracteristiques:", {120, 2880, 1815, 255}, 12, blue},
      {"Label1(8)", "-Oscilloscope 2 Voies temps reel", {480, 3240, 2892, 252}, 9, black},
      {"Label1(1)", "-2 voies Te=5khz -> 50Khz", {480, 3480, 2892, 252}, 9, black},
      {"Label1(12)", "-Fonctions  XY / Ground  / Décalage ", {480, 3720, 2892, 252}, 9, black},
      {"Label1(13)", "Trigger / inverse / échelle", {1440, 3960, 2052, 252}, 9, black},
      {"Label1(11)", "-Mesure des tensions et fréquences", {480, 4200, 2892, 252}, 9, black},
      {"Image1", "Dessin : un lecteur penché sur un livre ouvert", {-120, -120, 2532, 2352}, 0, 0},
      {"Image2", "Dessin : un circuit intégré", {3600, 3600, 1152, 912}, 0, 0},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    auto* w = box.findChild<QWidget*>(QString::fromUtf8(c.name));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), pixelsOf(c.place));
    EXPECT_EQ(w->accessibleName().toStdString(), c.caption);
    // Buttons and pictures have no QLabel text, so for them the table's caption is compared with
    // the accessible name only and its colour is not used.
    if (auto* l = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(l->text().toStdString(), c.caption);
      EXPECT_EQ(l->font().family(), fontByName("Times New Roman", 9).family());
      EXPECT_EQ(l->palette().color(QPalette::WindowText).rgba(), c.colour);
      // Opaque, in the window's colour, so a text stands out over the pictures.
      EXPECT_TRUE(l->autoFillBackground());
      EXPECT_EQ(l->palette().color(QPalette::Window), window);
    }
    if (c.points) {
      EXPECT_EQ(w->font().pointSizeF(), c.points);
    }
  }
  // The numbers run from 0 to 13 without 10, which makes thirteen labels.
  EXPECT_EQ(box.Label1.size(), 13u);
  EXPECT_EQ(box.Command1->font().family(), fontByName("Times New Roman", 12).family());
  EXPECT_EQ(box.config->font(), QApplication::font());

  // These are the sizes of the stored images; the rectangles they are drawn in have other
  // proportions.
  EXPECT_EQ(box.Image1->image().size(), QSize(300, 186));
  EXPECT_EQ(box.Image2->image().size(), QSize(300, 119));
  for (const QImage* image : {&box.Image1->image(), &box.Image2->image()}) {
    EXPECT_EQ(image->format(), QImage::Format_Indexed8);
    EXPECT_LE(image->colorCount(), 256);
  }

  // Stacking, bottom to top: Image1, Image2, the texts, the buttons.
  const QObjectList& order = box.children();
  auto level = [&](const QWidget* w) { return order.indexOf(w); };
  EXPECT_LT(level(box.Image1), level(box.Image2));
  for (auto [i, l] : box.Label1) {
    EXPECT_LT(level(box.Image2), level(l)) << i;
    EXPECT_LT(level(l), level(box.Command1)) << i;
    EXPECT_LT(level(l), level(box.config)) << i;
  }

  // The pictures fill their rectangles: the reader's top-left corner lies outside the box.
  box.resize(twipsToPixels(4880), twipsToPixels(4580));
  // grab() paints the box into an image although it was never shown.
  const QImage shown = box.grab().toImage();
  const QRect chip = box.Image2->geometry();
  int dark = 0;
  // Counts the dark pixels in the chip's rectangle. A tenth of its area is enough to tell a
  // drawing from the plain window colour.
  for (int y = chip.top(); y <= chip.bottom(); ++y)
    for (int x = chip.left(); x <= chip.right(); ++x) dark += qGray(shown.pixel(x, y)) < 96;
  EXPECT_GT(dark, chip.width() * chip.height() / 10) << "the chip drawing does not show";
}

// Three openings are ended in three ways: the OK button, the window's close box and Escape. The
// second opening comes from a double click on trazanview. After each, the counter shows that
// exactly one step ran, and the window count that the box is gone.
TEST_F(Dialogs, AboutBoxCentredReopenedFreshAndClosedByOkOrItsCloseBox) {
  startUp();
  QPoint firstPlace;
  int opened = 0;
  Script s;
  s.when("aboutbx", [&](Form& box) {
    ++opened;
    expectCentred(box);
    EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(countWindows("aboutbx"), 1);
    // Kept so that the second opening can be compared with it: a new box stands in the same place.
    firstPlace = box.pos();
    QTest::mouseClick(static_cast<AboutBox&>(box).Command1, Qt::LeftButton);
  });
  s.when("aboutbx", [&](Form& box) {
    ++opened;
    EXPECT_EQ(countWindows("aboutbx"), 1) << "the last opening's box was not destroyed";
    EXPECT_EQ(box.pos(), firstPlace);
    expectCentred(box);
    box.windowHandle()->close();  // the window's close box
  });
  s.when("aboutbx", [&](Form& box) {
    ++opened;
    QTest::keyClick(&box, Qt::Key_Escape);
  });
  openAboutBox();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(countWindows("aboutbx"), 0);
  QTest::mouseDClick(t->f1.trazanview, Qt::LeftButton);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(countWindows("aboutbx"), 0);
  openAboutBox();
  EXPECT_EQ(opened, 3);
  EXPECT_EQ(countWindows("aboutbx"), 0);
  EXPECT_TRUE(s.done());
}

// The desktop keeps each dialog above the window it was opened from (X11's
// WM_TRANSIENT_FOR, Wayland's xdg_toplevel.set_parent come from the transient parent),
// as a dialog: a close box, nothing to minimise or maximise, not resizable.
void expectDialogOf(Form& f, QWindow* owner) {
  // Ruled out first, because a null owner would equal the transient parent of a dialog that has
  // none.
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(f.windowHandle()->transientParent(), owner);
  EXPECT_EQ(f.windowType(), Qt::Dialog);
  EXPECT_TRUE(f.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(f.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(f.minimumSize(), f.size());
  EXPECT_EQ(f.maximumSize(), f.size());
}

// Each opening follows the chain of owners: the main window owns the about box, which owns both
// the message box of the failed query and the report.
TEST_F(Dialogs, DialogsBelongToTheWindowInFront) {
  startUp();
  // The report's failed query opens a message box over the about box.
  device->capsResult = MMSYSERR_NODRIVER;
  // Without the fixture's recorder the message box is a real QMessageBox, whose owner can be
  // looked at. The Script handles Forms only, so the timer below has to answer it.
  boxes.reset();
  QWindow* boxOwner = nullptr;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!m || !m->isVisible()) return;
    // Read before the click on Ok, while the box still exists.
    boxOwner = m->windowHandle()->transientParent();
    m->button(QMessageBox::Ok)->click();
  });
  answer.start(10);

  QWindow* aboutWindow = nullptr;
  Script s;
  // Runs twice because each opening makes a new about box, and the dialogs over it must belong to
  // that one.
  for (int opening = 0; opening < 2; ++opening) {
    s.when("aboutbx", [&](Form& box) {
      expectDialogOf(box, t->f1.windowHandle());
      // Stored before the click on config, since that click does not return until the report has
      // closed.
      aboutWindow = box.windowHandle();
      QTest::mouseClick(static_cast<AboutBox&>(box).config, Qt::LeftButton);
    });
    s.when("capacite", [&](Form& report) {
      expectDialogOf(report, aboutWindow);
      EXPECT_EQ(boxOwner, aboutWindow);
      // Cleared so that the second opening cannot pass on the owner found in the first.
      boxOwner = nullptr;
      report.close();
    });
    s.when("aboutbx", [&](Form& box) { box.close(); });
  }
  openAboutBox();
  openAboutBox();
  EXPECT_TRUE(s.done());
}

// The device's record is changed between two openings of the report, so the second can match it
// only by a new query. The drawn text is judged by its height: with one format the report has 6 +
// 1 = 7 lines, with twelve it has 6 + 12 = 18.
TEST_F(Dialogs, ReportQueriesTheDeviceAtEachOpeningOverTheAboutBox) {
  device->caps = record(2, 104, 778, "Carte de test", WAVE_FORMAT_4S16, 2);
  startUp();
  const QFontMetricsF metrics(fontByName("Times New Roman", 10));
  Script s;
  s.when("aboutbx", [&](Form& box) { QTest::mouseClick(static_cast<AboutBox&>(box).config, Qt::LeftButton); });
  s.when("capacite", [&](Form& f) {
    auto& report = static_cast<Capacite&>(f);
    EXPECT_EQ(report.windowTitle(), "Capacitée materielle");
    EXPECT_FALSE(report.windowIcon().isNull());
    expectCentred(report);
    EXPECT_EQ(report.Okcapa->geometry(), pixelsOf({3720, 3960, 1092, 492}));
    EXPECT_EQ(report.Okcapa->accessibleName(), "Ok");
    EXPECT_TRUE(sameRecord(t->reportCaps, device->caps));
    // Seven lines of text at the font's own spacing, all drawn before the window showed.
    const int bottom = inkBottom(report.retainedImage(), report.Okcapa->x());
    // The last of seven lines lies between six and seven line heights from the top, so its lowest
    // ink must too.
    EXPECT_GT(bottom, 6 * metrics.lineSpacing());
    EXPECT_LT(bottom, 7 * metrics.lineSpacing());
    // Changed while the first report is still open, for the next click on config to pick up.
    device->caps = record(3, 5, 0x0200, "Autre carte", 0x0FFF, 1);
    report.windowHandle()->close();  // the close box, like Ok, leaves the about box open
  });
  s.when("aboutbx", [&](Form& box) {
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(countWindows("capacite"), 0);
    QTest::mouseClick(static_cast<AboutBox&>(box).config, Qt::LeftButton);
  });
  s.when("capacite", [&](Form& f) {
    auto& report = static_cast<Capacite&>(f);
    EXPECT_TRUE(sameRecord(t->reportCaps, device->caps)) << "the second opening did not query the device";
    const int bottom = inkBottom(report.retainedImage(), report.Okcapa->x());
    EXPECT_GT(bottom, 17 * metrics.lineSpacing());
    EXPECT_LT(bottom, 18 * metrics.lineSpacing());
    QTest::mouseClick(report.Okcapa, Qt::LeftButton);
  });
  s.when("aboutbx", [&](Form& box) {
    EXPECT_EQ(countWindows("capacite"), 0);
    QTest::mouseClick(static_cast<AboutBox&>(box).Command1, Qt::LeftButton);
  });
  openAboutBox();
  EXPECT_TRUE(s.done());
  EXPECT_TRUE(boxes->seen.empty());
}

TEST_F(Dialogs, FailedQueryIsReportedThenTheRecordIsShownAsItStood) {
  // Start-up comes first, so it still finds a device that answers; only the report's query fails.
  startUp();
  device->capsResult = MMSYSERR_NODRIVER;
  device->failureReason = "carte retirée";
  const WAVEINCAPS earlier = record(7, 9, 0x0105, "Ancienne carte", WAVE_FORMAT_1M08, 1);
  // A recognisable record put in by hand: the failed query must leave it as it is, and its single
  // format again makes seven lines.
  t->reportCaps = earlier;
  const QFontMetricsF metrics(fontByName("Times New Roman", 10));
  Script s;
  s.when("aboutbx", [&](Form& box) { QTest::mouseClick(static_cast<AboutBox&>(box).config, Qt::LeftButton); });
  s.when("capacite", [&](Form& f) {
    auto& report = static_cast<Capacite&>(f);
    // A failure here leaves only this lambda, with the report still open; the Script's watchdog
    // then closes it.
    ASSERT_EQ(boxes->seen.size(), 1u) << "the report came before the error";
    EXPECT_EQ(boxes->seen[0].title, "Probléme Matérielle : waveInGetDevCaps ");
    EXPECT_EQ(boxes->seen[0].text, "L'entrée son ne répond plus : carte retirée");
    EXPECT_TRUE(sameRecord(t->reportCaps, earlier));
    const int bottom = inkBottom(report.retainedImage(), report.Okcapa->x());
    EXPECT_GT(bottom, 6 * metrics.lineSpacing());
    EXPECT_LT(bottom, 7 * metrics.lineSpacing());
    QTest::mouseClick(report.Okcapa, Qt::LeftButton);
  });
  s.when("aboutbx", [&](Form& box) { QTest::mouseClick(static_cast<AboutBox&>(box).Command1, Qt::LeftButton); });
  openAboutBox();
  EXPECT_TRUE(s.done());
  EXPECT_EQ(boxes->seen.size(), 1u);
}

// The box is opened from a timer inside mainLoopPass, so that pass stays blocked until the box
// closes. The labels' timer must go on ticking meanwhile, and no buffer may go back to the device.
// The values 1000 and 2000 tell frames fed before and during the box apart.
TEST_F(Dialogs, OpenAboutBoxHoldsTheMainLoopButNotTheTimer) {
  startUp();
  run();
  feed(frames([](int) { return int16_t{1000}; }, [](int) { return int16_t{-1000}; }));
  int ticks = 0;
  // The original handler is kept and called from the wrapper, so the count is added without
  // stopping the label updates.
  auto labels = t->f1.Timer1->onTick;
  t->f1.Timer1->onTick = [&] {
    ++ticks;
    labels();
  };
  Capture& c = t->capture;
  // Holds once the device has marked each queued buffer as done. From then on, new frames have
  // nowhere to go unless the program queues a buffer again.
  const auto bufferDone = [&](Form&) {
    for (int i = 0; i < c.buffersQueued; ++i)
      if (!(polledFlags(c.waveHeader[i]) & WHDR_DONE)) return false;
    return true;
  };
  int ticksAtFull = 0;
  Script s;
  s.when("aboutbx", bufferDone, [&](Form&) {
    // The device has filled every buffer; nothing may hand one back while the box is open.
    ticksAtFull = ticks;
    // These frames must not show up in a buffer while the box is open; the end of the test looks
    // for them.
    feed(frames([](int) { return int16_t{2000}; }, [](int) { return int16_t{-2000}; }));
  });
  // Two more ticks prove that the timer runs under the modal window, and give a wrongly running
  // main loop time to queue a buffer.
  s.when("aboutbx", [&](Form&) { return ticks >= ticksAtFull + 2; }, [&](Form& box) {
    for (int i = 0; i < c.buffersQueued; ++i) {
      const uint32_t flags = polledFlags(c.waveHeader[i]);
      EXPECT_TRUE(flags & WHDR_DONE) << i;
      EXPECT_FALSE(flags & WHDR_INQUEUE) << i;
      // The first sample is still the old 1000, so the buffer was not filled a second time.
      EXPECT_EQ(c.captureBuffer[i].frames[0], 1000) << "frames reached a buffer that was not queued";
    }
    // The main window takes no input meanwhile.
    userClick(t->f1.onoff);
    // A click that reached the button would have stopped the acquisition.
    EXPECT_TRUE(t->running);
    userClick(t->f1.Info);
    EXPECT_EQ(countWindows("aboutbx"), 1);
    QTest::mouseClick(static_cast<AboutBox&>(box).Command1, Qt::LeftButton);
  });
  bool closed = false;
  QTimer::singleShot(20, [&] {
    openAboutBox();
    closed = true;
  });
  int passesAfter = 0;
  // Three full passes after the box has closed are enough to end the loop; the limit of 5000 keeps
  // a box that never closes from hanging the test.
  for (int i = 0; i < 5000 && passesAfter < 3; ++i) {
    mainLoopPass(*t);
    if (closed) ++passesAfter;
  }
  EXPECT_TRUE(s.done());
  ASSERT_EQ(passesAfter, 3);
  EXPECT_GE(ticks, ticksAtFull + 2);
  // Once closed, the buffers cycle again and the device's new frames come through.
  EXPECT_TRUE(pumpUntil([&] {
    // A finished buffer that starts with 2000 must have been queued again after the box closed,
    // since none took these frames before.
    for (int i = 0; i < c.buffersQueued; ++i)
      if ((polledFlags(c.waveHeader[i]) & WHDR_DONE) && c.captureBuffer[i].frames[0] == 2000) return true;
    return false;
  }));
}

TEST_F(Dialogs, DialogsOpenAtTheMainWindowsZoomWithTheirTopLeftOnTheScreen) {
  device->caps = record(2, 104, 778, "Carte de test", WAVE_FORMAT_4S16, 2);
  startUp();
  F1& f = t->f1;
  // The main window is higher than this screen: it stands at the top, not above it.
  EXPECT_EQ(f.pos().y(), 0);
  EXPECT_GT(f.pos().x(), 0);
  const QSize designed(twipsToPixels(5000 - Form::frameWidthTwips), twipsToPixels(5000 - Form::frameHeightTwips));
  // Resizing the main window is what sets its zoom, here to one and a half; the events pumped next
  // let the change take effect before the dialogs read it.
  f.resize(f.size() * 3 / 2);
  pumpFor(20);
  ASSERT_DOUBLE_EQ(f.zoom().factor, 1.5);
  // The report's 10 point font at a zoom of 1.5.
  const QFontMetricsF metrics(fontByName("Times New Roman", 15));
  Script s;
  s.when("aboutbx", [&](Form& box) {
    EXPECT_EQ(box.size(), designed * 3 / 2);
    EXPECT_DOUBLE_EQ(box.zoom().factor, 1.5);
    // Wider than half the screen and higher than all of it: still centred across.
    EXPECT_EQ(box.pos(), QPoint(twipsToPixels(2300) - (box.width() - designed.width()) / 2, 0));
    auto& about = static_cast<AboutBox&>(box);
    EXPECT_DOUBLE_EQ(about.Command1->font().pointSizeF(), 18);
    // 3600 units are 240 pixels, or 360 when zoomed; one pixel is left for rounding.
    EXPECT_NEAR(about.Command1->x(), twipsToPixels(3600) * 1.5, 1);
    QTest::mouseClick(about.config, Qt::LeftButton);
  });
  s.when("capacite", [&](Form& report) {
    EXPECT_DOUBLE_EQ(report.zoom().factor, 1.5);
    // The report's seven lines are written at the zoomed size.
    const int bottom = inkBottom(report.retainedImage(), static_cast<Capacite&>(report).Okcapa->x());
    EXPECT_GT(bottom, 6 * metrics.lineSpacing());
    EXPECT_LT(bottom, 7 * metrics.lineSpacing());
    report.close();
  });
  s.when("aboutbx", [&](Form& box) { box.close(); });
  openAboutBox();
  EXPECT_TRUE(s.done());
}

TEST_F(Dialogs, ScreenReadersHearDialogsAndPicturesButNoEmptyLabels) {
  WAVEINCAPS caps{};
  AboutBox box(caps);
  QAccessibleInterface* about = QAccessible::queryAccessibleInterface(&box);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->role(), QAccessible::Dialog);
  std::vector<std::string> children;
  for (int i = 0; i < about->childCount(); ++i) {
    QAccessibleInterface* c = about->child(i);
    ASSERT_NE(c, nullptr);
    // Screen readers go from child to index as well as back, so leaving out the empty labels must
    // not shift one numbering against the other.
    EXPECT_EQ(about->indexOfChild(c), i);
    children.push_back(c->object()->objectName().toStdString());
  }
  for (const char* hidden : {"Label1(0)", "Label1(2)", "Label1(3)"})
    EXPECT_EQ(std::count(children.begin(), children.end(), hidden), 0) << hidden;
  for (const char* shown : {"Label1(4)", "Command1", "config", "Image1", "Image2"})
    EXPECT_EQ(std::count(children.begin(), children.end(), shown), 1) << shown;
  // Thirteen labels, two buttons and two pictures make 17 controls, less the three labels without
  // text.
  EXPECT_EQ(about->childCount(), 14);
  for (Picture* p : {box.Image1, box.Image2}) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(p);
    EXPECT_EQ(i->role(), QAccessible::Graphic);
    EXPECT_FALSE(i->text(QAccessible::Name).isEmpty());
  }

  Capacite report;
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&report)->role(), QAccessible::Dialog);

  // As with the owners above, a real message box is needed here, because the recorder would leave
  // nothing for a screen reader to query.
  boxes.reset();
  QAccessible::Role role = QAccessible::NoRole;
  QString said;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!m || !m->isVisible()) return;
    // Read inside the callback, since the box no longer exists once messageBox returns.
    role = QAccessible::queryAccessibleInterface(m)->role();
    said = QAccessible::queryAccessibleInterface(m)->text(QAccessible::Description);
    m->button(QMessageBox::Ok)->click();
  });
  answer.start(10);
  // Blocks until the timer above has clicked Ok, so both values are set when the checks run.
  messageBox("Texte du message", "Titre");
  EXPECT_EQ(role, QAccessible::Dialog);
  EXPECT_EQ(said, "Texte du message");
}

}  // namespace
