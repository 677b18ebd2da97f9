#pragma once
// SystemClock for tests: records the dates set.
#include <string>
#include <vector>

#include "platform/ports/system_clock.h"

namespace quiln::platform {

class FakeSystemClock : public SystemClock {
 public:
  std::vector<text::Date> dates;
  bool succeeds = true;
  std::string reason;  // the refusal's text when it does not succeed

  std::string refusal() const override { return succeeds ? std::string() : reason; }
  bool setDate(text::Date date) override {
    if (!succeeds) return false;
    dates.push_back(date);
    return true;
  }
};

}  // namespace quiln::platform
