/*
 * Starts child programs, captures what they write and ends them, directly on POSIX calls with no
 * shell between. For a short command, runCaptured gives spawn the write end of a pipe, reads the
 * other end to end of file and reaps the child. A long-running service goes through spawn itself
 * and later endGroup, which signals the negated pid and so depends on spawn having made the child
 * the leader of its group. Deadlines are taken from the steady clock, so setting the system time
 * does not move them.
 */
#include "shell/testing/e2e_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace quiln::testing::e2e {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(100);
}  // namespace

bool onPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

pid_t spawn(const std::vector<std::string>& argv, int outFd, const std::vector<int>& keep) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The flag is cleared in this process too, so a later child also inherits the descriptor until
  // the caller closes it.
  for (int fd : keep) {
    // Survives exec: the child reads or writes it by number.
    ::fcntl(fd, F_SETFD, 0);
  }
  // Its own process group, so that ending it ends what it started.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

std::string readLine(int fd, Seconds patience) {
  std::string line;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(patience);
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char c;
    // One byte at a time, so that nothing after the newline is taken from the descriptor.
    const ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) break;
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

void endGroup(pid_t pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(kPoll);
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

std::string runCaptured(const std::vector<std::string>& argv, int* status) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    if (status) *status = -1;
    return {};
  }
  // The parent's write end is closed right after the spawn; while it stayed open, the read below
  // would not reach end of file.
  const pid_t pid = spawn(argv, fds[1]);
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  ::close(fds[0]);
  int st = -1;
  // Reaped only after the pipe is drained: a child blocked on a full pipe could not exit, and
  // waiting first would hang.
  if (pid > 0) ::waitpid(pid, &st, 0);
  if (status) *status = st;
  return out;
}

bool waitUntil(const std::function<bool()>& check, Seconds patience) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(patience);
  for (;;) {
    // Checked before the deadline is looked at, so check runs at least once even with zero
    // patience.
    if (check()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace quiln::testing::e2e
