// The live weight dialog on the offscreen platform: the closing rule, the scale number field, the
// label's colours; and the live reader against quiln-admin scale-sim through a pseudo-terminal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/fakes/fake_serial_port.h"
#include "platform/serial/qt_serial_port.h"
#include "weighing/scale/scale_settings_of.h"
#include "weighing/scale/tests/fake_poll.h"
#include "weighing/scale/tests/sim_process.h"
#include "weighing/scale/ui/live_weight_reader.h"
#include "weighing/scale/ui/weight_dialog.h"

namespace quiln::weighing::scale {
namespace {

// Qt allows one application object per process, so it is created on first use and shared by the
// tests. argc and argv are static because QApplication keeps references to them, and the object is
// never deleted.
QApplication& app() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

struct DialogTest : ::testing::Test {
  ScaleSettings settings = defaultScaleSettings();
  platform::FakeSerialPort port;
  testing::FakePollTimer timer;
  testing::FakeElapsedClock clock;
  void SetUp() override { app(); }
  // Feeds one frame per poll, so n polls give n equal readings of 500. The space after \x02 ends
  // the hex escape; a digit directly behind it would be taken as part of the character code.
  void polls(LiveReading& r, int n) {
    for (int i = 0; i < n; ++i) {
      port.feed("\x02    00500");
      testing::runPolls(r, timer, clock, 1);
    }
  }
};

TEST_F(DialogTest, ClosesOnlyOnAnAcceptableReading) {
  LiveReading reading(settings, port, timer, clock);
  WeightDialog dialog(reading);
  dialog.show();
  auto* label = dialog.findChild<QLabel*>(QStringLiteral("oWei"));
  ASSERT_TRUE(label);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ค่าน้ำหนักจากเครื่องชั่ง"));
  EXPECT_EQ(label->text(), QStringLiteral("0.000"));
  // Showing the dialog only arms the timer. The port is not touched until the timer fires for the
  // first time.
  EXPECT_EQ(port.opened.size(), 0u);
  EXPECT_TRUE(timer.active()) << "shown: the poll of the default scale is due";
  // Three equal readings already show the weight but are one short of acceptance, so all three
  // ways of closing tried next must be refused.
  polls(reading, 3);
  EXPECT_EQ(label->text(), QStringLiteral("500.000"));
  EXPECT_FALSE(label->property("stable").toBool());
  // The button calls accept(), while Esc and close() go through reject(). Both end in done(),
  // where the rule is kept, so each route is tried once.
  dialog.findChild<QPushButton*>(QStringLiteral("acceptButton"))->click();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  dialog.close();
  EXPECT_TRUE(dialog.isVisible()) << "refused before the reading is acceptable";
  // The fourth equal reading is the third repeat and makes the weight acceptable.
  polls(reading, 1);
  EXPECT_TRUE(label->property("stable").toBool());
  // Esc asks for Rejected, but done() ignores the requested result and goes by the reading alone.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << "Esc on an acceptable reading takes it";
  EXPECT_FALSE(timer.active()) << "polling ends with the dialog";
}

TEST_F(DialogTest, CancelAbandonsAtAnyTime) {
  LiveReading reading(settings, port, timer, clock);
  WeightDialog dialog(reading);
  dialog.show();
  // One firing opens the port and leaves the poll unfinished, so cancel has to close a port that
  // is in use.
  testing::fire(reading, timer, clock);  // a poll is waiting for bytes
  ASSERT_TRUE(port.isOpen());
  dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(dialog.abandoned());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(port.isOpen());
}

TEST_F(DialogTest, ScaleNumberFieldWhenDefaultNamesNone) {
  settings.defaultScale = "7";
  LiveReading reading(settings, port, timer, clock);
  WeightDialog dialog(reading);
  dialog.show();
  // A widget reports focus only while its window is active, and the offscreen platform has no user
  // to activate it. The events must be processed before the focus is checked.
  QApplication::setActiveWindow(&dialog);
  auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("scaleEdit"));
  ASSERT_TRUE(field);
  QApplication::processEvents();
  EXPECT_TRUE(field->hasFocus());
  EXPECT_FALSE(timer.active());
  QTest::keyClicks(field, QStringLiteral("5"));
  // The refused Enter must not travel on to the dialog, where it would press the default button.
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(field->hasFocus()) << "5 is no scale";
  EXPECT_FALSE(timer.active());
  // The field holds a single character, so the refused 5 has to go before another digit can be
  // typed.
  field->clear();
  QTest::keyClicks(field, QStringLiteral("1"));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(timer.active());
  port.feed("\x02    00042");
  testing::runPolls(reading, timer, clock, 1);
  EXPECT_EQ(port.opened, std::vector<int>{1});
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("oWei"))->text(), QStringLiteral("42.000"));
  // The field stays in the dialog after a scale was chosen.
  EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("scaleEdit")), field);
}

