#pragma once
// A timer and an elapsed clock that the test moves by hand.
#include <optional>

#include "weighing/scale/live_reading.h"

namespace quiln::weighing::scale::testing {

class FakeElapsedClock : public ElapsedClock {
 public:
  std::chrono::milliseconds t{1000};
  std::chrono::milliseconds now() override { return t; }
};

class FakePollTimer : public PollTimer {
 public:
  std::optional<std::chrono::milliseconds> armed;
  int starts = 0;
  void start(std::chrono::milliseconds after) override {
    armed = after;
    ++starts;
  }
  void stop() override { armed.reset(); }
  bool active() const override { return armed.has_value(); }
};

// Lets the armed time pass on the clock and fires the timer; false when nothing was armed.
inline bool fire(LiveReading& reading, FakePollTimer& timer, FakeElapsedClock& clock) {
  if (!timer.armed) return false;
  clock.t += *timer.armed;
  timer.armed.reset();
  reading.tick();
  return true;
}

// Fires until the reading has ended polls more polls (or the timer stops); the ticks it took.
inline int runPolls(LiveReading& reading, FakePollTimer& timer, FakeElapsedClock& clock, long polls,
                    int maxTicks = 100000) {
  int ticks = 0;
  const long target = reading.counts().polls + polls;
  while (reading.counts().polls < target && ticks < maxTicks && fire(reading, timer, clock)) ++ticks;
  return ticks;
}

}  // namespace quiln::weighing::scale::testing
