/*
 * Runs the command named by the first argument on the arguments after it, and its return value
 * becomes the exit status. A missing or unknown name prints the command list on stderr and gives
 * 2, while help that was asked for prints the same list and gives 0.
 */
#include <algorithm>
#include <cstdio>
#include <exception>

#include "runtime/expr/error.h"
#include "runtime/os/memory.h"
#include "runtime/text/tis620.h"
#include "tools/admin/command.h"

using namespace quiln::admin;

namespace {
int usage() {
  std::fprintf(stderr, "usage: quiln-admin COMMAND [ARGS]\n\ncommands:\n");
  // The list is a copy, so sorting it for display leaves the order main searches untouched.
  auto list = commands();
  std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.name < b.name; });
  for (const auto& c : list) std::fprintf(stderr, "  %-12s %s\n", c.name.c_str(), c.usage.c_str());
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  quiln::os::keepFreedMemory();
  if (argc < 2) return usage();
  std::string name = argv[1];
  if (name == "--version") {
    std::printf("quiln-admin %s\n", QUILN_VERSION);
    return 0;
  }
  if (name == "-h" || name == "--help" || name == "help") {
    usage();
    return 0;
  }
  for (const auto& c : commands()) {
    if (c.name != name) continue;
    // Each command reports its own faults; whatever still escapes one is a line and status 1,
    // never an abort.
    try {
      // argc is at least 2 here, so a command without arguments gets an empty list.
      return c.run(Args(argv + 2, argv + argc));
    } catch (const quiln::expr::RuntimeError& e) {
      // The runtime error's text is TIS-620 and is converted for a UTF-8 terminal; other
      // exceptions print theirs unchanged.
      std::fprintf(stderr, "quiln-admin %s: %s\n", name.c_str(), quiln::text::tis620ToUtf8(e.what()).c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quiln-admin %s: %s\n", name.c_str(), e.what());
    }
    return 1;
  }
  std::fprintf(stderr, "quiln-admin: unknown command \"%s\"\n", name.c_str());
  return usage();
}
