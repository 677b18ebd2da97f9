#include "platform/ports/serial_port.h"

#include "runtime/text/number.h"

namespace quiln::platform {

std::string serialModeOf(std::string_view setting) {
  const double rate = text::VAL(setting.substr(0, 5));
  const int whole = !(rate > 0) ? 0 : rate > 1e6 ? 1000000 : static_cast<int>(rate);
  return std::to_string(whole) + std::string(setting.size() > 5 ? setting.substr(5, 6) : std::string_view());
}

}  // namespace quiln::platform
