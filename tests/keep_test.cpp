// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping what the screen shows, through the real window on a scripted device with
// known samples: each format saved and read back (the PNG's pixels are the window's,
// the SVG holds the picture's segments, the CSV the buffer's samples through the
// instrument's scaling), the save dialog, a failed write, the clipboard and the keys
// whatever has the focus, and a recording of the tap until OFF or a full disk.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <QXmlStreamReader>
#include <sndfile.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/save_screen.h"
#include "app/keep_keys.h"
#include "app/recording.h"
#include "app/samples_csv.h"
#include "app/shortcuts.h"
#include "platform/wavein/wave_in_layer.h"
#include "platform/widgets/save_dialog.h"
#include "scope/labels.h"
#include "scope/scale.h"
#include "tests/support/app_fixture.h"

namespace fs = std::filesystem;

namespace {

// Channel A: a step up at sample 10 (trigger point 8 at the level " 0 Div"), channel B
// a slow ramp.
int16_t stepA(int i) { return static_cast<int16_t>(i < 10 ? -8200 : 8200 + 7 * i); }
// Reaches zero at sample 100 and not before: sample 88, the last one shown when drawing starts at
// 8, is still -9000 + 7920 = -1080. So this channel has no zero crossing within the 81 samples of
// a sweep.
int16_t rampB(int i) { return static_cast<int16_t>(-9000 + 90 * i); }

// One straight stroke between two neighbouring points, already scaled to the size the caller asked
// for. The colour stays empty when no enclosing group names a stroke.
struct Segment {
  double x1, y1, x2, y2;
  std::string colour;
  bool dashed;
};

// The SVG's line segments in the picture's logical units, with their stroke.
std::vector<Segment> svgSegments(const std::string& svg, double width, double height) {
  // Walks the XML once and keeps a stack of inherited strokes, one entry for each open group, so a
  // polyline takes the colour and dashing of the groups around it.
  std::vector<Segment> out;
  QXmlStreamReader xml(QByteArray::fromStdString(svg));
  double sx = 1, sy = 1;
  // The first entry belongs to no group. It keeps back() valid for a polyline outside any group
  // and is never popped, since pushes and pops come in pairs of group start and end.
  std::vector<std::pair<std::string, bool>> strokes{{"", false}};
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isEndElement() && xml.name() == u"g") strokes.pop_back();
    if (!xml.isStartElement()) continue;
    const auto a = xml.attributes();
    if (xml.name() == u"svg") {
      const QStringList box = a.value("viewBox").toString().split(' ');
      // The last two numbers of the viewBox are its width and height. With a width of 400 and a
      // picture of 800, a file coordinate of 50 becomes 100. The svg element is the root, so the
      // factors are set before any polyline is read.
      sx = width / box[2].toDouble();
      sy = height / box[3].toDouble();
    } else if (xml.name() == u"g") {
      // A group that names no stroke keeps its parent's colour. Dashing is inherited in the same
      // way and, once set, holds for all nested groups.
      strokes.emplace_back(a.hasAttribute("stroke") ? a.value("stroke").toString().toStdString() : strokes.back().first,
                           a.hasAttribute("stroke-dasharray") || strokes.back().second);
    } else if (xml.name() == u"polyline") {
      // Both "x,y x,y" and "x y x y" give the same flat list of numbers, because commas and blanks
      // both separate.
      const QStringList p = a.value("points").toString().simplified().split(QRegularExpression("[ ,]"));
      // The list holds x and y in turn, so a step of 2 moves one point on and neighbouring
      // segments share a point. Three points are six numbers: i = 0 and 2 pass the test, giving
      // two segments. A single point gives none.
      for (qsizetype i = 0; i + 3 < p.size(); i += 2)
        out.push_back({p[i].toDouble() * sx, p[i + 1].toDouble() * sy, p[i + 2].toDouble() * sx,
                       p[i + 3].toDouble() * sy, strokes.back().first, strokes.back().second});
    }
  }
  // A malformed file also ends the loop, with the segments found so far; this is what tells it
  // from a complete one.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return out;
}

// Splits at each comma without looking at quotes, which suits the numeric rows. Lines beginning
// with "# " do not become rows; they are handed over whole, quotes included, if the caller wants
// them.
std::vector<std::vector<std::string>> csvRows(const std::string& csv, std::vector<std::string>* comments = nullptr) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);) {
    // An expectation rather than an assertion, as gtest's fatal assertions need a function
    // returning void. The carriage return is then removed only if present, so a wrong line end
    // does not also spoil the last field.
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << "CRLF line ends";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("# ")) {
      if (comments) comments->push_back(line.substr(2));
      continue;
    }
    std::vector<std::string> fields;
    std::stringstream cells(line);
    for (std::string f; std::getline(cells, f, ',');) fields.push_back(f);
    rows.push_back(fields);
  }
  return rows;
}

