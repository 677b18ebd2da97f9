// The Qt implementations on the offscreen platform: default buttons and cancelling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "platform/fakes/fake_clock.h"
#include "platform/qt/control_hooks.h"
#include "platform/qt/qt_sound.h"
#include "platform/qt/qt_wait_indicator.h"
#include "platform/qt/qt_ui.h"

namespace quiln::platform {
namespace {

// Runs action on the modal dialog once it is shown.
void whenModal(std::function<void(QWidget*)> action) {
  // The caller queues this before making the blocking call that opens the dialog, so the timer
  // fires inside the dialog's own event loop. The action is captured by value because whenModal
  // has returned by then.
  QTimer::singleShot(0, [action] {
    QWidget* w = QApplication::activeModalWidget();
    // With no modal widget up yet, the action queues itself again for the next turn of the event
    // loop, and goes on doing so until one appears.
    if (!w) {
      whenModal(action);
      return;
    }
    action(w);
  });
}

void press(QWidget* w, Qt::Key key) { QTest::keyClick(w, key); }

TEST(QtUi, QuestionTakesItsDefaultButtonOnEnter) {
  QtUi ui;
  whenModal([](QWidget* w) { press(w, Qt::Key_Return); });
  EXPECT_FALSE(ui.question(QStringLiteral("ลบ?"), QStringLiteral("t"), DefaultButton::No));
  whenModal([](QWidget* w) { press(w, Qt::Key_Return); });
  EXPECT_TRUE(ui.question(QStringLiteral("ok?"), QStringLiteral("t"), DefaultButton::Yes));
  // Escape answers no even where Enter would have answered yes.
  whenModal([](QWidget* w) { press(w, Qt::Key_Escape); });
  EXPECT_FALSE(ui.question(QStringLiteral("ok?"), QStringLiteral("t"), DefaultButton::Yes));
}

TEST(QtUi, BoxesCarryTheirTitles) {
  QtUi ui;
  QString title;
  // The title is read while the box is still open; the key press that follows closes it and lets
  // warning return.
  whenModal([&](QWidget* w) {
    title = w->windowTitle();
    press(w, Qt::Key_Return);
  });
  ui.warning(QStringLiteral("x"));
  EXPECT_EQ(title, QStringLiteral("Alert"));
}

TEST(QtUi, InputLineGivesTextOrNothing) {
  QtUi ui;
  whenModal([](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    // Thirteen characters against a limit of 10: the answer must be the first ten.
    edit->setText(QStringLiteral("0123456789ABC"));
    press(w, Qt::Key_Return);
  });
  EXPECT_EQ(ui.inputLine(QStringLiteral("t"), QStringLiteral("l"), {}, 10),
            QStringLiteral("0123456789"));
  whenModal([](QWidget* w) { press(w, Qt::Key_Escape); });
  // Cancelling gives no value at all, rather than the initial text x.
  EXPECT_FALSE(ui.inputLine(QStringLiteral("t"), QStringLiteral("l"), QStringLiteral("x"), 0));
}

TEST(QtUi, DatePickerStartsOnTheDateGiven) {
  QtUi ui;
  const text::Date start = text::fromYmd(2024, 2, 29);
  whenModal([](QWidget* w) {
    auto* cal = w->findChild<QCalendarWidget*>(QStringLiteral("calendar"));
    ASSERT_TRUE(cal);
    // Activating the date already selected accepts the dialog without choosing another, so the
    // answer shows which day the calendar opened on. The leap day must survive the trip through
    // it.
    Q_EMIT cal->activated(cal->selectedDate());
  });
  EXPECT_EQ(ui.pickDate(start), start);
  whenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  EXPECT_FALSE(ui.pickDate(start));
}

// The font dialog starts from a height in dots and answers in the same unit: accepting it unchanged
// gives back the height it was opened with (it used to start from pixels and answer points, so
// each confirmation shrank the font), and a size chosen in points comes back as dots.
TEST(QtUi, FontDialogAnswersInTheUnitItStartedFrom) {
  QtUi ui;
  for (int height : {-8, -20, -21, -40, -75}) {
    whenModal([](QWidget* w) { press(w, Qt::Key_Return); });
    const std::optional<FontChoice> chosen = ui.chooseFont({QStringLiteral("DejaVu Sans"), height, 7});
    ASSERT_TRUE(chosen.has_value()) << height;
    EXPECT_EQ(chosen->height, height);
    EXPECT_EQ(chosen->width, 7);
  }
  // Heights are negative dots, points * dpi / 72 rounded: 30 pt at 96 dpi is 40 dots, 12 pt at 120
  // dpi is 20, and 15.5 pt at 96 dpi is 20.67, so 21. Each initial height differs from the
  // expected one, so merely handing it back would fail.
  struct Case {
    double dpi, points;
    int initial, expected;
  } cases[] = {{96, 30, -20, -40}, {96, 15, -40, -20}, {120, 12, -10, -20}, {96, 15.5, -20, -21}};
  for (const Case& c : cases) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(c.points);
    EXPECT_EQ(fontDialogResult(f, {QString(), c.initial, 0}, c.dpi).height, c.expected) << c.points << "pt";
    // The way back starts from the rounded dots: -21 at 96 dpi opens at 15.75 pt, not at the 15.5
    // pt chosen before.
    EXPECT_DOUBLE_EQ(fontDialogStart({QString(), c.expected, 0}, c.dpi).pointSizeF(), -c.expected * 72.0 / c.dpi);
  }
}

TEST(QtSound, MissingFileDoesNotPlay) {
  QtSound sound;
  EXPECT_FALSE(sound.playWav("/no/such/file.wav", true));
}

// With or without a sound device a tone lasts its ticks of 1/18.2 s, so tones in a row follow
// each other at the pace they were written for.
TEST(QtSound, ToneLastsItsTicks) {
  struct Case {
    double hz, ticks;
    int ms;
  };
  // One tick is 54.9 ms, rounded to 55, and 9.1 ticks are exactly 500 ms. A frequency of 0 still
  // takes its time, as a rest, while 0 ticks take none.
  for (const Case& c : {Case{900, 1, 55}, Case{440, 9.1, 500}, Case{0, 2, 110}, Case{900, 0, 0}}) {
    FakeClock clock;
    QtSound sound(&clock);
    sound.tone(c.hz, c.ticks);
    // The wait goes through the fake clock, which adds up what it was asked to sleep.
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(c.ms)) << c.hz << " Hz, " << c.ticks << " ticks";
  }
}

