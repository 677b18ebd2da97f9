// The scale link end to end through a real pseudo-terminal pair: quiln-admin scale-sim plays the
// indicator; read-weight, and the poll logic with a fake timer and clock, read it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>

#include "platform/serial/qt_serial_port.h"
#include "weighing/scale/live_reading.h"
#include "weighing/scale/scale_settings_of.h"
#include "weighing/scale/tests/fake_poll.h"
#include "weighing/scale/tests/sim_process.h"

namespace quiln::weighing::scale {
namespace {

using testing::Child;

const std::string kAdmin = QUILN_ADMIN;

// Gives the whole test program one Qt application object, built before the first test and
// destroyed after the last.
class QtApp : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  // QCoreApplication keeps references to argc and argv, so they are members that outlive app_ and
  // not locals of SetUp.
  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};
// The initializer runs before main, which registers the environment in time for the test run.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtApp);

// The hold must stay too short for a passing weight to give the run of equal polls that acceptance
// needs; otherwise the tests below would see 5230 accepted.
std::vector<std::string> sim(const std::string& weights, const char* hold) {
  return {kAdmin, "scale-sim", "--scale", "2", "--weights", weights, "--hold", hold};
}

TEST(ReadWeight, AcceptsTheSettledWeightNotThePassingOne) {
  Child indicator(sim("0,5230,12480", "0.6"), false);
  // The simulator's first output line is the path of its pseudo-terminal. Reading it blocks until
  // the device exists, so the reader cannot start too early.
  const std::string pty = indicator.line();
  ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << pty;
  // stderr is left out of the captured text so that the output can be compared exactly with the
  // one weight line.
  Child reader({kAdmin, "read-weight", "--scale", "2", "--device", pty, "--timeout", "15"}, false);
  auto [out, status] = reader.finish();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "12,480.000\n");
}

// The weights end on 0, so neither the passing 5230 nor the zero after it may be reported; the
// command has to run into its timeout and exit with 1.
TEST(ReadWeight, APassingWeightAloneIsNeverAccepted) {
  Child indicator(sim("0,5230,0", "0.6"), false);
  const std::string pty = indicator.line();
  // stderr is merged here because the message is searched for in the output, whichever stream it
  // was written to.
  Child reader({kAdmin, "read-weight", "--scale", "2", "--device", pty, "--timeout", "3"}, true);
  auto [out, status] = reader.finish();
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("no acceptable weight from COM2"), std::string::npos) << out;
  EXPECT_EQ(out.find("5,230"), std::string::npos) << out;
}