// Runs each test in a home folder of its own, so the dialogs' folders and the saved files never
// touch those of the user running the tests.
class Keep : public AppFixture {
 protected:
  fs::path home;
  // Empty when HOME was not set.
  std::string oldHome;

  void SetUp() override {
    AppFixture::SetUp();
    // mkdtemp writes the chosen letters over the X's, so the name has to be a writable array.
    char name[] = "/tmp/keep-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    home = name;
    fs::create_directories(home / "Pictures");
    fs::create_directories(home / "Music");
    oldHome = getenv("HOME") ? getenv("HOME") : "";
    // HOME has to point to the new folder before startUp(), so that whatever the program looks up
    // from there on is found under it.
    setenv("HOME", home.c_str(), 1);
    // By the XDG convention this variable takes precedence over $HOME/.config and would lead out
    // of the temporary home.
    unsetenv("XDG_CONFIG_HOME");
    startUp();
    t->f1.activateWindow();
    // Keyboard shortcuts go to the active window, so nothing may be pressed before the activation
    // has arrived.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t->f1));
    run();
  }
  void TearDown() override {
    AppFixture::TearDown();
    setenv("HOME", oldHome.c_str(), 1);
    ::umount2((home / "small").c_str(), MNT_DETACH);
    // Comes after the unmount, because a folder that is still a mount point cannot be removed. In
    // tests that mounted nothing the unmount simply fails, and its result is not looked at.
    fs::remove_all(home);
  }

  // Clicks a channel's switch only when its state differs from the wanted one, since a click
  // toggles it. With xy set, the two channel flags are not read.
  void switchTo(bool a, bool b, bool xy = false) {
    F1& f = t->f1;
    if (xy) QTest::mouseClick(f.xy, Qt::LeftButton);
    if (!xy && (f.ABselect(1).value() != 0) != b) QTest::mouseClick(&f.ABselect(1), Qt::LeftButton);
    if (!xy && (f.ABselect(0).value() != 0) != a) QTest::mouseClick(&f.ABselect(0), Qt::LeftButton);
  }
  // The channels are chosen before the buffer is passed, so the pass is drawn with the new
  // selection.
  void show(bool a, bool b, bool xy = false) {
    switchTo(a, b, xy);
    pass(frames(stepA, rampB));
  }
  // The extension of the name selects the format. A failure is reported with its reason and gives
  // an empty string, so the caller's own checks still run.
  std::string file(Trazan& s, const std::string& name) {
    std::string why;
    const std::optional<std::string> bytes = screenFile(s, (home / name).string(), why);
    EXPECT_TRUE(bytes) << why;
    return bytes.value_or("");
  }
  // Answers the next save dialog: checks where it opens, then chooses name (or cancels).
  void answerDialog(const QString& title, const std::string& folder, const QString& suggestedPattern,
                    const std::string& name, bool* seen) {
    // Has to be called before the key press: the dialog runs its own event loop and the press
    // returns only once it is closed, so the answer must come from a timer firing inside that
    // loop.
    answerer_ = std::make_unique<QTimer>();
    answerer_->setInterval(10);
    // The arguments are captured by value because the timer fires after this method has returned.
    // The flag behind seen is written through its pointer and must live until then.
    QObject::connect(answerer_.get(), &QTimer::timeout, [=, this] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible()) return;
      // One answer per call. The timer stops before anything else, so it cannot fire again while
      // the dialog is being checked and closed.
      answerer_->stop();
      *seen = true;
      EXPECT_EQ(d->parentWidget(), &t->f1);
      EXPECT_EQ(d->windowTitle(), title);
      EXPECT_EQ(fs::path(d->directory().absolutePath().toStdString()), home / folder);
      // The part after the last slash; an empty selection gives an empty string, which then fails
      // the pattern.
      const QString suggested = d->selectedFiles().value(0).section('/', -1);
      EXPECT_TRUE(QRegularExpression(suggestedPattern).match(suggested).hasMatch()) << suggested.toStdString();
      if (name.empty()) {
        d->reject();
        return;
      }
      // Typed into the name box, as a user would.
      auto* typed = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_TRUE(typed);
      // A full path, so the file lands in the checked folder whatever the dialog has selected.
      typed->setText(QString::fromStdString((home / folder / name).string()));
      // accept() is protected in QFileDialog, but as a slot it can be called by name.
      QMetaObject::invokeMethod(d, "accept");
    });
    answerer_->start();
  }
  // A member, since the timer has to outlive the call that sets it up. Setting up another answer
  // destroys the previous timer.
  std::unique_ptr<QTimer> answerer_;

  // A key of the window, as the user presses it with the window active (a dialog that
  // closed may have kept the activation on this platform).
  void press(QWidget* w, Qt::Key key) {
    t->f1.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t->f1));
    QTest::keyClick(w, key, Qt::ControlModifier);
  }
  // RGB32 on both sides of a comparison leaves just the colours to differ, not the storage format
  // or an alpha channel. Bytes that are not a PNG give a null image.
  static QImage imageOf(const std::string& bytes) {
    return QImage::fromData(QByteArray::fromStdString(bytes), "PNG").convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(Keep, SaveDialogOpensInThePicturesFolderAndTheExtensionChoosesTheFormat) {
  show(true, false);
  // Each name with the first bytes its file must have, which prove the format by content and not
  // by name.
  const struct {
    const char* name;
    const char* starts;
  } cases[] = {{"screen.png", "\x89PNG"}, {"screen.svg", "<?xml"}, {"samples.csv", "# programme,"},
               {"typed-without-extension", "\x89PNG"}};
  for (const auto& c : cases) {
    bool seen = false;
    answerDialog("Enregistrer…", "Pictures", R"(^trazan-\d{4}-\d\d-\d\d-\d{6}\.png$)", c.name, &seen);
    // Sent to a button and not to the window, so the shortcut must also work from a child that
    // could take keys itself.
    press(&t->f1.ms(2), Qt::Key_S);
    EXPECT_TRUE(seen) << c.name;
    const fs::path saved = home / "Pictures" / (std::string(c.name) + (fs::path(c.name).has_extension() ? "" : ".png"));
    std::ifstream in(saved, std::ios::binary);
    // Exactly as long as the expected start. A missing or shorter file leaves zero bytes in it and
    // fails the comparison.
    std::string head(std::strlen(c.starts), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, c.starts) << saved;
  }
  EXPECT_TRUE(boxes->seen.empty());
  // Cancelled: nothing written.
  bool seen = false;
  answerDialog("Enregistrer…", "Pictures", "^trazan-", "", &seen);
  press(&t->f1, Qt::Key_S);
  EXPECT_TRUE(seen);
  // The four files of the loop above and nothing else, so a cancelled save leaves no temporary
  // file either.
  EXPECT_EQ(std::distance(fs::directory_iterator(home / "Pictures"), fs::directory_iterator()), 4);
  // A format it does not write: one box, no file.
  answerDialog("Enregistrer…", "Pictures", "^trazan-", "shot.jpg", &seen);
  press(&t->f1, Qt::Key_S);
  ASSERT_EQ(boxes->seen.size(), 1u);
  EXPECT_NE(boxes->seen[0].text.find("shot.jpg » : format inconnu"), std::string::npos) << boxes->seen[0].text;
  EXPECT_FALSE(fs::exists(home / "Pictures" / "shot.jpg"));
}

// The save dialog is Qt's own: its texts come from Qt, in French too, whatever the
// desktop's language.
TEST_F(Keep, TheSaveDialogSpeaksFrench) {
  QStringList texts;
  QTimer look;
  look.setInterval(10);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
    look.stop();
    for (const QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
    for (const QPushButton* b : d->findChildren<QPushButton*>()) texts << b->text();
    d->reject();
  });
  look.start();
  press(&t->f1, Qt::Key_S);
  for (const char* english : {"Look in:", "File &name:", "Files of type:", "&Save", "Cancel"})
    EXPECT_FALSE(texts.contains(QString::fromUtf8(english))) << english;
  for (const char* french : {"Voir dans :", "&Nom de fichier :", "Fichiers de type :", "&Enregistrer", "Annuler"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(french))) << french << " not in " << texts.join(" | ").toStdString();
}