TEST(QtSound, RealWavFileReturnsWhetherOrNotADeviceExists) {
  // 0.05 s of 8 kHz 8-bit mono silence.
  QByteArray wav;
  // WAV fields are little-endian; shifting the bytes out gives that order on any host.
  auto u32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) wav.append(char((v >> (8 * i)) & 0xFF)); };
  auto u16 = [&](quint16 v) { wav.append(char(v & 0xFF)).append(char(v >> 8)); };
  const quint32 samples = 400;
  wav.append("RIFF");
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36, plus the samples.
  u32(36 + samples);
  wav.append("WAVEfmt ");
  // A 16-byte format chunk: PCM, one channel, 8000 samples a second, 8000 bytes a second, 1 byte a
  // frame, 8 bits a sample.
  u32(16); u16(1); u16(1); u32(8000); u32(8000); u16(1); u16(8);
  wav.append("data");
  u32(samples);
  // 8-bit WAV samples are unsigned, so silence is the midpoint 0x80, not 0.
  wav.append(QByteArray(samples, char(0x80)));
  // The process id keeps test runs going on at once from sharing a file.
  const std::string path = QDir::tempPath().toStdString() + "/quiln-tone-" +
                           std::to_string(QCoreApplication::applicationPid()) + ".wav";
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(wav);
  f.close();
  QtSound sound;
  // The results are not checked, since they may depend on the machine's sound device; the test is
  // that both calls come back.
  sound.playWav(path, true);
  sound.playWav(path, false);
  QFile::remove(f.fileName());
}

