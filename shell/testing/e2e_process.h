#pragma once
// The end-to-end driver's processes: services and tools started in process groups of their own,
// their ready lines read with a deadline, their output captured.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quiln::testing::e2e {

using Seconds = std::chrono::duration<double>;

// Whether program (a name on PATH or a path) can be run.
bool onPath(const std::string& program);
// Starts argv with stdout and stderr going to outFd (or /dev/null), in a process group of its own;
// the descriptors in keep stay open in the child. -1 when it could not start.
pid_t spawn(const std::vector<std::string>& argv, int outFd, const std::vector<int>& keep = {});
// A line a service writes to its pipe when ready (Xvfb's display number, the bus address).
std::string readLine(int fd, Seconds patience);
// Ends the process group (TERM, then KILL after five seconds) and reaps its leader.
void endGroup(pid_t pid);
// Runs argv to its end; its output (both streams). status: as waitpid gives it, -1 when it did not start.
std::string runCaptured(const std::vector<std::string>& argv, int* status = nullptr);
// Polls check every tenth of a second until it holds or the patience runs out.
bool waitUntil(const std::function<bool()>& check, Seconds patience);

}  // namespace quiln::testing::e2e
