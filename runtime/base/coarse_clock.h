#pragma once
// A monotonic clock read without the cost of a precise one (on Linux the kernel's last tick): for
// the age limits a walk checks at every record, where reading the precise clock was a third of a
// search through a million tickets. now() may lag the precise clock by up to resolution(), so a
// limit is checked as elapsed() + resolution() against it: never later than the precise clock would.
#include <chrono>
#include <ctime>

namespace quiln {

struct CoarseClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<CoarseClock>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept {
#ifdef CLOCK_MONOTONIC_COARSE
    if (coarse()) {
      timespec ts{};
      ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
      return time_point(duration(static_cast<rep>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec));
    }
#endif
    return time_point(std::chrono::duration_cast<duration>(std::chrono::steady_clock::now().time_since_epoch()));
  }
  static duration resolution() noexcept { return coarse() ? tick() : duration(0); }
  // Whether since has been at least limit ago, on the precise clock too.
  static bool passed(time_point at, time_point since, duration limit) noexcept {
    return at - since + resolution() > limit;
  }
  static bool passed(time_point since, duration limit) noexcept { return passed(now(), since, limit); }

 private:
  static duration tick() noexcept {
#ifdef CLOCK_MONOTONIC_COARSE
    static const duration t = [] {
      timespec ts{};
      if (::clock_getres(CLOCK_MONOTONIC_COARSE, &ts) != 0) return std::chrono::duration_cast<duration>(std::chrono::hours(1));
      return duration(static_cast<rep>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec);
    }();
    return t;
#else
    return duration(0);
#endif
  }
  // A tick coarser than a few milliseconds would drop what the limits keep (10 ms) too soon.
  static bool coarse() noexcept { return tick() <= std::chrono::milliseconds(4); }
};

}  // namespace quiln
