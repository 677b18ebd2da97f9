// The mode text parse, the COM device mapping, and the Qt serial port on a real pseudo-terminal.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QCoreApplication>

#include "platform/serial/qt_serial_port.h"
#include "platform/serial/serial_mode.h"

namespace quiln::platform {
namespace {

// The port's notifiers want the application object of a Qt program.
class QtApp : public ::testing::Environment {
 public:
  // Runs before the first test, so each port in the tests below is built while an application
  // object exists.
  void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  // QCoreApplication takes argc by reference and needs it and argv valid for its whole life. They
  // are therefore members, declared before app_ so that they are also destroyed after it.
  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};
// GoogleTest takes ownership of the environment, so the new needs no delete here. The
// namespace-scope constant gets it registered before main starts the tests.
const auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtApp);

TEST(SerialMode, Parse) {
  struct Case {
    const char* text;
    bool ok;
    int baud;
    char parity;
    // A whole count stands for itself, while 15 stands for one and a half stop bits, as the
    // "1200,M,5,1.5" row expects.
    int data, stop;
  } cases[] = {
      {"9600,E,7,1", true, 9600, 'E', 7, 1},
      {"COM2:9600,E,7,1", true, 9600, 'E', 7, 1},
      {"19200,N,8,1", true, 19200, 'N', 8, 1},
      {"4800, o ,8,2", true, 4800, 'O', 8, 2},
      {"1200,M,5,1.5", true, 1200, 'M', 5, 15},
      {"2400,s,6,1", true, 2400, 'S', 6, 1},
      {"0,E,7,1", false, 0, 0, 0, 0},
      {"9600,X,7,1", false, 0, 0, 0, 0},
      {"9600,E,9,1", false, 0, 0, 0, 0},
      {"9600,E,7,3", false, 0, 0, 0, 0},
      {"9600,E,7", false, 0, 0, 0, 0},
      {"9600,E,7,1,5", false, 0, 0, 0, 0},
      {"abc", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
      {"COM2", false, 0, 0, 0, 0},
  };
  // Accepted rows cover an optional COM prefix, blanks around a field and lower-case parity
  // letters, which come back in upper case. Refused rows stop at the continue, so their zeros are
  // not compared.
  for (const Case& c : cases) {
    auto m = parseSerialMode(c.text);
    ASSERT_EQ(m.has_value(), c.ok) << c.text;
    if (!m) continue;
    EXPECT_EQ(m->baud, c.baud) << c.text;
    EXPECT_EQ(m->parity, c.parity) << c.text;
    EXPECT_EQ(m->dataBits, c.data) << c.text;
    EXPECT_EQ(m->stopBits, c.stop) << c.text;
  }
}

TEST(SerialMode, ComDevices) {
  // Port numbers count from 1 and the table entries from 0. An empty entry falls back to the ttyS
  // device one lower, so COM4 gives /dev/ttyS3; 0 and 5 lie outside the four entries and give an
  // empty name.
  const std::array<std::string, 4> none{};
  EXPECT_EQ(comDevice(1, none), "/dev/ttyS0");
  EXPECT_EQ(comDevice(4, none), "/dev/ttyS3");
  EXPECT_EQ(comDevice(5, none), "");
  EXPECT_EQ(comDevice(0, none), "");
  // The second entry belongs to port 2, and the blanks around a configured name are dropped.
  EXPECT_EQ(comDevice(2, {"", " /dev/ttyUSB0 ", "", ""}), "/dev/ttyUSB0");
}

// A pseudo-terminal pair: the test plays the indicator on the master, the port opens the slave.
struct Pty {
  int master = -1;
  std::string slave;
  // Raw mode passes bytes through without echo or line-end translation. The slave name is stored
  // last, so an empty name tells a test that no pair could be opened.
  Pty() {
    int s = -1;
    char name[256] = {};
    if (::openpty(&master, &s, name, nullptr, nullptr) != 0) return;
    termios t {};
    ::tcgetattr(s, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(s, TCSANOW, &t);
    ::close(s);
    slave = name;
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  // A failed ASSERT returns from send, not from the test that called it; that test runs on and is
  // still marked as failed.
  void send(const std::string& bytes) const { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
};

// What the port reads within a second, until want bytes came.
std::string readFor(SerialPort& port, size_t want) {
  std::string got;
  // A timeout returns the shorter text instead of hanging, and the caller's comparison then fails.
  // The result can also be longer than want, since the last read is kept whole.
  for (int i = 0; i < 100 && got.size() < want; ++i) {
    got += port.read();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return got;
}

TEST(QtSerialPort, ReadsWhatArrivesOnTheMappedDevice) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  // The slave is in the second entry, so port number 2 must select it.
  QtSerialPort port({"", pty.slave, "", ""});
  ASSERT_TRUE(port.open(2, 1024, 1024)) << port.lastError();
  EXPECT_EQ(port.device(), pty.slave);
  EXPECT_EQ(port.read(), "");  // nothing yet, at once
  pty.send("\x02    01234");
  EXPECT_EQ(readFor(port, 10), "\x02    01234");
  EXPECT_EQ(port.write("ok"), 2);
  char buf[8] = {};
  // Gives both bytes time to reach the master, so that the single read below can take them
  // together.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(::read(pty.master, buf, sizeof buf), 2);
  port.close();
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(port.read(), "");
}

TEST(QtSerialPort, AppliesTheMode) {
  Pty pty;
  QtSerialPort port({pty.slave, "", "", ""});
  ASSERT_TRUE(port.open(1, 1024, 1024));
  // A pseudo-terminal keeps 8 bits without parity whatever it is told; the rate and stop bits it
  // holds.
  struct Case {
    const char* mode;
    speed_t speed;
    bool twoStop;
  } cases[] = {
      {"COM1:9600,E,7,1", B9600, false},
      {"COM1:19200,N,8,1", B19200, false},
      {"4800,O,8,2", B4800, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(port.setMode(c.mode)) << c.mode << ": " << port.lastError();
    termios t {};
    // On Linux the master reports the terminal settings of its slave, which lets the test see what
    // setMode did without opening the slave itself.
    ASSERT_EQ(::tcgetattr(pty.master, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), c.speed) << c.mode;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStop) << c.mode;
  }
  EXPECT_FALSE(port.setMode("9600,Q,7,1"));
}

TEST(QtSerialPort, BytesFromBeforeTheOpenAreDropped) {
  Pty pty;
  QtSerialPort port({pty.slave, "", "", ""});
  ASSERT_TRUE(port.open(1, 1024, 1024));
  port.close();
  int keep = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);  // holds the line up
  // These bytes arrive while the port is closed and wait on the slave that keep holds open. If the
  // second open did not drop them, the text read below would begin with "stale".
  pty.send("stale");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(port.open(1, 1024, 1024));
  pty.send("fresh");
  EXPECT_EQ(readFor(port, 5), "fresh");
  ::close(keep);
}

TEST(QtSerialPort, RefusesWhatIsNoTerminal) {
  const std::string file = std::filesystem::temp_directory_path() / "quiln_not_a_tty";
  std::ofstream(file) << "x";
  // The first device does not exist at all; the second can be opened as a file but is no terminal.
  // Both must leave an error text and a closed port whose read and write return at once.
  for (const std::string& device : {std::string("/nonexistent/ttyS9"), file}) {
    QtSerialPort port({device, "", "", ""});
    EXPECT_FALSE(port.open(1, 1024, 1024)) << device;
    EXPECT_FALSE(port.lastError().empty()) << device;
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.read(), "");
    EXPECT_EQ(port.write("x"), -1);
  }
  // Port 5 has no table entry and no default device.
  QtSerialPort port({"", "", "", ""});
  EXPECT_FALSE(port.open(5, 1024, 1024));
  std::filesystem::remove(file);
}

TEST(QtSerialPort, DeviceThatVanishesReadsNothing) {
  // Held by pointer so that the test can close the master in the middle, while the port still has
  // the slave open.
  auto pty = std::make_unique<Pty>();
  QtSerialPort port({pty->slave, "", "", ""});
  ASSERT_TRUE(port.open(1, 1024, 1024));
  pty.reset();  // the other end goes away, as a pulled adapter
  std::string got;
  for (int i = 0; i < 20; ++i) got += port.read();
  EXPECT_EQ(got, "");
  // Taking the errors also clears them, so the second call reports none.
  EXPECT_NE(port.takeErrors(), 0);
  EXPECT_EQ(port.takeErrors(), 0);
  port.close();
}

}  // namespace
}  // namespace quiln::platform