// The default settings name scale 2, so there is nothing to ask.
TEST_F(DialogTest, NoScaleFieldWithADefault) {
  LiveReading reading(settings, port, timer, clock);
  WeightDialog dialog(reading);
  EXPECT_FALSE(dialog.findChild<QLineEdit*>(QStringLiteral("scaleEdit")));
}

// Only the first character counts, and only as a capital: Yes is live, y and the empty setting are
// not.
TEST(WeightReaderChoice, LiveOnlyWhenTheSettingSaysY) {
  struct Simulated : WeightReader {
    std::optional<double> read(int) override { return 1; }
  };
  platform::FakeSerialPort port;
  for (auto [live, isLive] : {std::pair{"N", false}, {"", false}, {"y", false}, {"Y", true}, {"Yes", true}}) {
    ScaleSettings s = defaultScaleSettings();
    s.live = live;
    auto simulated = std::make_unique<Simulated>();
    // The address is noted before the pointer is moved away, to tell whether makeWeightReader
    // hands back the very object it was given.
    WeightReader* given = simulated.get();
    auto reader = makeWeightReader(s, port, nullptr, nullptr, std::move(simulated));
    EXPECT_EQ(reader.get() == given, !isLive) << live;
    EXPECT_EQ(dynamic_cast<LiveWeightReader*>(reader.get()) != nullptr, isLive) << live;
  }
}

// READWX end to end: scale-sim on a pseudo-terminal, the real timer and clock. The dialog is
// grabbed unstable and stable (into QUILN_SCREENSHOTS when set).
TEST(LiveWeightReaderOnPty, TakesTheSettledWeight) {
  app();
  testing::Child indicator({QUILN_ADMIN, "scale-sim", "--scale", "2", "--weights", "0,5230,12480", "--hold", "0.6"},
                           false);
  const std::string pty = indicator.line();
  ASSERT_EQ(pty.rfind("/dev/", 0), 0u);
  platform::QtSerialPort port({"", pty, "", ""});
  ScaleSettings settings = defaultScaleSettings();
  settings.live = "Y";
  std::vector<int> sounds;
  LiveWeightReader reader(settings, port, [&](int n) { sounds.push_back(n); }, nullptr);
  const QString shots = qEnvironmentVariable("QUILN_SCREENSHOTS");
  bool sawUnstable = false, sawStable = false;
  // read() blocks in the dialog's own event loop, so the test can act on the dialog only from a
  // timer that runs inside that loop. It looks every 20 ms.
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<WeightDialog*>(QApplication::activeModalWidget());
    // The timer can fire when no dialog is open.
    if (!dialog) return;
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("oWei"));
    const bool stable = label->property("stable").toBool();
    // Both the text and the unstable state are required: the passing weight must be visible to the
    // operator without being offered for acceptance.
    if (!stable && label->text() == QStringLiteral("5,230.000") && !sawUnstable) {
      sawUnstable = true;
      if (!shots.isEmpty()) dialog->grab().save(shots + QStringLiteral("/weight_unstable.png"));
    }
    // The flag keeps later ticks from clicking or scheduling a second time while the dialog is
    // still open.
    if (stable && !sawStable) {
      sawStable = true;
      auto* accept = dialog->findChild<QPushButton*>(QStringLiteral("acceptButton"));
      if (shots.isEmpty()) {
        accept->click();
      } else {  // left on screen a moment for a screenshot of the whole display
        dialog->grab().save(shots + QStringLiteral("/weight_stable.png"));
        // Polling goes on during the 1.5 seconds, so this click closes the dialog only if the
        // reading is still acceptable by then. With accept as its context, the call is dropped if
        // the button is gone.
        QTimer::singleShot(1500, accept, &QPushButton::click);
      }
    }
  });
  watch.start();
  // If the weight never settles, cancel ends read() after 20 seconds, and the test fails on the
  // missing value instead of hanging.
  QTimer::singleShot(20000, [] {
    if (auto* d = QApplication::activeModalWidget()) d->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
  });
  const auto weight = reader.read(2);
  // The sound is played once for each call of read(), not once for each poll.
  EXPECT_EQ(sounds, std::vector<int>{12});
  EXPECT_TRUE(sawUnstable) << "the passing weight showed, unstable";
  ASSERT_TRUE(weight.has_value());
  EXPECT_EQ(*weight, 12480);
  EXPECT_FALSE(port.isOpen());
}

}  // namespace
}  // namespace quiln::weighing::scale
