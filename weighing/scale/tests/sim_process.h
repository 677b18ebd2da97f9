#pragma once
// quiln-admin run as a child process: scale-sim in the background, read-weight to its end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quiln::weighing::scale::testing {

struct Child {
  pid_t pid = -1;
  int out = -1;  // its stdout (and stderr when merged)

  Child(const std::vector<std::string>& argv, bool mergeErr) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 1);
      if (mergeErr) ::dup2(fds[1], 2);
      ::close(fds[0]);
      ::close(fds[1]);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out = fds[0];
  }
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
  std::string line() {
    std::string s;
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') s += c;
    return s;
  }
  // Everything it writes until it ends, and its exit status.
  std::pair<std::string, int> finish() {
    std::string s;
    char buf[512];
    for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return {s, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }
};

}  // namespace quiln::weighing::scale::testing
