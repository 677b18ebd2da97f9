// quiln-admin read-weight [--settings FILE] --scale N [--device PATH] [--timeout SECONDS]: polls
// the indicator on COM N as the live weight dialog does (the same reader and stability rule) and
// prints the accepted weight in the [Comm] Format picture. Exits 1 with a line saying what went
// wrong when nothing acceptable arrives in time: sites check the cable and the port settings
// with it.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/serial/qt_serial_port.h"
#include "platform/serial/serial_mode.h"
#include "tools/admin/command.h"
#include "tools/admin/scale_args.h"
#include "weighing/scale/live_reading.h"

namespace quiln::admin {
namespace {

using namespace weighing::scale;
using Steady = std::chrono::steady_clock;

// The poll timer without an event loop: the command sleeps until it is due.
class SleepTimer : public PollTimer {
 public:
  std::optional<Steady::time_point> due;
  void start(std::chrono::milliseconds after) override { due = Steady::now() + after; }
  void stop() override { due.reset(); }
  bool active() const override { return due.has_value(); }
};

int usage() {
  std::fprintf(stderr, "usage: quiln-admin read-weight [--settings FILE] --scale N [--device PATH] [--timeout SECONDS]\n");
  return 2;
}

int run(const Args& given) {
  Args args = given;
  const std::string settingsArg = takeOption(args, "settings");
  const std::string scaleArg = takeOption(args, "scale");
  const std::string device = takeOption(args, "device");
  const std::string timeoutArg = takeOption(args, "timeout");
  if (!args.empty()) return usage();
  const auto scale = scaleNumber(scaleArg);
  if (!scale) {
    std::fprintf(stderr, "quiln-admin read-weight: --scale takes 1, 2, 3 or 4\n");
    return usage();
  }
  double timeout = 30;
  if (!timeoutArg.empty()) {
    char* end = nullptr;
    timeout = std::strtod(timeoutArg.c_str(), &end);
    if (end == timeoutArg.c_str() || *end || !(timeout > 0) || timeout > 86400) {
      std::fprintf(stderr, "quiln-admin read-weight: --timeout takes a number of seconds\n");
      return usage();
    }
  }
  auto site = scaleSiteOf(settingsArg);
  if (!site) return 1;
  if (!device.empty()) site->devices[static_cast<size_t>(*scale - 1)] = device;

  int argc = 1;
  char name[] = "quiln-admin";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  platform::QtSerialPort port(site->devices);
  SleepTimer timer;
  SteadyClock clock;
  LiveReading reading(site->settings, port, timer, clock);
  const std::string com = "COM" + std::to_string(*scale);
  const std::string path = platform::comDevice(*scale, site->devices);
  const PortLayout layout = portLayout(site->settings.ports[static_cast<size_t>(*scale - 1)]);
  std::fprintf(stderr, "Reading %s (%s), mode %s, frames of %zu characters starting with code %d...\n",
               com.c_str(), path.c_str(), layout.mode.c_str(), layout.frameLength(), layout.start);

  const auto deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(timeout));
  std::string portError;
  reading.DISPLAYW(*scale);
  while (!reading.acceptable() && timer.due && Steady::now() < deadline) {
    std::this_thread::sleep_until(std::min(*timer.due, deadline));
    if (Steady::now() < *timer.due) continue;
    timer.due.reset();
    reading.tick();
    if (!port.lastError().empty()) portError = port.lastError();
  }
  reading.stop();
  if (reading.acceptable()) {
    std::printf("%s\n", reading.weightText().c_str());
    return 0;
  }

  const auto& n = reading.counts();
  const std::string where = com + " (" + path + ")";
  std::fprintf(stderr, "quiln-admin read-weight: no acceptable weight from %s within %g s: ", where.c_str(), timeout);
  if (n.bytes == 0 && n.refusedOpens > 0 && n.frames == 0)
    std::fprintf(stderr, "the port cannot be opened (%s)\n", portError.empty() ? "refused" : portError.c_str());
  else if (n.bytes == 0 && n.refusedModes > 0)
    std::fprintf(stderr, "the port refuses the mode %s of [Comm] Port#%d\n", layout.mode.c_str(), *scale);
  else if (n.bytes == 0)
    std::fprintf(stderr, "nothing arrived; check the cable, the device and that the indicator sends\n");
  else if (n.frames == 0)
    std::fprintf(stderr,
                 "%ld bytes arrived but no frame of %zu characters starting with code %d; check the rate, "
                 "parity and frame layout of [Comm] Port#%d\n",
                 n.bytes, layout.frameLength(), layout.start, *scale);
  else if (reading.reading().nWei <= 0 && !reading.rules().zero)
    std::fprintf(stderr, "%ld frames read, the weight is %s (only a weight above 0 is accepted unless [Comm] Zero is 1)\n",
                 n.frames, reading.weightText().c_str());
  else
    std::fprintf(stderr, "%ld frames read, the weight did not settle (last %s, %d equal polls of %d needed)\n",
                 n.frames, reading.weightText().c_str(), reading.reading().nChw, reading.rules().stable);
  return 1;
}

const Registration reg({"read-weight",
                        "[--settings FILE] --scale N [--device PATH] [--timeout SECONDS]  read the scale "
                        "indicator on COM N as the weight dialog does and print the settled weight",
                        run});

}  // namespace
}  // namespace quiln::admin
