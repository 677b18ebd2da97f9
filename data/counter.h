#pragma once
// The site's ticket counter: CODE of the first record of consec, in the tables folder. The file is
// opened exclusively for as long as the counter is read or moved on, so two workstations never take
// the same number. The weighing screen takes numbers from it; the settings dialog shows and sets it.
#include <functional>
#include <string>

namespace quiln::rdd {
class WorkArea;
}

namespace quiln::data {

struct TableContext;

// Opens consec exclusively in a free work area (the current one while work runs), runs work on it and
// closes it. False when the file stayed in use for the whole wait (the operator has been told).
bool withCounter(TableContext& ctx, const std::string& tableFolder,
                 const std::function<void(rdd::WorkArea& consec)>& work);

// CODE of the first record as stored; blanks when the file holds no record.
std::string counterText(rdd::WorkArea& consec);
// Stores text as CODE of the first record (appended when the file holds none) and commits it.
void setCounterText(rdd::WorkArea& consec, const std::string& text);

}  // namespace quiln::data
