#pragma once
// Setting the computer's date.
#include <string>

#include "runtime/text/date.h"

namespace quiln::platform {

class SystemClock {
 public:
  virtual ~SystemClock() = default;
  // True when the system accepted the date.
  virtual bool setDate(text::Date date) = 0;
  // Why the last setDate was refused, for the user (UTF-8); empty when it was not or nobody knows.
  virtual std::string refusal() const { return {}; }
};

}  // namespace quiln::platform