// A screen's own indicator shows the wait in its bar and, once closed, hands waits back to the
// main window's.
TEST(WaitIndicator, ShowsTheWaitAndHandsBackToTheOneItReplaced) {
  QLabel mainBar(QStringLiteral("ready")), screenBar(QStringLiteral("editing"));
  WaitIndicator main(&mainBar);
  {
    // Indicators nest by scope: constructing one makes it the wait observer, and destroying it
    // restores the one before.
    WaitIndicator screen(&screenBar);
    EXPECT_EQ(os::waitObserver(), &screen);
    {
      // The bar names the file without its folder.
      os::WaitNotice wait("/site/data/DATA.DBF");
      EXPECT_EQ(screenBar.text(), QString::fromUtf8("กำลังรอ DATA.DBF"));
      EXPECT_EQ(mainBar.text(), QStringLiteral("ready"));
      ASSERT_NE(QApplication::overrideCursor(), nullptr);
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    }
    EXPECT_EQ(screenBar.text(), QStringLiteral("editing"));
    // No override cursor may be left over, or the busy shape would outlast the wait.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(os::waitObserver(), &main);
  {
    os::WaitNotice wait("WDATA.DBF");
    EXPECT_EQ(mainBar.text(), QString::fromUtf8("กำลังรอ WDATA.DBF"));
  }
  EXPECT_EQ(mainBar.text(), QStringLiteral("ready"));
}

TEST(ControlHooks, AFieldIsLeftByTheOperatorNotByAnotherWindowNorByTheProgram) {
  QDialog dialog;
  auto* field = new QLineEdit(&dialog);
  auto* other = new QLineEdit(&dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(field);
  layout->addWidget(other);
  int left = 0;
  onLeaving(field, [&] { ++left; });
  dialog.show();
  // A widget has the keyboard focus only while its window is active, so the steps depend on this.
  QApplication::setActiveWindow(&dialog);
  struct Step {
    const char* what;
    std::function<void()> leave;
    int runs;
  } steps[] = {
      {"Tab, unchanged", [&] { QTest::keyClick(field, Qt::Key_Tab); }, 1},
      {"Backtab", [&] { QTest::keyClick(field, Qt::Key_Backtab); }, 1},
      {"a click elsewhere", [&] { QTest::mouseClick(other, Qt::LeftButton); }, 1},
      {"Return", [&] { QTest::keyClick(field, Qt::Key_Return); }, 1},
      {"the program moving the focus", [&] { other->setFocus(); }, 0},
      {"a message box opening", [&] {
         // Activating the box takes the focus from the field, and activating the dialog again
         // gives it back; neither counts as leaving.
         QDialog box(&dialog);
         box.show();
         QApplication::setActiveWindow(&box);
         QApplication::setActiveWindow(&dialog);
       }, 0},
  };
  for (const Step& step : steps) {
    field->setFocus();
    ASSERT_TRUE(field->hasFocus()) << step.what;
    // Reset after the focus is back in the field, so that only the step's own leaving is counted.
    left = 0;
    step.leave();
    EXPECT_EQ(left, step.runs) << step.what;
  }
}

TEST(ControlHooks, AFocusedControlsTextReachesTheOutermostWindow) {
  struct MainWindow : QWidget {
    QStringList tips;
    bool event(QEvent* e) override {
      if (e->type() == QEvent::StatusTip) tips << static_cast<QStatusTipEvent*>(e)->tip();
      return QWidget::event(e);
    }
  } main;
  main.show();
  // Declared after its parent, so it is destroyed first; the parent would otherwise try to delete
  // an object on the stack.
  QDialog screen(&main);
  QDialog list(&screen);  // a dialog opened from a screen
  auto* button = new QPushButton(QStringLiteral("b"), &list);
  showMessageOnFocus(button, QStringLiteral("choose this record"));
  list.show();
  QApplication::setActiveWindow(&list);
  button->setFocus();
  // Comparing the whole list also shows that the text arrived exactly once, through both dialogs.
  EXPECT_EQ(main.tips, QStringList{QStringLiteral("choose this record")});
  EXPECT_EQ(button->statusTip(), QStringLiteral("choose this record"));
}

}  // namespace
}  // namespace quiln::platform

int main(int argc, char** argv) {
  // Qt picks its platform plugin while the application object is constructed, so this has to come
  // first. It replaces any value from the environment, and the tests need no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
