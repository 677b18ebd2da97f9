/*
 * Polls the chosen scale in short timer steps, so that no call waits for bytes. DISPLAYW() picks
 * the scale and arms the timer. Each tick() begins or continues a poll, reads what has arrived,
 * and then either ends the poll or arms the timer for another read; endPoll() closes the port and
 * arms the longer interval. Until a scale is chosen, tick() does nothing.
 */
#include "weighing/scale/live_reading.h"

#include <algorithm>
#include <cmath>

namespace quiln::weighing::scale {

namespace {
std::chrono::milliseconds intervalOf(double ms) {
  // Zero, a negative number and a NaN give no wait; the line below caps the wait at one hour.
  if (!(ms > 0)) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(static_cast<long>(std::min(ms, 3600000.0)));
}
}  // namespace

LiveReading::LiveReading(ScaleSettings settings, platform::SerialPort& port, PollTimer& timer,
                         ElapsedClock& clock)
    : settings_(std::move(settings)),
      rules_(readingRules(settings_)),
      port_(port),
      timer_(timer),
      clock_(clock),
      defaultScale_(scale::defaultScale(settings_)) {}

// The port and the timer are only referenced, so destruction alone would neither close the one nor
// disarm the other.
LiveReading::~LiveReading() { stop(); }

void LiveReading::DISPLAYW(int scale) {
  if (scale < 1 || scale > 4) {
    if (onAskScale) onAskScale();
    return;
  }
  // The open port belongs to the scale polled so far; ending that poll makes the next tick begin
  // one on the new scale.
  if (inPoll_) {
    port_.close();
    inPoll_ = false;
  }
  scale_ = scale;
  changed();
  timer_.start(intervalOf(settings_.interval));
}

bool LiveReading::MULTISCL(int scale) {
  if (scale < 1 || scale > 4) return false;
  DISPLAYW(scale);
  return true;
}

void LiveReading::stop() {
  timer_.stop();
  if (inPoll_) port_.close();
  inPoll_ = false;
}

void LiveReading::beginPoll() {
  inPoll_ = true;
  t0_ = clock_.now();
  // The index is 0 to 3 here: DISPLAYW() stores only 1 to 4, and tick() returns while the scale is
  // 0.
  layout_ = portLayout(settings_.ports[static_cast<size_t>(scale_ - 1)]);
  reader_ = FrameReader(layout_.start, layout_.frameLength());
  attempt();
}

// One attempt: a fresh frame, the port opened and set; a refusal leaves it closed, and the next
// read tick tries again while the budget lasts.
void LiveReading::attempt() {
  reader_.reset();
  if (!port_.open(scale_, kQueue, kQueue)) {
    ++counts_.refusedOpens;
    port_.takeErrors();
    port_.close();
    return;
  }
  port_.takeErrors();
  if (!port_.setMode(modeText(scale_, layout_))) {
    ++counts_.refusedModes;
    port_.takeErrors();
    port_.close();
  }
}

void LiveReading::endPoll() {
  port_.close();
  inPoll_ = false;
  ++counts_.polls;
  changed();
  timer_.start(intervalOf(settings_.interval));
}

void LiveReading::tick() {
  if (scale_ == 0) return;
  timer_.stop();
  if (!inPoll_)
    beginPoll();
  else if (!port_.isOpen() && clock_.now() - t0_ < kPollBudget)
    attempt();
  if (port_.isOpen()) {
    const std::string bytes = port_.read();
    port_.takeErrors();
    counts_.bytes += static_cast<long>(bytes.size());
    if (auto frame = reader_.feed(bytes)) {
      ++counts_.frames;
      // The fallback is nOldWei, not nWei, because a silent poll sets nWei to 0 and leaves nOldWei
      // as it was.
      reading_.take(frameWeight(*frame, layout_, rules_, reading_.nOldWei), rules_);
      endPoll();
      return;
    }
  }
  // Tested after the read, so a frame completed on the last tick still counts.
  if (clock_.now() - t0_ >= kPollBudget) {
    reading_.silent();
    endPoll();
    return;
  }
  timer_.start(kReadEvery);
}

}  // namespace quiln::weighing::scale
