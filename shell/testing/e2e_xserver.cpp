#include "shell/testing/e2e_xserver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "runtime/testing/support.h"
#include "shell/testing/e2e_process.h"

namespace quiln::testing::e2e {

namespace {

namespace fs = std::filesystem;

// An Xauthority file holding one cookie for any host and display: only clients that read it get in,
// so a client can never talk to some other X server that answers on the same display number.
bool writeCookie(const fs::path& file) {
  std::ifstream random("/dev/urandom", std::ios::binary);
  char cookie[16];
  if (!random.read(cookie, sizeof cookie)) return false;
  std::string entry;
  auto field = [&](const std::string& bytes) {
    entry += char(bytes.size() >> 8);
    entry += char(bytes.size() & 0xff);
    entry += bytes;
  };
  entry += "\xff\xff";  // FamilyWild
  field("");            // any address
  field("");            // any display
  field("MIT-MAGIC-COOKIE-1");
  field(std::string(cookie, sizeof cookie));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << entry;
  return bool(out.flush());
}

}  // namespace

XServer::XServer() {
  cookie_ = fs::temp_directory_path() / ("quiln_e2e_xauth_" + std::to_string(::getpid()));
  if (!writeCookie(cookie_)) {
    failure_ = "cannot write " + cookie_.string();
    return;
  }
  ::setenv("XAUTHORITY", cookie_.c_str(), 1);
  // A display number of its own, away from :0 and from other runs: a server that cannot take the
  // number, or a display that does not answer this cookie, moves on to the next number.
  int fds[2];
  const int first = 100 + int(::getpid() % 800);
  for (int n = first; n < first + 40 && display_.empty(); ++n) {
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      failure_ = "pipe";
      return;
    }
    // -noreset: without it the server resets whenever its last client leaves, and refuses whoever
    // connects meanwhile; the driver's clients (xdotool, xdpyinfo, the program) come and go all the time.
    // Its messages go to a file: a failure shows the grabs it lists on request (grabs()).
    serverLog_ = fs::temp_directory_path() / ("quiln_e2e_xvfb_" + std::to_string(::getpid()) + ".log");
    const int log = ::open(serverLog_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t server = spawn({"Xvfb", ":" + std::to_string(n), "-auth", cookie_.string(), "-displayfd",
                                std::to_string(fds[1]), "-noreset", "-screen", "0", "1280x1024x24", "-nolisten",
                                "tcp"},
                               log, {fds[1]});
    if (log >= 0) ::close(log);
    ::close(fds[1]);
    const std::string ready = readLine(fds[0], Seconds(30));
    ::close(fds[0]);
    if (ready != std::to_string(n)) {
      endGroup(server);
      continue;
    }
    ::setenv("DISPLAY", (":" + ready).c_str(), 1);
    const bool answers = waitUntil([&] {
      int status = -1;
      runCaptured({"xdpyinfo"}, &status);
      return status == 0;
    }, Seconds(30));
    if (!answers) {
      endGroup(server);
      continue;
    }
    server_ = server;
    display_ = ":" + ready;
    if (!mapThaiKeys()) failure_ = "the Thai keys could not be given keycodes of their own (xmodmap)";
  }
  if (display_.empty())
    failure_ = "no X server started on displays :" + std::to_string(first) + " to :" + std::to_string(first + 39);
}

XServer::~XServer() {
  endGroup(server_);
  std::error_code ignored;
  if (!cookie_.empty()) fs::remove(cookie_, ignored);
  if (!serverLog_.empty()) fs::remove(serverLog_, ignored);
}

// Every Thai keysym on a keycode of its own for the whole run. Without it xdotool maps a spare
// keycode to a Thai key for the moment of each press and maps it back; a program slowed by a busy
// machine reads the press after that and loses it. The keycodes taken are free ones and those of
// the multimedia keys (XF86...), which no test presses.
bool XServer::mapThaiKeys() {
  auto table = [&] { return runCaptured({"xmodmap", "-pke"}); };
  // Mapped: every key the tests press is on a keycode of its own (xmodmap names the keysyms).
  auto mapped = [](const std::string& keys) {
    for (const char* name : {"Thai_bobaimai", "Thai_hohip", "Thai_khokhwai", "Thai_kokai", "Thai_loling", "Thai_lu",
                             "Thai_oang", "Thai_phophan", "Thai_rorua", "Thai_sosua", "Thai_yoyak"})
      if (keys.find(std::string(" ") + name + " ") == std::string::npos &&
          keys.find(std::string(" ") + name + "\n") == std::string::npos)
        return false;
    return true;
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::istringstream lines(table());
    std::vector<std::string> spare;
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string keycode, number, equals, first;
      words >> keycode >> number >> equals >> first;
      if (keycode == "keycode" && (first.empty() || first.rfind("XF86", 0) == 0)) spare.push_back(number);
    }
    std::vector<std::string> argv{"xmodmap"};
    size_t next = 0;
    for (int sym = 0x0da1; sym <= 0x0df9 && next < spare.size(); ++sym) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%04x", sym);
      argv.push_back("-e");
      argv.push_back("keycode " + spare[next++] + " = " + hex + " " + hex);
    }
    runCaptured(argv);
    if (mapped(table())) return true;
  }
  return false;
}

std::string XServer::grabs() {
  // The server's own key for it, taken whoever holds a grab.
  const size_t before = readAll(serverLog_).size();
  runCaptured({"xdotool", "key", "XF86LogGrabInfo"});
  waitUntil([&] { return readAll(serverLog_).size() > before; }, Seconds(3));
  const std::string log = readAll(serverLog_);
  return log.size() > before ? log.substr(before) : std::string("(no grab list)\n");
}

}  // namespace quiln::testing::e2e