TEST_F(Keep, PngHoldsTheWindowsPixelsAtTheZoomOfTheScreen) {
  for (double zoom : {1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    t->f1.setZoom(zoom);
    // The zoom may settle after the call returns, so events are pumped until the factor is
    // reached; a picture taken earlier could have the old size.
    ASSERT_TRUE(pumpUntil([&] { return std::abs(t->f1.zoom().factor - zoom) < 0.01; }));
    show(true, true);
    DrawingArea& e = *t->f1.ecran;
    // Paints at once, so the image is up to date before it is saved and compared.
    e.repaint();
    const QImage png = imageOf(file(*t, "screen.png"));
    EXPECT_EQ(png.size(), e.image().size());
    EXPECT_TRUE(png == e.image().convertToFormat(QImage::Format_RGB32));
    // And what the window shows there.
    const int b = e.borderWidth();
    // The picture begins inside the border, so its top left corner is the point (b, b) of the
    // screen widget, here in window coordinates.
    const QPoint at = e.mapTo(&t->f1, QPoint(b, b));
    const QImage shown = t->f1.screen()->grabWindow(t->f1.winId(), at.x(), at.y(), png.width(), png.height()).toImage();
    // The grab can be smaller than the picture when the window does not fit on the screen, so the
    // PNG is cut to the grabbed size before comparing.
    EXPECT_TRUE(shown.convertToFormat(QImage::Format_RGB32) == png.copy(shown.rect()));
  }
}

TEST_F(Keep, SvgHoldsTheGraticuleAndEveryTraceSegmentCutAtTheEdges) {
  // Channel B moved a division right: its last ten segments leave the screen.
  QTest::keyClick(&t->f1.ABselect(1), Qt::Key_Space);
  // 100 units of the 800-unit picture, or ten sample steps of 10 units.
  t->f1.reglage(11).setTextUtf8("100");
  QTest::keyClick(&t->f1.reglage(11), Qt::Key_Return);
  show(true, true);
  const std::vector<Segment> s = svgSegments(file(*t, "screen.svg"), 800, 800);

  std::vector<Segment> grid, red, blue;
  // Whatever is neither white nor red counts as channel B, so a stroke in an unexpected colour
  // upsets the count of 70 below.
  for (const Segment& x : s) (x.colour == "#ffffff" ? grid : x.colour == "#ff0000" ? red : blue).push_back(x);
  ASSERT_EQ(grid.size(), 14u);
  EXPECT_EQ(std::count_if(grid.begin(), grid.end(), [](const Segment& g) { return g.dashed; }), 2);
  // 81 samples, 10 units apart, give 80 segments across the 800 units. Channel B starts at 100, so
  // only 70 of its segments fit.
  ASSERT_EQ(red.size(), 80u);
  ASSERT_EQ(blue.size(), 70u);
  // The file's numbers are rounded to a few digits of a pixel.
  const auto near = [](double a, double b) { return std::abs(a - b) < 0.01; };
  // Segment 0 joins samples 8 and 9, both -8200, and is flat. Segment 1 joins samples 9 and 10,
  // from -8200 to 8270, so the step is drawn between x = 10 and x = 20.
  for (int i = 0; i < 80; ++i) {
    // From the trigger point at 8, each raw sample scaled as the instrument does.
    const double y1 = 400 + scaledSample(stepA(8 + i), 1, 1), y2 = 400 + scaledSample(stepA(9 + i), 1, 1);
    EXPECT_TRUE(near(red[i].x1, 10 * i) && near(red[i].y1, y1) && near(red[i].x2, 10 * i + 10) && near(red[i].y2, y2))
        << i << ": " << red[i].x1 << "," << red[i].y1 << " " << red[i].x2 << "," << red[i].y2;
  }
  // With both channels shown, B is drawn from A's trigger point: its first sample is rampB(8) =
  // -8280, at x = 100.
  for (int i = 0; i < 70; ++i)
    EXPECT_TRUE(near(blue[i].x1, 10 * i + 100) && near(blue[i].y1, 400 + scaledSample(rampB(8 + i), 1, 1)))
        << i << ": " << blue[i].x1 << "," << blue[i].y1;
  // The last segment starts at 790 and ends exactly on the right edge.
  EXPECT_TRUE(near(blue.back().x2, 800));
}

struct CsvCase {
  const char* name;
  bool a, b, xy;
  std::vector<std::string> head;
  // Sample rows without the header: 81 for traces over time, one fewer in XY.
  int rows;
};

TEST_F(Keep, CsvRowsAreTheShownSamplesWithTheVoltsOfTheReadouts) {
  const CsvCase cases[] = {
      {"A alone", true, false, false, {"t_s", "A_V", "A_raw"}, 81},
      {"B alone, from its own trigger point", false, true, false, {"t_s", "B_V", "B_raw"}, 81},
      {"both", true, true, false, {"t_s", "A_V", "A_raw", "B_V", "B_raw"}, 81},
      {"XY", true, true, true, {"t_s", "A_V", "A_raw", "B_V", "B_raw"}, 80},
  };
  // Channel A at 1 V per division, B at 0.5.
  QTest::mouseClick(&t->f1.ddp(1), Qt::LeftButton);
  for (const CsvCase& c : cases) {
    SCOPED_TRACE(c.name);
    switchTo(c.a, c.b, c.xy);
    QTest::mouseClick(&t->f1.ddp(10), Qt::LeftButton);
    pass(frames(stepA, rampB));
    std::vector<std::string> comments;
    const auto rows = csvRows(file(*t, "samples.csv"), &comments);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rows + 1));
    EXPECT_EQ(rows[0], c.head);
    // Alone, B's ramp crosses the level too late for a trigger point: from its start.
    const int startB = c.a ? 8 : 0;
    for (int i = 0; i < c.rows; ++i) {
      const auto& r = rows[static_cast<std::size_t>(i) + 1];
      EXPECT_DOUBLE_EQ(std::stod(r[0]), i / 10000.0);
      std::size_t k = 1;
      if (c.a || c.xy) {
        EXPECT_EQ(std::stoi(r[k + 1]), stepA(8 + i)) << i;
        EXPECT_DOUBLE_EQ(std::stod(r[k]), volts(stepA(8 + i), nominalScale(1)));
        k += 2;
      }
      if (c.b || c.xy) {
        EXPECT_EQ(std::stoi(r[k + 1]), rampB(startB + i)) << i;
        EXPECT_DOUBLE_EQ(std::stod(r[k]), volts(rampB(startB + i), nominalScale(0.5)));
      }
    }
    EXPECT_NE(std::find(comments.begin(), comments.end(), "échantillons par seconde,10000"), comments.end());
    EXPECT_NE(std::find(comments.begin(), comments.end(), std::string("XY,") + (c.xy ? "oui" : "non")), comments.end());
  }
}

