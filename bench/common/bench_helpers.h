#pragma once
// What the benchmark programs share: they stop at the first fault (a figure from a half-made site
// would mislead), and their synthetic tickets take their times of day the same way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/base/status.h"

namespace quiln::bench {

inline void check(const Status& s, const char* what) {
  if (!s) {
    std::fprintf(stderr, "%s: %s\n", what, s.message().c_str());
    std::exit(1);
  }
}

// Ticket i of perDay a day: from 06:00, 43 seconds apart.
inline std::string timeOf(uint32_t i, uint32_t perDay) {
  const uint32_t secs = 6 * 3600 + (i % perDay) * 43;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", secs / 3600, secs / 60 % 60, secs % 60);
  return buf;
}

}  // namespace quiln::bench
