// quiln-admin scale-sim [--settings FILE] [--scale N] [--device PATH] [--weights LIST] [--hold S]
//                       [--noise] [--link PATH]
// plays a scale indicator: opens a pseudo-terminal (or the device given), prints the path to point
// a COM port at, and sends frames in the layout of [Comm] Port#N about ten times a second. The
// weight follows --weights (one value per --hold seconds, default 1; the last one stays), or,
// without it, trucks arriving, settling and leaving in a loop. --noise adds a load cell's jitter
// for a moment after each change. --link makes PATH a symbolic link to the pseudo-terminal, so
// that a settings file can name a fixed path.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/serial/qt_serial_port.h"
#include "tools/admin/command.h"
#include "tools/admin/scale_args.h"
#include "weighing/scale/frame.h"

namespace quiln::admin {
namespace {

using namespace weighing::scale;
namespace fs = std::filesystem;

std::atomic<bool> stopping{false};
void onSignal(int) { stopping = true; }

int usage() {
  std::fprintf(stderr,
               "usage: quiln-admin scale-sim [--settings FILE] [--scale N] [--device PATH] [--weights W1,W2,...]\n"
               "                             [--hold SECONDS] [--noise] [--link PATH]\n");
  return 2;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "quiln-admin scale-sim: %s\n", what.c_str());
  return 1;
}

std::optional<std::vector<double>> parseWeights(const std::string& list) {
  std::vector<double> out;
  size_t at = 0;
  while (at <= list.size()) {
    const size_t comma = list.find(',', at);
    const std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    char* end = nullptr;
    const double w = std::strtod(item.c_str(), &end);
    if (item.empty() || *end || !std::isfinite(w)) return std::nullopt;
    out.push_back(w);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// The weight on the platform at t seconds, and whether it has just changed (the load cell swings).
class Platform {
 public:
  Platform(std::vector<double> script, double hold, unsigned seed) : script_(std::move(script)), hold_(hold), random_(seed) {}

  std::pair<double, bool> at(double t) {
    if (!script_.empty()) {
      const size_t i = std::min(static_cast<size_t>(t / hold_), script_.size() - 1);
      size_t first = i;  // where the run of this value began
      while (first > 0 && script_[first - 1] == script_[i]) --first;
      const bool swinging = first > 0 && t - static_cast<double>(first) * hold_ < std::min(1.5, 0.6 * hold_);
      return {script_[i], swinging};
    }
    // 30-second cycle: empty, a truck driving on in four steps, settling, standing settled for 18.5
    // seconds (time for an operator to accept the reading calmly), driving off.
    const int cycle = static_cast<int>(t / 30);
    if (cycle != cycle_) {
      cycle_ = cycle;
      truck_ = 10.0 * std::uniform_int_distribution<int>(500, 4500)(random_);
    }
    const double c = t - cycle * 30.0;
    if (c < 4 || c >= 28) return {0, false};
    if (c < 6) return {truck_ * (1 + static_cast<int>((c - 4) / 0.5)) / 4, true};
    if (c < 26) return {truck_, c < 7.5};
    return {truck_ * (4 - static_cast<int>((c - 26) / 0.5)) / 4, true};
  }

  double jitter() { return std::uniform_int_distribution<int>(-25, 25)(random_); }

 private:
  std::vector<double> script_;
  double hold_;
  std::mt19937 random_;
  int cycle_ = -1;
  double truck_ = 0;
};

int run(const Args& given) {
  Args args = given;
  const std::string settingsArg = takeOption(args, "settings");
  const std::string scaleArg = takeOption(args, "scale");
  const std::string device = takeOption(args, "device");
  const std::string weightsArg = takeOption(args, "weights");
  const std::string holdArg = takeOption(args, "hold");
  const std::string link = takeOption(args, "link");
  const bool noise = takeFlag(args, "noise");
  if (!args.empty()) return usage();
  auto site = scaleSiteOf(settingsArg);
  if (!site) return 1;
  int scale = defaultScale(site->settings);
  if (!scaleArg.empty()) {
    auto n = scaleNumber(scaleArg);
    if (!n) return fail("--scale takes 1, 2, 3 or 4");
    scale = *n;
  }
  if (scale == 0) scale = 1;
  std::vector<double> script;
  if (!weightsArg.empty()) {
    auto w = parseWeights(weightsArg);
    if (!w) return fail("--weights takes numbers separated by commas, such as 0,5230,12480");
    script = *w;
  }
  double hold = 1;
  if (!holdArg.empty()) {
    char* end = nullptr;
    hold = std::strtod(holdArg.c_str(), &end);
    if (*end || !(hold >= 0.05) || hold > 3600) return fail("--hold takes seconds, at least 0.05");
  }

  const PortLayout layout = portLayout(site->settings.ports[static_cast<size_t>(scale - 1)]);
  const ReadingRules rules = readingRules(site->settings);
  if (layout.frameLength() == 0) return fail("[Comm] Port#" + std::to_string(scale) + " gives frames of no length");

  int argc = 1;
  char name[] = "quiln-admin";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  std::unique_ptr<platform::QtSerialPort> port;
  int master = -1;
  std::string path;
  if (!device.empty()) {
    std::array<std::string, 4> devices;
    devices[static_cast<size_t>(scale - 1)] = device;
    port = std::make_unique<platform::QtSerialPort>(devices);
    if (!port->open(scale, 1024, 1024)) return fail("cannot open " + device + ": " + port->lastError());
    if (!port->setMode(layout.mode)) return fail(device + " refuses the mode " + layout.mode);
    path = device;
  } else {
    int slave = -1;
    char slaveName[256] = {};
    if (::openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) return fail("cannot open a pseudo-terminal");
    termios t {};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    ::close(slave);  // the program opens and closes its end at every poll
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    path = slaveName;
  }
  if (!link.empty()) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(link, ec))) fs::remove(link, ec);
    fs::create_symlink(path, link, ec);
    if (ec) return fail("cannot make the link " + link + ": " + ec.message());
  }
  std::printf("%s\n", path.c_str());
  std::fflush(stdout);
  std::fprintf(stderr,
               "Indicator of scale %d on %s: frames of %zu characters, start code %d, %s. Point [Comm] Device#%d at "
               "%s. Ctrl+C ends.\n",
               scale, path.c_str(), layout.frameLength(), layout.start,
               script.empty() ? "trucks coming and going" : "the weights given", scale,
               link.empty() ? path.c_str() : link.c_str());

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::signal(SIGHUP, onSignal);
  Platform platform(script, hold, std::random_device()());
  const auto start = std::chrono::steady_clock::now();
  auto next = start;
  char drain[256];
  while (!stopping) {
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto [weight, swinging] = platform.at(t);
    if (noise && swinging && weight > 0) weight += platform.jitter() / (rules.factor > 0 ? rules.factor : 1);
    const std::string frame = encodeFrame(weight, layout, rules);
    if (port) {
      port->write(frame);
      port->read();
    } else {
      // Nobody listening fills the line's buffer; the frames are then lost, as on a real line.
      [[maybe_unused]] ssize_t n = ::write(master, frame.data(), frame.size());
      while (::read(master, drain, sizeof drain) > 0) {
      }
    }
    next += std::chrono::milliseconds(100);
    std::this_thread::sleep_until(next);
  }
  if (!link.empty()) {
    std::error_code ec;
    fs::remove(link, ec);
  }
  if (master >= 0) ::close(master);
  return 0;
}

const Registration reg({"scale-sim",
                        "[--settings FILE] [--scale N] [--device PATH] [--weights LIST] [--hold S] [--noise] "
                        "[--link PATH]  play a scale indicator on a pseudo-terminal",
                        run});

}  // namespace
}  // namespace quiln::admin