// The settings lines give the numbers the boxes were given, not the float that holds
// them ("0.30000001192092896" for a gain typed as 30).
TEST_F(Keep, CsvSettingsLineGivesEachChannelsSettingsAsTyped) {
  // The gain box takes a percentage: 30 typed appears as 0.3 in the file, while the -40 for Dy is
  // written unchanged.
  TextBox& gain = t->f1.reglage(0);
  gain.setTextUtf8("30");
  QTest::keyClick(&gain, Qt::Key_Return);
  TextBox& dy = t->f1.reglage(2);
  dy.setTextUtf8("-40");
  QTest::keyClick(&dy, Qt::Key_Return);
  show(true, false);
  std::vector<std::string> comments;
  csvRows(file(*t, "samples.csv"), &comments);
  // The settings not touched here, such as 2 V per division, are the ones at start, so a change of
  // those defaults shows up here too. The level is quoted because it begins with a blank.
  EXPECT_NE(std::find(comments.begin(), comments.end(),
                      "voie A,V/div,2,gain,0.3,Dx,0,Dy,-40,terre,non,niveau de déclenchement,1,\" 0 Div\""),
            comments.end())
      << ::testing::PrintToString(comments);
}

TEST(SamplesCsv, FieldsAreQuotedAsRfc4180SaysAndNothingDrawnGivesTheHeaderAlone) {
  const char* cases[][2] = {{"1  ms", "1  ms"}, {" 0 Div", "\" 0 Div\""}, {"a,b", "\"a,b\""},
                            {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"two\nlines", "\"two\nlines\""}};
  for (const auto& c : cases) EXPECT_EQ(csvField(c[0]), c[1]);
  const std::string empty = samplesCsv(ScreenPicture{}, nominalVolts(ScreenPicture{}), "today");
  EXPECT_NE(empty.find("\r\nt_s\r\n"), std::string::npos) << empty;
}