// Status 1 stands for a run that failed and 2 for arguments that were refused. /dev/null exists
// and can be opened as a file, but it is no terminal and takes no line settings, so it must be
// reported like a missing device.
TEST(ReadWeight, SaysWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--scale", "2", "--device", "/nonexistent/ttyUSB0", "--timeout", "0.5"}, 1, "cannot be opened"},
      {{"--scale", "2", "--device", "/dev/null", "--timeout", "0.5"}, 1, "cannot be opened"},
      {{"--scale", "5"}, 2, "--scale takes 1, 2, 3 or 4"},
      {{"--scale", "1", "--timeout", "soon"}, 2, "--timeout takes"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{kAdmin, "read-weight"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // finish() reads to the end of the output before it waits, so a child with much to say cannot
    // block on a full pipe. It also clears pid, so the temporary's destructor does not signal a
    // process that is already reaped.
    auto [out, status] = Child(argv, true).finish();
    EXPECT_EQ(status, c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

TEST(ReadWeight, FramesOfAnotherLayoutAreNamed) {
  // The indicator starts its frames with CR; the site's Port#2 expects STX.
  const std::string ini = std::string(::testing::TempDir()) + "quiln_scale_cr.ini";
  // Only the simulator is given this file. The reader below runs without --settings and so keeps
  // expecting code 2, which is the mismatch under test.
  FILE* f = std::fopen(ini.c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs("[Comm]\r\nPort#2=09600,E,7,1,013,005,005\r\n", f);
  std::fclose(f);
  Child indicator({kAdmin, "scale-sim", "--settings", ini, "--scale", "2", "--weights", "700"}, false);
  const std::string pty = indicator.line();
  auto [out, status] =
      Child({kAdmin, "read-weight", "--scale", "2", "--device", pty, "--timeout", "1"}, true).finish();
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("bytes arrived but no frame of 10 characters starting with code 2"), std::string::npos) << out;
  std::remove(ini.c_str());
}

// The dialog's logic on the same pseudo-terminal, with the timer and the clock in the test's hand:
// the fourth poll giving the same weight makes it acceptable with Stable 3.
TEST(LiveReadingOnPty, AcceptableAfterTheFourthEqualPoll) {
  Child indicator(sim("500", "1"), false);
  const std::string pty = indicator.line();
  ScaleSettings settings = defaultScaleSettings();
  // The list holds one device per scale, scale 1 first, so the pseudo-terminal in second place
  // belongs to scale 2.
  platform::QtSerialPort port({"", pty, "", ""});
  testing::FakePollTimer timer;
  testing::FakeElapsedClock clock;
  LiveReading reading(settings, port, timer, clock);
  reading.DISPLAYW(2);
  for (int poll = 1; poll <= 4; ++poll) {
    const long polls = reading.counts().polls;
    // One firing is only a step of a poll, so the timer is fired until the poll counter moves. The
    // limit of 1000 turns a poll that never ends into a failure below instead of a hang.
    for (int tick = 0; reading.counts().polls == polls && tick < 1000; ++tick) {
      // The bytes come from a real process while the clock is fake. Without a real sleep during
      // the read waits, the fake time would use up the poll's budget before the simulator could
      // send anything. The interval between polls needs no sleep.
      if (timer.armed == LiveReading::kReadEvery) std::this_thread::sleep_for(LiveReading::kReadEvery);
      ASSERT_TRUE(testing::fire(reading, timer, clock));
    }
    ASSERT_EQ(reading.counts().frames, poll) << "each poll takes one frame from the line";
    EXPECT_EQ(reading.reading().nWei, 500);
    // nChw counts repeats, not readings: 0 after the first poll and 3 after the fourth, where the
    // weight becomes acceptable.
    EXPECT_EQ(reading.reading().nChw, poll - 1);
    EXPECT_EQ(reading.acceptable(), poll == 4) << "poll " << poll;
    EXPECT_FALSE(port.isOpen()) << "closed between polls";
  }
}

// The indicator's device goes away between polls (an adapter pulled out): the polls go on and
// show 0.
TEST(LiveReadingOnPty, DeviceThatVanishesShowsZero) {
  auto indicator = std::make_unique<Child>(sim("500", "1"), false);
  const std::string pty = indicator->line();
  platform::QtSerialPort port({"", pty, "", ""});
  testing::FakePollTimer timer;
  testing::FakeElapsedClock clock;
  LiveReading reading(defaultScaleSettings(), port, timer, clock);
  reading.DISPLAYW(2);
  // Runs one whole poll. A failed ASSERT in here leaves only the lambda, not the test, so the
  // checks after each call still matter.
  auto poll = [&] {
    const long polls = reading.counts().polls;
    for (int tick = 0; reading.counts().polls == polls && tick < 2000; ++tick) {
      // The real wait is a fixed millisecond, independent of the fake time that a step adds, so a
      // poll that has to run out its budget need not take that long in reality.
      if (timer.armed == LiveReading::kReadEvery) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_TRUE(testing::fire(reading, timer, clock));
    }
  };
  // The simulator may not have sent its first frame yet on a busy machine.
  for (int i = 0; i < 20 && reading.reading().nWei != 500; ++i) poll();
  // Confirms that the weight was really read before the device is removed; otherwise the zero
  // below would prove nothing.
  ASSERT_EQ(reading.reading().nWei, 500);
  // The destructor ends the simulator and waits for it, so its side of the terminal is closed
  // before the next poll tries the path.
  indicator.reset();
  poll();
  EXPECT_EQ(reading.reading().nWei, 0);
  // The zero shown for a failed poll does not replace the remembered weight.
  EXPECT_EQ(reading.reading().nOldWei, 500);
  EXPECT_GT(reading.counts().refusedOpens, 0);
  EXPECT_TRUE(timer.active()) << "polling goes on";
}

}  // namespace
}  // namespace quiln::weighing::scale
