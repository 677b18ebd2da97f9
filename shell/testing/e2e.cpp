/*
 * Drives the real program on a private desktop: its own X server, session bus and accessibility
 * bus, each started as a child process. Keys and window searches go through xdotool, while the
 * widgets are read over D-Bus as a flat list in tree order, on which the search functions at the
 * end work. The Desktop constructor publishes the addresses through this process's environment,
 * which later children inherit, so its steps depend on their order. What the program does arrives
 * late, so nearly every question is asked again until it holds or the patience runs out.
 */
#include "shell/testing/e2e.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "runtime/testing/support.h"
#include "runtime/text/blanks.h"

// The children get this environment, so a setenv made here reaches every program spawned
// afterwards.
extern char** environ;

namespace quiln::testing::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(100);

// A name with a slash is tested as a path, the way posix_spawnp treats it; that is how the bus
// launcher, which is given by its full path, passes the same check as the others.
bool onPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

const char* const kBusLauncher = "/usr/libexec/at-spi-bus-launcher";

// Starts argv with stdout (and stderr) going to outFd (or /dev/null); extra file descriptors stay open
// when listed in keep.
pid_t spawn(const std::vector<std::string>& argv, int outFd, const std::vector<int>& keep = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 stay open across exec while the close-on-exec original does not. The
  // child therefore holds the pipe as 1 and 2, and the reader sees the end once those are closed.
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The flag is cleared in this process, not in the child, so the caller should close its own copy
  // before it starts another program, or that one inherits the descriptor too.
  for (int fd : keep) {
    // Survives exec: the child reads or writes it by number.
    ::fcntl(fd, F_SETFD, 0);
  }
  // Its own process group, so that ending it ends what it started.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group numbered like the child's pid, which is what lets endGroup signal it
  // as -pid.
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself. Callers see -1 for a program that did not start
  // and must not wait for it.
  if (::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

// A line a service writes to its pipe when ready (Xvfb's display number, the bus address).
std::string readLine(int fd, Seconds patience) {
  // Reads a byte at a time so that nothing beyond the newline is taken, and polls in steps of 100
  // ms so that the deadline is noticed even when the service stays silent.
  std::string line;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(patience);
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    // The end of the pipe means the service closed it or died. What came so far is returned, often
    // nothing, and the caller judges it.
    if (n <= 0) break;
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

void endGroup(pid_t pid) {
  // Without this test a pid of 0 would signal the test's own group, and -1 would turn into a
  // signal to process 1.
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  // Fifty looks 100 ms apart give the leader about 5 seconds to end by itself before the group is
  // killed. Its exit is collected here, so the pid must not be waited for again.
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(kPoll);
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

using text::trimBlanksBothEnds;

// QtDBus wants an application object; the test has none of its own.
void ensureApplication() {
  if (QCoreApplication::instance()) return;
  // QCoreApplication keeps references to argc and argv, so they have to live as long as the
  // application does; hence the statics.
  static int argc = 1;
  static char name[] = "e2e";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

using Ref = std::pair<QString, QString>;  // bus name, object path

// Unpacks an array of (bus name, object path) pairs, the form in which AT-SPI hands out children.
std::vector<Ref> refsOf(const QVariant& v) {
  std::vector<Ref> refs;
  if (!v.canConvert<QDBusArgument>()) return refs;  // the object went away meanwhile
  const QDBusArgument arg = v.value<QDBusArgument>();
  arg.beginArray();
  while (!arg.atEnd()) {
    QString service;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> service >> path;
    arg.endStructure();
    refs.emplace_back(service, path.path());
  }
  arg.endArray();
  return refs;
}

class Accessibility {
 public:
  explicit Accessibility(const QDBusConnection& bus) : bus_(bus) {}

  // An error, a timeout of 10 seconds and an empty reply all come back as an invalid QVariant.
  // Callers read it as an empty string or list, so an object that vanishes in the middle of a walk
  // does no harm.
  QVariant call(const Ref& r, const char* interface, const char* method, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(r.first, r.second, QString::fromLatin1(interface),
                                                    QString::fromLatin1(method));
    m.setArguments(args);
    const QDBusMessage reply = bus_.call(m, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first();
  }

  // Adds the object before its children, depth first. The functions that look for "the next text
  // field" and for the innermost focus rely on this order.
  void walk(const Ref& r, int depth, std::vector<Widget>& out) {
    if (depth > 40) return;
    // What is not on the screen (closed menus, hidden windows) is left out with its children.
    const QVariant state = call(r, "org.a11y.atspi.Accessible", "GetState");
    if (!state.canConvert<QDBusArgument>()) return;  // the object went away meanwhile
    const QDBusArgument states = state.value<QDBusArgument>();
    std::vector<uint> words;
    states.beginArray();
    while (!states.atEnd()) {
      uint word = 0;
      states >> word;
      words.push_back(word);
    }
    states.endArray();
    constexpr uint kShowing = 1u << 25;
    // The states come as 32-bit words, and the three bits used here lie in the first. Depth 0 is
    // the application object, which is kept whether or not it is marked as showing.
    if (depth > 0 && (words.empty() || !(words[0] & kShowing))) return;
    constexpr uint kFocused = 1u << 12;
    Widget w;
    w.depth = depth;
    w.focused = !words.empty() && (words[0] & kFocused);
    constexpr uint kSelected = 1u << 23;
    w.selected = !words.empty() && (words[0] & kSelected);
    w.role = call(r, "org.a11y.atspi.Accessible", "GetRoleName").toString().toStdString();
    const QVariant name = call(r, "org.freedesktop.DBus.Properties", "Get",
                               {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
    // Properties.Get wraps its value in a variant, so it is unwrapped twice. A failed call ends up
    // as an empty name.
    w.name = name.value<QDBusVariant>().variant().toString().toStdString();
    const QVariant description = call(r, "org.freedesktop.DBus.Properties", "Get",
                                      {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Description")});
    w.description = description.value<QDBusVariant>().variant().toString().toStdString();
    w.service = r.first.toStdString();
    w.path = r.second.toStdString();
    const QStringList interfaces = call(r, "org.a11y.atspi.Accessible", "GetInterfaces").toStringList();
    if (interfaces.contains(QStringLiteral("org.a11y.atspi.Text")))
      w.text = call(r, "org.a11y.atspi.Text", "GetText", {0, -1}).toString().toStdString();
    out.push_back(w);
    const std::vector<Ref> children = refsOf(call(r, "org.a11y.atspi.Accessible", "GetChildren"));
    size_t n = 0;
    for (const Ref& c : children) {
      // At most 300 children of one object are visited, which bounds the calls spent on a long
      // table; a widget beyond them is missing from the list.
      if (++n > 300) break;
      walk(c, depth + 1, out);
    }
  }

 private:
  QDBusConnection bus_;
};

// An Xauthority file holding one cookie for any host and display: only clients that read it get in,
// so a client can never talk to some other X server that answers on the same display number.
bool writeCookie(const fs::path& file) {
  std::ifstream random("/dev/urandom", std::ios::binary);
  char cookie[16];
  if (!random.read(cookie, sizeof cookie)) return false;
  std::string entry;
  // Each field is a two-byte length, high byte first, followed by its bytes: the 18 characters of
  // the protocol name are preceded by 0x00 0x12. An empty field is the length alone.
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

// Returns the missing programs separated by commas; an empty string means the desktop can be
// started.
std::string missingTools() {
  std::string missing;
  for (const char* p : {"Xvfb", "xdotool", "xdpyinfo", "xmodmap", "dbus-daemon", "import", kBusLauncher})
    if (!onPath(p)) missing += std::string(missing.empty() ? "" : ", ") + p;
  return missing;
}

// Works in the order cookie, X server, session bus, accessibility bus, since each later step uses
// what the earlier ones put in the environment. Nothing is thrown: failure_ tells what went wrong,
// and services already started are ended by the destructor.
Desktop::Desktop() {
  cookie_ = fs::temp_directory_path() / ("quiln_e2e_xauth_" + std::to_string(::getpid()));
  if (!writeCookie(cookie_)) {
    failure_ = "cannot write " + cookie_.string();
    return;
  }
  ::setenv("XAUTHORITY", cookie_.c_str(), 1);
  // A display number of its own, away from :0 and from other runs: a server that cannot take the
  // number, or a display that does not answer this cookie, moves on to the next number.
  int fds[2];
  // Process 12345 starts at 100 + 345 = 445 and tries up to 484, so runs side by side seldom meet
  // on one number.
  const int first = 100 + int(::getpid() % 800);
  for (int n = first; n < first + 40 && display_.empty(); ++n) {
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      failure_ = "pipe";
      return;
    }
    // -noreset: without it the server resets whenever its last client leaves, and refuses whoever
    // connects meanwhile; the driver's clients (xdotool, xdpyinfo, the program) come and go all the time.
    // Its messages go to a file: a failure shows the grabs it lists on request (windows()).
    serverLog_ = fs::temp_directory_path() / ("quiln_e2e_xvfb_" + std::to_string(::getpid()) + ".log");
    // If the log cannot be opened, the -1 makes spawn send the server's messages to /dev/null.
    const int log = ::open(serverLog_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t server = spawn({"Xvfb", ":" + std::to_string(n), "-auth", cookie_.string(), "-displayfd",
                                std::to_string(fds[1]), "-noreset", "-screen", "0", "1280x1024x24", "-nolisten",
                                "tcp"},
                               log, {fds[1]});
    if (log >= 0) ::close(log);
    ::close(fds[1]);
    // The write end is closed here first, so a server that dies at once ends the pipe and the loop
    // moves on without waiting the full 30 seconds.
    const std::string ready = readLine(fds[0], Seconds(30));
    ::close(fds[0]);
    if (ready != std::to_string(n)) {
      endGroup(server);
      continue;
    }
    ::setenv("DISPLAY", (":" + ready).c_str(), 1);
    // The number alone does not prove that this server answers our clients. xdpyinfo connects with
    // the DISPLAY and XAUTHORITY just set, so its success shows that the cookie works as well.
    const bool answers = waitFor([&] {
      int status = -1;
      run({"xdpyinfo"}, &status);
      return status == 0;
    }, Seconds(30));
    if (!answers) {
      endGroup(server);
      continue;
    }
    services_.push_back(server);
    display_ = ":" + ready;
    if (!mapThaiKeys()) failure_ = "the Thai keys could not be given keycodes of their own (xmodmap)";
  }
  if (display_.empty()) {
    failure_ = "no X server started on displays :" + std::to_string(first) + " to :" + std::to_string(first + 39);
    return;
  }

  if (::pipe2(fds, O_CLOEXEC) != 0) {
    failure_ = "pipe";
    return;
  }
  // With --nofork the spawned process is the bus itself, so the pid kept in services_ is the one
  // to end.
  services_.push_back(spawn({"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(fds[1])},
                            -1, {fds[1]}));
  ::close(fds[1]);
  sessionBus_ = readLine(fds[0], Seconds(30));
  ::close(fds[0]);
  if (sessionBus_.empty()) {
    failure_ = "the session bus did not start";
    return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus_.c_str(), 1);
  // The program under test: on this X server, serving its accessible objects.
  ::unsetenv("QT_QPA_PLATFORM");
  ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  ::setenv("NO_AT_BRIDGE", "0", 1);
  // Started after DBUS_SESSION_BUS_ADDRESS is set, because the launcher offers its service on the
  // session bus it finds there.
  services_.push_back(spawn({kBusLauncher, "--launch-immediately"}, -1));

  ensureApplication();
  // QtDBus returns an existing connection when the name is already in use. With the address in the
  // name, a second Desktop does not get the first one's bus.
  QDBusConnection session = QDBusConnection::connectToBus(QString::fromStdString(sessionBus_), QString::fromStdString("e2e-session " + sessionBus_));
  // The launcher needs a moment to take its name on the bus; until then the call returns an error
  // and is repeated.
  waitFor([&] {
    const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress")));
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
      a11yBus_ = reply.arguments().first().toString().toStdString();
    return !a11yBus_.empty();
  }, Seconds(30));
  if (a11yBus_.empty()) failure_ = "the accessibility bus did not start";
}

// Every Thai keysym on a keycode of its own for the whole run. Without it xdotool maps a spare
// keycode to a Thai key for the moment of each press and maps it back; a program slowed by a busy
// machine reads the press after that and loses it. The keycodes taken are free ones and those of
// the multimedia keys (XF86...), which no test presses.
bool Desktop::mapThaiKeys() {
  auto table = [&] { return run({"xmodmap", "-pke"}); };
  // Mapped: every key the tests press is on a keycode of its own (xmodmap names the keysyms).
  auto mapped = [](const std::string& keys) {
    // The blank before and the blank or newline after make the whole name match, so a longer
    // keysym name that merely begins alike is not taken for it.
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
      // A keycode is spare when nothing follows the equals sign or when its first keysym is a
      // multimedia one.
      if (keycode == "keycode" && (first.empty() || first.rfind("XF86", 0) == 0)) spare.push_back(number);
    }
    std::vector<std::string> argv{"xmodmap"};
    size_t next = 0;
    // Covers up to 89 keysyms and stops early when the spare keycodes run out; mapped() then
    // decides whether those the tests need are among them.
    for (int sym = 0x0da1; sym <= 0x0df9 && next < spare.size(); ++sym) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%04x", sym);
      argv.push_back("-e");
      // The keysym is given twice so that the key means the same with and without Shift. A spare
      // keycode 97 at the first step gives "keycode 97 = 0x0da1 0x0da1".
      argv.push_back("keycode " + spare[next++] + " = " + hex + " " + hex);
    }
    run(argv);
    if (mapped(table())) return true;
  }
  return false;
}

Desktop::~Desktop() {
  // Once exit_ is set the process has been collected and its pid may belong to another, so it is
  // not signalled.
  if (program_ > 0 && !exit_) endGroup(program_);
  // Ended in reverse order of starting: the bus launcher, then the session bus, and the X server
  // last.
  for (auto it = services_.rbegin(); it != services_.rend(); ++it) endGroup(*it);
  std::error_code ignored;
  if (!cookie_.empty()) fs::remove(cookie_, ignored);
  if (!serverLog_.empty()) fs::remove(serverLog_, ignored);
}

void Desktop::start(const fs::path& folder, const std::string& program, const std::vector<std::string>& args) {
  const int out = ::open((folder / "quiln.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const fs::path before = fs::current_path();
  // A child inherits the working folder, so the whole test process moves there for the spawn and
  // back afterwards. A relative path to the program is therefore looked up from this folder.
  fs::current_path(folder);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  // Its output, shown when a test fails, lists the X events it received: whether a key that opened
  // nothing reached it at all (focus and key events), and how it read the keyboard map.
  ::setenv("QT_LOGGING_RULES", "qt.qpa.events=true;qt.qpa.xkeyboard=true", 1);
  program_ = spawn(argv, out);
  fs::current_path(before);
  if (out >= 0) ::close(out);
}

// The exit can be collected from the system just once, so it is remembered and later calls return
// it at once. Nothing is returned while the program still runs or when none was started.
std::optional<int> Desktop::waitExit(Seconds patience) {
  if (exit_ || program_ <= 0) return exit_;
  waitFor([&] {
    int status = 0;
    if (::waitpid(program_, &status, WNOHANG) != program_) return false;
    // An end by signal is reported as a shell does it: signal 11 becomes 139.
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }, patience);
  return exit_;
}

// Returns stdout and stderr together once the pipe has ended, with no time limit, so it suits
// short-lived tools. The status is the raw one of waitpid: 0 for success, -1 when the program did
// not start.
std::string Desktop::run(const std::vector<std::string>& argv, int* status) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = spawn(argv, fds[1]);
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  ::close(fds[0]);
  int st = -1;
  if (pid > 0) ::waitpid(pid, &st, 0);
  if (status) *status = st;
  return out;
}

// The check runs at least once, even with no patience at all. The deadline is looked at between
// checks, so a slow check can overrun it.
bool Desktop::waitFor(const std::function<bool()>& check, Seconds patience) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(patience);
  for (;;) {
    if (check()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

// xdotool reads the title as a regular expression, so a caller anchors it with ^ or $ where
// needed. Of several matches the first id is returned, and an empty string when none appeared in
// time.
std::string Desktop::window(const std::string& title, Seconds patience) {
  std::string id;
  waitFor([&] {
    const std::string out = run({"xdotool", "search", "--onlyvisible", "--name", title});
    id = out.substr(0, out.find('\n'));
    return !id.empty();
  }, patience);
  return id;
}

std::string Desktop::windows() {
  std::istringstream ids(run({"xdotool", "search", "--onlyvisible", "--name", "."}));
  std::string id, out;
  while (std::getline(ids, id)) out += id + " " + run({"xdotool", "getwindowname", id});
  // Where the keys go: a key that opens nothing is told apart from one that never arrived.
  out += "focus: " + run({"xdotool", "getwindowfocus", "-f"});
  // And who holds the keyboard: the server lists the grabs on this key (its own action, taken
  // whoever holds a grab).
  const size_t before = readAll(serverLog_).size();
  run({"xdotool", "key", "XF86LogGrabInfo"});
  waitFor([&] { return readAll(serverLog_).size() > before; }, Seconds(3));
  const std::string log = readAll(serverLog_);
  return out + "X server: " + (log.size() > before ? log.substr(before) : std::string("(no grab list)\n"));
}

// Whole lines are compared, so window 123 is not taken as present because 1234 is listed.
bool Desktop::gone(const std::string& window, Seconds patience) {
  return waitFor([&] {
    const std::string out = run({"xdotool", "search", "--onlyvisible", "--name", "."});
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
      if (line == window) return false;
    return true;
  }, patience);
}

void Desktop::focus(const std::string& window) {
  // The pointer goes in too: with no window manager, a focus that falls back to the root window
  // (a dialog of the program closed) sends the keys to the window under the pointer.
  run({"xdotool", "mousemove", "--window", window, "2", "2"});
  int status = 0;
  run({"xdotool", "windowactivate", "--sync", window}, &status);
  // Activating needs a window manager's help; where that fails, as on this bare server, the input
  // focus is set directly.
  if (status != 0) run({"xdotool", "windowfocus", "--sync", window});
}

void Desktop::key(const std::vector<std::string>& keys) {
  for (const std::string& k : keys) run({"xdotool", "key", k});
}

void Desktop::type(const std::string& text) { run({"xdotool", "type", "--delay", "30", text}); }

// Keys sent to a slow program can be lost, so they are sent again, each try with its share of
// kPatience. A late window may get the keys twice, so they should be harmless when repeated.
std::string Desktop::pressUntil(const std::string& target, const std::string& title, const std::vector<std::string>& keys,
                                int tries) {
  for (int attempt = 0; attempt < tries; ++attempt) {
    focus(target);
    key(keys);
    const std::string found = window(title, kPatience / tries);
    if (!found.empty()) return found;
  }
  return {};
}

// Unlike pressUntil, this leaves the focus where it is. The keys go out before done is first
// asked, so they are pressed even if it already holds.
bool Desktop::pressUntilDone(const std::vector<std::string>& keys, const std::function<bool()>& done) {
  constexpr int kTries = 3;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    key(keys);
    if (waitFor(done, kPatience / kTries)) return true;
  }
  return false;
}

// The children of the registry's root are the running applications; each is walked from depth 0. A
// bus that cannot be reached gives an empty list.
std::vector<Widget> Desktop::widgets() {
  std::vector<Widget> out;
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(a11yBus_), QString::fromStdString("e2e-a11y " + a11yBus_));
  if (!bus.isConnected()) return out;
  Accessibility a(bus);
  const Ref registry{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
  for (const Ref& app : refsOf(a.call(registry, "org.a11y.atspi.Accessible", "GetChildren"))) a.walk(app, 0, out);
  return out;
}

bool Desktop::moveFocusUntil(const std::function<bool(const std::vector<Widget>&)>& reached, int presses,
                             const std::string& keyName) {
  // The innermost focused object: windows and the application carry the state too.
  auto focusPath = [](const std::vector<Widget>& ws) {
    std::string path;
    for (const Widget& w : ws)
      if (w.focused && w.role != "frame" && w.role != "dialog" && w.role != "application") path = w.path;
    return path;
  };
  for (int i = 0;; ++i) {
    const std::vector<Widget> now = widgets();
    if (reached(now)) return true;
    // The state is examined once more than keys are pressed: with presses 2 it is look, press,
    // look, press, look, give up.
    if (i == presses) return false;
    const std::string was = focusPath(now);
    key({keyName});
    // Waits for the focus to leave the old object, or the next look would still see it and a press
    // would be wasted. The result is ignored, since a key may rightly leave the focus in place.
    waitForWidgets([&](const std::vector<Widget>& later) { return focusPath(later) != was; }, Seconds(10));
  }
}

// Runs the button's first action through the accessibility bus, without pointer or focus. False
// also when the object has gone since it was listed.
bool Desktop::press(const Widget& button) {
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(a11yBus_), QString::fromStdString("e2e-a11y " + a11yBus_));
  Accessibility a(bus);
  return a.call({QString::fromStdString(button.service), QString::fromStdString(button.path)},
                "org.a11y.atspi.Action", "DoAction", {0})
      .toBool();
}

bool Desktop::waitForWidgets(const std::function<bool(const std::vector<Widget>&)>& check, Seconds patience) {
  return waitFor([&] { return check(widgets()); }, patience);
}

void Desktop::screenshot(const fs::path& file) { run({"import", "-window", "root", file.string()}); }

// The widget's text is trimmed but the wanted text is not, so it has to be given without outer
// blanks.
bool showsText(const std::vector<Widget>& widgets, const std::string& text) {
  for (const Widget& w : widgets)
    if (trimBlanksBothEnds(w.text) == text || trimBlanksBothEnds(w.name) == text) return true;
  return false;
}

// Returns the content of the next text widget after one showing the given text. If the match is
// the last such widget, there is nothing to return.
std::optional<std::string> textAfter(const std::vector<Widget>& widgets, const std::string& text) {
  for (size_t i = 0; i < widgets.size(); ++i) {
    if (widgets[i].role != "text" || trimBlanksBothEnds(widgets[i].text) != text) continue;
    for (size_t j = i + 1; j < widgets.size(); ++j)
      if (widgets[j].role == "text") return trimBlanksBothEnds(widgets[j].text);
  }
  return std::nullopt;
}

std::optional<Widget> find(const std::vector<Widget>& widgets, const std::string& role, const std::string& label) {
  for (const Widget& w : widgets)
    if (w.role == role && (trimBlanksBothEnds(w.name) == label || w.description == label)) return w;
  return std::nullopt;
}

// Relies on the field following its label in tree order; other widgets in between are passed over.
std::optional<Widget> fieldAfter(const std::vector<Widget>& widgets, const std::string& label) {
  for (size_t i = 0; i < widgets.size(); ++i) {
    if (widgets[i].role != "label" || trimBlanksBothEnds(widgets[i].name) != label) continue;
    for (size_t j = i + 1; j < widgets.size(); ++j)
      if (widgets[j].role == "text") return widgets[j];
  }
  return std::nullopt;
}

bool focusOn(const std::vector<Widget>& widgets, const std::string& role, const std::string& label) {
  for (const Widget& w : widgets)
    if (w.focused && w.role == role && (trimBlanksBothEnds(w.name) == label || w.description == label)) return true;
  return false;
}

std::optional<Widget> focused(const std::vector<Widget>& widgets, const std::string& role) {
  for (const Widget& w : widgets)
    if (w.focused && w.role == role) return w;
  return std::nullopt;
}

std::string describe(const std::vector<Widget>& widgets) {
  std::string s;
  for (const Widget& w : widgets)
    s += std::string(size_t(w.depth) * 2, ' ') + w.role + " [" + w.name + "] " + w.text +
         (w.description.empty() ? "" : " {" + w.description + "}") + (w.focused ? " (focus)" : "") + (w.selected ? " (selected)" : "") +
         "\n";
  return s;
}

std::string readOutput(const fs::path& folder) {
  // The X events the program logs run to thousands of lines; a failure needs the last of them.
  constexpr size_t kLines = 600;
  const std::string all = readAll(folder / "quiln.out");
  size_t at = all.size(), lines = 0;
  // Counts newlines from the end and stops at the 601st, after which exactly 600 lines remain when
  // the output ends in a newline. Of 1000 such lines, 400 are reported as cut off.
  while (at > 0 && lines <= kLines)
    if (all[--at] == '\n') ++lines;
  if (lines <= kLines) return all;
  return "(" + std::to_string(std::count(all.begin(), all.begin() + long(at), '\n') + 1) + " lines before)\n" +
         all.substr(at + 1);
}

int runAdmin(const std::string& admin, const std::vector<std::string>& args, std::string* output) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> argv{admin};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = spawn(argv, fds[1]);
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  ::close(fds[0]);
  int status = -1;
  if (pid > 0) ::waitpid(pid, &status, 0);
  if (output) *output = out;
  // A program that did not start leaves status at -1, which does not count as a normal exit, so it
  // gives -1 just as an end by signal does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path freshFolder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  // Clears what an earlier process with the same pid may have left under this name.
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Replaces the first occurrence of plain text, so from must be long enough to hit the right
// setting. Without a match the file stays untouched.
bool changeSetting(const fs::path& site, const std::string& from, const std::string& to) {
  std::string ini = readAll(site / "QUILN.INI");
  const size_t at = ini.find(from);
  if (at == std::string::npos) return false;
  ini.replace(at, from.size(), to);
  std::ofstream out(site / "QUILN.INI", std::ios::binary | std::ios::trunc);
  out << ini;
  return bool(out.flush());
}

std::string lastRecord(const std::string& admin, const fs::path& site, const std::string& table) {
  std::string out;
  runAdmin(admin, {"dump", site.string(), table}, &out);
  std::istringstream lines(out);
  std::string line, last;
  while (std::getline(lines, line)) last = line;
  return last;
}

bool createDemoSite(const std::string& admin, const fs::path& site, const std::string& password, std::string* output) {
  const fs::path file = site.parent_path() / "password";
  // The unnamed stream is closed at the end of this statement, so the password is on file before
  // the admin program reads it. The file lies beside the site, whose parent folder must exist.
  std::ofstream(file) << password << "\n";
  return runAdmin(admin, {"create-site", "--demo", site.string(), "--password-file", file.string()}, output) == 0;
}

// Returns the main window's id, already focused, or an empty string when either window did not
// appear.
std::string logIn(Desktop& d, const std::string& user, const std::string& password) {
  const std::string login = d.window("ส่วนการระบุชื่อผู้ใช้โปรแกรม$");
  if (login.empty()) return {};
  d.focus(login);
  d.type(user);
  d.key({"Tab"});
  d.type(password);
  d.key({"Return"});
  const std::string main = d.window("โปรแกรมบันทึกข้อมูลการชั่งน้ำหนัก : .");
  if (!main.empty()) d.focus(main);
  return main;
}

std::string openEntry(Desktop& d, const std::string& main, const std::string& first, const std::string& second,
                      const std::string& title) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    d.focus(main);
    d.key({"alt+" + first});
    // The menu is open when its popup is mapped; then its entry's accelerator.
    const bool open = d.waitForWidgets([](const std::vector<Widget>& ws) {
      for (const Widget& w : ws)
        if (w.role == "menu" || w.role == "popup menu") return true;
      return false;
    }, Seconds(10));
    // The second key is sent only to an open menu; otherwise it would land in the main window as
    // ordinary input.
    if (open) d.key({second});
    const std::string found = d.window(title, Seconds(10));
    if (!found.empty()) return found;
    // Closes a menu that may still be open, so that the next try starts from the bare main window.
    d.key({"Escape"});
  }
  return {};
}

// Leaves by the accelerator of the menu's exit entry and confirms the question with Return. True
// requires the process to have ended with status 0, so a crash on the way out is noticed.
bool leave(Desktop& d, const std::string& main) {
  const std::string question = d.pressUntil(main, "^ *ออกจากโปรแกรม$", {"alt+Thai_oang"});
  if (question.empty()) return false;
  d.focus(question);
  d.key({"Return"});
  const std::optional<int> status = d.waitExit();
  return status && *status == 0;
}

}  // namespace quiln::testing::e2e