TEST_F(Keep, AFailedWriteIsOneBoxNamingTheFileAndTheReasonAndLeavesTheOldFileWhole) {
  show(true, false);
  const std::string missing = (home / "no-such-folder" / "x.png").string();
  EXPECT_FALSE(writeOrTell(missing, "data"));
  ASSERT_EQ(boxes->seen.size(), 1u);
  EXPECT_NE(boxes->seen[0].text.find(missing), std::string::npos) << boxes->seen[0].text;
  EXPECT_NE(boxes->seen[0].text.find(std::strerror(ENOENT)), std::string::npos) << boxes->seen[0].text;

  fs::create_directory(home / "small");
  // Skipping here keeps the results of the missing-folder checks above, which need no rights.
  if (::mount("tmpfs", (home / "small").c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "a small tmpfs needs root: " << std::strerror(errno);
  const fs::path kept = home / "small" / "kept.csv";
  std::ofstream(kept) << "before";
  // Takes 60 of the 64 kB, so the 16 kB written next cannot fit. The stream is a temporary, closed
  // at the end of the statement, so the space is really in use by then.
  std::ofstream(home / "small" / "filler") << std::string(60 * 1024, 'x');
  EXPECT_FALSE(writeOrTell(kept.string(), std::string(16 * 1024, 'y')));
  ASSERT_EQ(boxes->seen.size(), 2u);
  EXPECT_NE(boxes->seen[1].text.find(std::strerror(ENOSPC)), std::string::npos) << boxes->seen[1].text;
  std::string now;
  std::getline(std::ifstream(kept), now);
  // The old content survives only if the new data is not written straight over the file.
  EXPECT_EQ(now, "before");
  EXPECT_EQ(std::distance(fs::directory_iterator(home / "small"), fs::directory_iterator()), 2) << "no temporary left";
}

TEST_F(Keep, CtrlCCopiesPictureAndSamplesWhateverHasTheFocusButASelectionInABox) {
  show(true, true);
  QClipboard* clip = QGuiApplication::clipboard();
  const auto withoutDate = [](std::string csv) { return csv.substr(csv.find("\r\n# base")); };
  for (QWidget* focus : {static_cast<QWidget*>(t->f1.ecran), static_cast<QWidget*>(&t->f1.ms(2)),
                         static_cast<QWidget*>(&t->f1.reglage(0))}) {
    clip->clear();
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* m = clip->mimeData();
    ASSERT_TRUE(m && m->hasImage()) << focus->objectName().toStdString();
    EXPECT_TRUE(qvariant_cast<QImage>(m->imageData()).convertToFormat(QImage::Format_RGB32) ==
                t->f1.ecran->image().convertToFormat(QImage::Format_RGB32));
    const std::string csv = withoutDate(samplesCsv(t->shown, nominalVolts(t->shown), ""));
    EXPECT_EQ(withoutDate(m->text().toStdString()), csv);
    // As a table too, byte for byte the saved file's, CR LF line ends and all.
    EXPECT_EQ(withoutDate(m->data(QStringLiteral("text/csv")).toStdString()), csv);
  }
  // A box with its text selected copies that text, as it always did.
  TextBox& gain = t->f1.reglage(0);
  gain.setTextUtf8("42");
  gain.setFocus();
  gain.selectAll();
  QTest::keyClick(&gain, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clip->text().toStdString(), "42");
}

TEST_F(Keep, TheScreensTooltipNamesEveryShortcut) {
  const std::string tip = t->f1.ecran->toolTip().toStdString();
  // Goes through the program's own table, so a shortcut added there and left out of the tooltip
  // fails here.
  for (const ShortcutRow& r : mainWindowShortcuts()) {
    EXPECT_NE(tip.find(std::string(r.keys) + " : " + std::string(r.french)), std::string::npos) << r.keys;
  }
}

// Gives -1 for a file that cannot be opened as sound, and then leaves rate as it was. A frame is
// one sample of each channel.
int64_t wavFrames(const fs::path& p, int* rate = nullptr) {
  SF_INFO info{};
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
  if (!f) return -1;
  sf_close(f);
  if (rate) *rate = info.samplerate;
  return info.frames;
}

TEST_F(Keep, RecordingShowsItsTimeInTheTitleAndEndsAtOff) {
  // Ctrl+R asks first, in the music folder; cancelling records nothing.
  bool seen = false;
  answerDialog("Enregistrer l'entrée dans un fichier WAV", "Music", R"(^trazan-\d{4}-\d\d-\d\d-\d{6}\.wav$)", "", &seen);
  press(&t->f1, Qt::Key_R);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(t->recording.recorder);

  const fs::path wav = home / "Music" / "rec.wav";
  // Given a path, the recording starts without a dialog.
  ASSERT_TRUE(startRecording(*t, wav.string()));
  EXPECT_EQ(t->f1.windowTitle().toStdString(), "Trazan - enregistrement 00:00");
  StreamTap& tap = WaveInLayer::current()->tap();
  tap.begin(10000);
  // Left and right alternate, so one second at 10000 frames per second takes 20000 values, while
  // write() counts frames.
  std::vector<int16_t> second(2 * 10000, 1000);
  tap.write(second.data(), 10000);
  tap.write(second.data(), 5000);
  // 1.5 seconds have been written and the title gives whole seconds, rounded down.
  EXPECT_TRUE(pumpUntil([&] { return t->f1.windowTitle() == "Trazan - enregistrement 00:01"; }))
      << t->f1.windowTitle().toStdString();
  QTest::mouseClick(t->f1.onoff, Qt::LeftButton);  // OFF
  EXPECT_FALSE(t->recording.recorder);
  EXPECT_EQ(t->f1.windowTitle().toStdString(), "Trazan");
  // Both writes are in the file, including the half second the title did not show.
  EXPECT_EQ(wavFrames(wav), 15000);
  EXPECT_TRUE(boxes->seen.empty()) << "nothing lost, nothing to say";
}

TEST_F(Keep, ATimeBaseChangeEndsTheFileAndTheRecordingGoesOnInTheNext) {
  const fs::path wav = home / "Music" / "rec.wav";
  ASSERT_TRUE(startRecording(*t, wav.string()));
  feed(frames([](int i) { return static_cast<int16_t>(100 * i); }, [](int) { return int16_t{-7}; }));
  // 0.05 s at 10000 per second is 500 frames, so the first file has content before the rate
  // changes.
  ASSERT_TRUE(pumpUntil([&] { return t->recording.recorder->seconds() > 0.05; }));
  QTest::mouseClick(&t->f1.ms(3), Qt::LeftButton);  // "2 ms": 5000 per second
  const double before = t->recording.recorder->seconds();
  // Time for samples at the new rate to arrive, so the second file is not empty either.
  ASSERT_TRUE(pumpUntil([&] { return t->recording.recorder->seconds() > before + 0.05; }));
  QTest::mouseClick(t->f1.onoff, Qt::LeftButton);  // OFF ends it
  stopFeeding();
  int rate = 0;
  EXPECT_GT(wavFrames(wav, &rate), 0);
  EXPECT_EQ(rate, 10000);
  EXPECT_GT(wavFrames(home / "Music" / "rec-2.wav", &rate), 0);
  EXPECT_EQ(rate, 5000);
  // OFF ends the recording without opening another file.
  EXPECT_FALSE(fs::exists(home / "Music" / "rec-3.wav"));
}

// Closing the window is one of a recording's ends: what it lost is said in a box there
// too, not only on a standard error nobody reads at a desktop.
TEST_F(Keep, ClosingTheWindowSaysInABoxWhatARecordingLost) {
  // The statement runs in a child process, which must exit with code 0 and print the expected text
  // on its standard error. The skip between two writes of 1000 frames makes the single gap that
  // the box has to mention.
  EXPECT_EXIT(
      {
        ASSERT_TRUE(startRecording(*t, (home / "Music" / "rec.wav").string()));
        StreamTap& tap = WaveInLayer::current()->tap();
        tap.begin(10000);
        std::vector<int16_t> frames(2 * 1000, 300);
        tap.write(frames.data(), 1000);
        tap.skip(50);  // the source lost 50 frames
        tap.write(frames.data(), 1000);
        ASSERT_TRUE(pumpUntil([&] { return t->recording.recorder->gaps() == 1; }));
        feed(frames);  // the close waits for the buffer in the device's hands
        boxes.reset();
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
          // The fixture's collector of boxes was reset just before, so a real message box comes up
          // and has to be found and answered here.
          auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (!m || !m->isVisible()) return;
          // Standard error is what the death test matches its pattern against.
          std::fprintf(stderr, "box: %s -- %s\n", m->windowTitle().toUtf8().constData(),
                       m->text().toUtf8().constData());
          fs::remove_all(home);  // this process ends without its TearDown
          m->button(QMessageBox::Ok)->click();
        });
        answer.start(10);
        t->f1.close();
      },
      ::testing::ExitedWithCode(0), "box: Enregistrement -- Conservé : .*L'entrée a sauté des trames 1 fois");
}

