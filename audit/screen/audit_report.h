#pragma once
// AUDITREP's run: the audit records of a date range as a columnar report in the print preview.
// The date-range dialog is the view's.
#include "runtime/text/date.h"

namespace quiln::rdd {
class WorkArea;
}
namespace quiln::core {
struct Settings;
}
namespace quiln::platform {
class Clock;
class PrintDevice;
}  // namespace quiln::platform

namespace quiln::audit {

// Prints the records of area (Audit open with its index) whose DATE lies in [from, to], in index
// order, on a preview job of device, with the report fonts, pens and margins of settings. A range
// with no records still prints the title and the column headings. Leaves area on its first record.
// False when the job could not be started.
bool AUDITREP(rdd::WorkArea& area, const core::Settings& settings, platform::Clock& clock,
              platform::PrintDevice& device, text::Date from, text::Date to);

}  // namespace quiln::audit
