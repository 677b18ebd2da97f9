#include "platform/local/local_system_clock.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace quiln::platform {

bool LocalSystemClock::setDate(text::Date date) {
  refusal_.clear();
  const text::Ymd ymd = text::toYmd(date);
  if (ymd.year == 0) {
    refusal_ = "no date was chosen";
    return false;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  local.tm_year = ymd.year - 1900;
  local.tm_mon = ymd.month - 1;
  local.tm_mday = ymd.day;
  local.tm_isdst = -1;
  const std::time_t wanted = ::mktime(&local);
  if (wanted == static_cast<std::time_t>(-1)) {
    refusal_ = "the date lies outside what this system can hold";
    return false;
  }
  timespec set{wanted, now.tv_nsec};
  if (::clock_settime(CLOCK_REALTIME, &set) == 0) return true;
  const int err = errno;
  refusal_ = err == EPERM ? "the program lacks the right to set the clock (CAP_SYS_TIME)" : std::strerror(err);
  return false;
}

}  // namespace quiln::platform