// A disk that stops taking writes (a stalled network share, a frozen file system) must
// not take the window with it: OFF returns after a bounded wait, the window goes on,
// and the recording's end is told when the disk takes its last writes.
// A small ext4 loop-mounted at dir, which the test freezes and thaws (FIFREEZE), as a
// stalled network share or a frozen file system would.
struct FrozenDisk {
  fs::path dir;
  int fd = -1;
  std::atomic<bool> frozen{false};
  static std::unique_ptr<FrozenDisk> mount(const fs::path& image, const fs::path& dir) {
    fs::create_directory(dir);
    const std::string make = "truncate -s 8M '" + image.string() + "' && mkfs.ext4 -q -F '" + image.string() +
                             "' && mount -o loop '" + image.string() + "' '" + dir.string() + "'";
    if (std::system((make + " 2>/dev/null").c_str()) != 0) return nullptr;
    auto d = std::make_unique<FrozenDisk>();
    d->dir = dir;
    d->fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return d;
  }
  bool freeze() { return frozen = ::ioctl(fd, FIFREEZE, 0) == 0; }
  void thaw() {
    if (frozen.exchange(false)) ::ioctl(fd, FITHAW, 0);
  }
  ~FrozenDisk() {
    thaw();
    ::close(fd);
    if (std::system(("umount '" + dir.string() + "' 2>/dev/null").c_str()) != 0) std::perror("umount");
  }
};

