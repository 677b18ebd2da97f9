#pragma once
// DTSET: the calendar picker on today's date, then the computer's date set to the day chosen (the
// time of day kept). A picker closed without a choice changes nothing and says nothing; a refusal of
// the system is reported, with its reason.
namespace quiln::platform {
class Ui;
class Clock;
class SystemClock;
}  // namespace quiln::platform

namespace quiln::maintenance {

// True when a day was chosen and the system took it.
bool DTSET(platform::Ui& ui, platform::Clock& clock, platform::SystemClock& systemClock);

}  // namespace quiln::maintenance
