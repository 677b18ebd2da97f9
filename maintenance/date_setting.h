#pragma once
// DTSET: the calendar picker on today's date, then the computer's date set to the day chosen (the
// time of day kept). A refusal of the system is reported, with its reason.
namespace quiln::platform {
class Ui;
class Clock;
class SystemClock;
}  // namespace quiln::platform

namespace quiln::maintenance {

// True when the system took the date.
bool DTSET(platform::Ui& ui, platform::Clock& clock, platform::SystemClock& systemClock);

}  // namespace quiln::maintenance