// A recording onto a small disk of its own, which took its first second and then froze
// with the next on its way; the disk to thaw, or null on a machine that cannot make one
// (or when the recording did not start, said as a failure).
std::unique_ptr<FrozenDisk> recordOntoAFrozenDisk(Trazan& t, const fs::path& home, fs::path& wav) {
  auto fsys = FrozenDisk::mount(home / "disk.img", home / "frozen");
  if (!fsys) return nullptr;
  wav = fsys->dir / "rec.wav";
  if (!startRecording(t, wav.string())) {
    ADD_FAILURE() << "no recording";
    return nullptr;
  }
  StreamTap& tap = WaveInLayer::current()->tap();
  tap.begin(10000);
  std::vector<int16_t> second(2 * 10000, 700);
  tap.write(second.data(), 10000);
  if (!pumpUntil([&] { return t.recording.recorder->seconds() >= 1; }) || !fsys->freeze()) {
    ADD_FAILURE() << "the disk took nothing, or would not freeze: " << std::strerror(errno);
    return nullptr;
  }
  tap.write(second.data(), 10000);
  return fsys;
}

TEST_F(Keep, ARecordingEndedOnAStalledDiskLeavesTheWindowFreeAndFinishesLater) {
  fs::path wav;
  const auto fsys = recordOntoAFrozenDisk(*t, home, wav);
  if (!fsys) GTEST_SKIP() << "a loop-mounted ext4 needs root and mkfs.ext4";
  QTest::mouseClick(t->f1.onoff, Qt::LeftButton);  // OFF, while the disk takes nothing
  EXPECT_FALSE(t->recording.recorder);
  EXPECT_EQ(t->f1.windowTitle().toStdString(), "Trazan");
  ASSERT_EQ(t->recording.finishing.size(), 1u);
  EXPECT_TRUE(boxes->seen.empty());

  fsys->thaw();
  EXPECT_TRUE(pumpUntil([&] { return t->recording.finishing.empty(); }));
  EXPECT_EQ(wavFrames(wav), 20000);
  EXPECT_TRUE(boxes->seen.empty()) << "nothing lost, nothing to say";
}

