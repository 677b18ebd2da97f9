#pragma once
// The computer's date set through clock_settime, the local time of day kept. Linux grants it only
// to a process with CAP_SYS_TIME (root, or a program given the capability with setcap).
#include <string>

#include "platform/ports/system_clock.h"

namespace quiln::platform {

class LocalSystemClock : public SystemClock {
 public:
  bool setDate(text::Date date) override;
  std::string refusal() const override { return refusal_; }

 private:
  std::string refusal_;
};

}  // namespace quiln::platform
