#include <algorithm>
#include <cstdio>

#include "tools/admin/command.h"
#include "runtime/os/memory.h"

using namespace quiln::admin;

namespace {
int usage() {
  std::fprintf(stderr, "usage: quiln-admin COMMAND [ARGS]\n\ncommands:\n");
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
  if (name == "-h" || name == "--help" || name == "help") {
    usage();
    return 0;
  }
  for (const auto& c : commands()) {
    if (c.name == name) return c.run(Args(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "quiln-admin: unknown command \"%s\"\n", name.c_str());
  return usage();
}
