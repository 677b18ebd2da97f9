// The poll of the live reading with a fake port, timer and clock.
#include <gtest/gtest.h>

#include "platform/fakes/fake_serial_port.h"
#include "weighing/scale/live_reading.h"
#include "weighing/scale/scale_settings_of.h"
#include "weighing/scale/tests/fake_poll.h"

namespace quiln::weighing::scale {
namespace {

using namespace std::chrono_literals;
using testing::FakeElapsedClock;
using testing::FakePollTimer;

// The start character that the default port settings expect in front of each frame.
const std::string STX = "\x02";
// With five digits this makes a whole frame of ten characters: STX, four spaces, the weight. A
// shorter argument gives a frame cut off in the middle, to be completed by a later feed or left to
// time out.
std::string frame(const char* weight) { return STX + "    " + weight; }

// make() is separate from the fixture's setup so that a test can change settings before the reader
// is built on them.
struct LiveReadingTest : ::testing::Test {
  ScaleSettings settings = defaultScaleSettings();
  platform::FakeSerialPort port;
  FakePollTimer timer;
  FakeElapsedClock clock;
  std::unique_ptr<LiveReading> make() { return std::make_unique<LiveReading>(settings, port, timer, clock); }
  void poll(LiveReading& r) { testing::runPolls(r, timer, clock, 1); }
};

TEST_F(LiveReadingTest, AcceptableAtTheFourthEqualPollWithStable3) {
  auto r = make();
  ASSERT_EQ(r->defaultScale(), 2);
  int repaints = 0;
  r->onChange = [&] { ++repaints; };
  r->DISPLAYW(2);
  EXPECT_EQ(timer.armed, 300ms) << "the [Comm] Timer interval";
  for (int i = 1; i <= 4; ++i) {
    // The line end in front of STX has to be skipped, and the weight 00500 arrives as 00 and then
    // 500, so the reader must keep the partial frame between two reads.
    port.feed("\r\n" + frame("00"));  // the frame continued by the next read
    port.feed("500");
    poll(*r);
    EXPECT_EQ(r->reading().nWei, 500);
    EXPECT_EQ(r->acceptable(), i == 4) << "poll " << i;
    EXPECT_EQ(r->stable(), i == 4) << "poll " << i;
  }
  EXPECT_EQ(r->weightText(), "500.000");
  EXPECT_EQ(port.opened, std::vector<int>(4, 2));
  EXPECT_EQ(port.modes, std::vector<std::string>(4, "COM2:9600,E,7,1"));
  EXPECT_EQ(port.closes, 4) << "the port is closed after every poll";
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(timer.armed, 300ms) << "the next poll waits the interval again";
  EXPECT_GE(repaints, 5);
}

TEST_F(LiveReadingTest, SilentPollGivesUpAfterFourSecondsAndShowsZero) {
  auto r = make();
  r->DISPLAYW(2);
  // Three equal polls bring nChw to 2: the first one sets the weight, the next two repeat it. That
  // is one repeat short of acceptance.
  for (int i = 0; i < 3; ++i) {
    port.feed(frame("00800"));
    poll(*r);
  }
  ASSERT_EQ(r->reading().nChw, 2);
  const auto before = clock.t;
  port.feed(STX + "  01");  // cut short, and nothing more arrives
  poll(*r);
  EXPECT_EQ(r->reading().nWei, 0);
  EXPECT_EQ(r->reading().nChw, 2) << "a silent poll leaves the count";
  EXPECT_EQ(r->reading().nOldWei, 800);
  // The fake clock advances through the interval before the poll as well as through the poll
  // itself, so both belong in the bounds. The upper one allows less than 50 ms of overshoot.
  EXPECT_GE(clock.t - before, 300ms + LiveReading::kPollBudget);
  EXPECT_LT(clock.t - before, 300ms + LiveReading::kPollBudget + 50ms);
  EXPECT_FALSE(port.isOpen());
  port.feed(frame("00800"));
  poll(*r);
  // nOldWei stayed 800 and nChw stayed 2, so this frame is the third repeat and reaches Stable 3.
  // Had the zero replaced the old weight, the count would have started over.
  EXPECT_TRUE(r->acceptable()) << "the same weight after the silent poll counts on";
}

TEST_F(LiveReadingTest, RefusedPortIsTriedAgainWithinThePollThenShowsZero) {
  // ports is indexed from 0, so this is scale 1 on COM1. Just the first four fields reach the mode
  // string checked below.
  settings.ports[0] = "19200,N,8,1,002,005,005";
  auto r = make();
  port.refuseOpen = true;
  r->DISPLAYW(1);
  poll(*r);
  EXPECT_EQ(r->reading().nWei, 0);
  // Many refused attempts still make one poll: the retries happen inside it.
  EXPECT_GT(r->counts().refusedOpens, 10);
  EXPECT_EQ(r->counts().polls, 1);
  port.refuseOpen = false;
  port.refuseMode = true;
  poll(*r);
  EXPECT_GT(r->counts().refusedModes, 10);
  EXPECT_EQ(port.modes.back(), "COM1:19200,N,8,1");
  EXPECT_FALSE(port.isOpen());
  port.refuseMode = false;
  port.feed(frame("01234"));
  poll(*r);
  EXPECT_EQ(r->reading().nWei, 1234);
}

TEST_F(LiveReadingTest, ControlCharacterKeepsThePreviousWeightUnscaled) {
  settings.factor = "1000";
  auto r = make();
  r->DISPLAYW(2);
  port.feed(frame("12345"));
  poll(*r);
  ASSERT_DOUBLE_EQ(r->reading().nWei, 12.345);
  // The first reading was scaled to 12345 / 1000 = 12.345. The broken frame must bring back that
  // scaled value; dividing it again would give 0.012345 and break the run of equal weights.
  port.feed(frame("12\r45"));
  poll(*r);
  EXPECT_DOUBLE_EQ(r->reading().nWei, 12.345);
  EXPECT_EQ(r->reading().nChw, 1) << "the same weight again";
}

TEST_F(LiveReadingTest, DefaultSevenAsksForTheScaleNumber) {
  // 7 is outside 1-4, so defaultScale() gives 0, and DISPLAYW(0) asks for a number instead of
  // arming the timer.
  settings.defaultScale = "7";
  settings.ports[0] = "04800,N,8,1,002,005,005";
  auto r = make();
  bool asked = false;
  r->onAskScale = [&] { asked = true; };
  ASSERT_EQ(r->defaultScale(), 0);
  r->DISPLAYW(r->defaultScale());
  EXPECT_TRUE(asked);
  EXPECT_FALSE(timer.active()) << "no poll before a scale is chosen";
  // A refused number returns false and leaves the timer idle, so the operator can try again. Only
  // the valid 1 below starts polling.
  EXPECT_FALSE(r->MULTISCL(5));
  EXPECT_FALSE(r->MULTISCL(0));
  EXPECT_FALSE(timer.active());
  EXPECT_TRUE(r->MULTISCL(1));
  port.feed(frame("00042"));
  poll(*r);
  EXPECT_EQ(port.opened, std::vector<int>{1});
  // The leading zero of 04800 is dropped in the mode string.
  EXPECT_EQ(port.modes, std::vector<std::string>{"COM1:4800,N,8,1"});
  EXPECT_EQ(r->reading().nWei, 42);
}

TEST_F(LiveReadingTest, StopClosesThePortInTheMiddleOfAPoll) {
  auto r = make();
  r->DISPLAYW(2);
  // A single firing opens the port but finds no bytes, which leaves the poll half done. stop()
  // must then undo both the open port and the pending timer.
  testing::fire(*r, timer, clock);  // the poll has begun and waits for bytes
  ASSERT_TRUE(port.isOpen());
  r->stop();
  EXPECT_FALSE(port.isOpen());
  EXPECT_FALSE(timer.active());
}

}  // namespace
}  // namespace quiln::weighing::scale