// Closing waits for the recorder's last writes, a bounded while: the windows must not
// stay shown, unanswering, meanwhile. The disk thaws as soon as they are gone (or after
// longer than that wait when they stay), and the recording then ends within it.
TEST_F(Keep, ClosingOnAFrozenDiskTakesTheWindowsAwayBeforeWaitingForTheRecording) {
  fs::path wav;
  const auto fsys = recordOntoAFrozenDisk(*t, home, wav);
  if (!fsys) GTEST_SKIP() << "a loop-mounted ext4 needs root and mkfs.ext4";
  QWindow* shown = t->f1.windowHandle();
  std::thread thawer([&] {
    for (int i = 0; i < 5000 && shown->isVisible(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fsys->thaw();
  });
  endRecordingForClose(*t);
  thawer.join();
  EXPECT_FALSE(t->f1.isVisible());
  EXPECT_FALSE(t->recording.recorder) << "the windows stayed while the recording waited for the disk";
  EXPECT_EQ(wavFrames(wav), 20000);
}

TEST_F(Keep, ARecordingThatFillsTheDiskEndsWithABoxSayingWhatWasKept) {
  fs::create_directory(home / "small");
  if (::mount("tmpfs", (home / "small").c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "a small tmpfs needs root: " << std::strerror(errno);
  const fs::path wav = home / "small" / "full.wav";
  ASSERT_TRUE(startRecording(*t, wav.string()));
  StreamTap& tap = WaveInLayer::current()->tap();
  tap.begin(10000);
  // 20000 frames of 4 bytes are 80000 bytes, more than the 65536 the disk holds, so the write must
  // fail partway.
  std::vector<int16_t> seconds(2 * 20000, -500);  // 80 kB
  tap.write(seconds.data(), 20000);
  ASSERT_TRUE(pumpUntil([&] { return !boxes->seen.empty(); }));
  const std::string text = boxes->seen[0].text;
  EXPECT_NE(text.find(std::strerror(ENOSPC)), std::string::npos) << text;
  EXPECT_NE(text.find("Conservé : "), std::string::npos) << text;
  EXPECT_NE(text.find("« full.wav »"), std::string::npos) << text;
  // Nobody pressed OFF: the failed write alone has ended the recording and restored the title.
  EXPECT_FALSE(t->recording.recorder);
  EXPECT_EQ(t->f1.windowTitle().toStdString(), "Trazan");
  const int64_t kept = wavFrames(wav);
  // The file still opens as a valid WAV with what fitted. At 4 bytes a frame, 64 kB hold at most
  // 16384 frames, so the count stays below the 20000 sent.
  EXPECT_GT(kept, 1000);
  EXPECT_LT(kept, 20000);
}

TEST_F(Keep, ARecordingWhoseFolderIsRemovedEndsWithABoxSayingWhatWasLost) {
  const fs::path folder = home / "Music" / "session";
  fs::create_directory(folder);
  ASSERT_TRUE(startRecording(*t, (folder / "rec.wav").string()));
  StreamTap& tap = WaveInLayer::current()->tap();
  tap.begin(10000);
  std::vector<int16_t> second(2 * 10000, 400);
  tap.write(second.data(), 10000);
  ASSERT_TRUE(pumpUntil([&] { return t->recording.recorder->seconds() >= 1; }));
  fs::remove_all(folder);
  tap.write(second.data(), 10000);
  ASSERT_TRUE(pumpUntil([&] { return !boxes->seen.empty(); }));
  EXPECT_EQ(boxes->seen[0].text, "L'enregistrement s'est arrêté : « " + (folder / "rec.wav").string() +
                                     " » : fichier supprimé pendant l'enregistrement.\nConservé : rien.\n"
                                     "Perdu, fichier supprimé : 2,0 s dans « rec.wav ».");
  EXPECT_FALSE(t->recording.recorder);
  EXPECT_EQ(t->f1.windowTitle().toStdString(), "Trazan");
}

// Root could write over it: what the file is says it may not be.
TEST_F(Keep, ARecordingOverAReadOnlyFileIsRefusedWithABoxAndTheFileStays) {
  const fs::path wav = home / "Music" / "kept.wav";
  std::ofstream(wav) << "the user's";
  fs::permissions(wav, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(startRecording(*t, wav.string()));
  ASSERT_EQ(boxes->seen.size(), 1u);
  EXPECT_EQ(boxes->seen[0].text, "Impossible d'enregistrer « " + wav.string() + " » : fichier en lecture seule");
  EXPECT_FALSE(t->recording.recorder);
  std::string kept;
  std::getline(std::ifstream(wav), kept);
  EXPECT_EQ(kept, "the user's");
}

}  // namespace
