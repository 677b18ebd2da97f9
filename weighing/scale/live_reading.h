#pragma once
// The live reading's logic: the reading state, the scale chosen, and the poll of the indicator,
// driven by a timer so that the window is never held while a poll waits. The dialog (ui/) and
// quiln-admin read-weight drive the same class.
//
// A poll opens the port, takes the first complete frame that arrives and closes the port again; it
// gives up after 4 seconds of elapsed time (a monotonic clock) and then shows 0. Between polls the
// timer waits the [Comm] Timer interval; during a poll it comes back every few milliseconds to read
// what has arrived.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/ports/serial_port.h"
#include "weighing/scale/frame.h"
#include "weighing/scale/scale_settings.h"

namespace quiln::weighing::scale {

// A one-shot timer: start() arms it (again), the owner calls LiveReading::tick() when it fires.
class PollTimer {
 public:
  virtual ~PollTimer() = default;
  virtual void start(std::chrono::milliseconds after) = 0;
  virtual void stop() = 0;
  virtual bool active() const = 0;
};

// Elapsed time on a monotonic clock: a clock set back or past midnight does not move it.
class ElapsedClock {
 public:
  virtual ~ElapsedClock() = default;
  virtual std::chrono::milliseconds now() = 0;
};

class SteadyClock : public ElapsedClock {
 public:
  std::chrono::milliseconds now() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
};

class LiveReading {
 public:
  static constexpr std::chrono::milliseconds kPollBudget{4000};
  static constexpr std::chrono::milliseconds kReadEvery{10};
  static constexpr int kQueue = 1024;

  LiveReading(ScaleSettings settings, platform::SerialPort& port, PollTimer& timer, ElapsedClock& clock);
  ~LiveReading();
  LiveReading(const LiveReading&) = delete;
  LiveReading& operator=(const LiveReading&) = delete;

  // The scale of [Comm] Default, 0 when the operator must type one.
  int defaultScale() const { return defaultScale_; }

  // DISPLAYW: starts polling scale 1-4; any other number asks for one (onAskScale).
  void DISPLAYW(int scale);
  // MULTISCL: the typed scale number; false (nothing changes) unless 1-4. A new number replaces the
  // scale being polled.
  bool MULTISCL(int scale);
  // The timer fired.
  void tick();
  // Polling ends (the dialog closes): the timer stops, the port closes.
  void stop();

  const Reading& reading() const { return reading_; }
  const ReadingRules& rules() const { return rules_; }
  const ScaleSettings& settings() const { return settings_; }
  int scale() const { return scale_; }
  // Red on green once the count reaches Stable.
  bool stable() const { return reading_.stable(rules_); }
  // The accept button, Esc and the close box let the dialog go only then.
  bool acceptable() const { return reading_.acceptable(rules_); }
  // The weight label's text: the Format picture, blanks trimmed.
  std::string weightText() const { return scale::weightText(reading_.nWei, settings_); }

  // What happened so far, for a site checking its cable: polls ended, frames parsed, bytes seen,
  // attempts whose open or mode was refused.
  struct Counts {
    long polls = 0, frames = 0, bytes = 0, refusedOpens = 0, refusedModes = 0;
  };
  const Counts& counts() const { return counts_; }

  std::function<void()> onChange;     // repaint the weight label
  std::function<void()> onAskScale;   // put the focus on the scale number field

 private:
  void beginPoll();
  void attempt();
  void endPoll();
  void changed() {
    if (onChange) onChange();
  }

  ScaleSettings settings_;
  ReadingRules rules_;
  platform::SerialPort& port_;
  PollTimer& timer_;
  ElapsedClock& clock_;
  int defaultScale_ = 0;
  int scale_ = 0;
  bool inPoll_ = false;
  std::chrono::milliseconds t0_{0};
  PortLayout layout_;
  FrameReader reader_{0, 0};
  Reading reading_;
  Counts counts_;
};

}  // namespace quiln::weighing::scale
