#pragma once
// What the housekeeping functions share: the workstation's tables and boxes, the site's folders as
// the settings name them at the moment of use, the event sounds, and the date-range rule.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/access.h"
#include "data/catalogue.h"
#include "runtime/text/date.h"

class QString;

namespace quiln::core {
class ProgramContext;
struct Settings;
}

namespace quiln::maintenance {

struct Housekeeping {
  data::TableContext& tables;
  data::SiteFolders folders;
  std::function<void(int)> eventSound = {};  // TSOUND(n); nothing when empty
  // [Misc] PlateField when [Misc] TwoPass is "Y": the site lists its trucks on site (OnSite), which
  // a purge, a restore and a pack of the weighing tables rebuild. Nothing: no such list.
  std::optional<std::string> onSitePlate = {};

  void sound(int n) const {
    if (eventSound) eventSound(n);
  }
};

// The program's: the folders are read from the settings as they are when a screen opens.
Housekeeping housekeeping(core::ProgramContext& program);

// A record's date lies in the range, both ends included; a blank from-date takes everything up to
// the until-date, a blank until-date only records without a date.
inline bool inRange(text::Date date, text::Date from, text::Date to) { return date >= from && date <= to; }

// A range whose start lies after its end selects nothing: says so in a box titled title and gives
// false; true for every other range.
bool rangeSelects(platform::Ui& ui, text::Date from, text::Date to, const QString& title);

// Housekeeping's onSitePlate from the settings.
std::optional<std::string> onSitePlateOf(const core::Settings& settings);

// After the weighing tables changed under exclusive opens (all closed again): OnSite rebuilt from
// their lines, when the site keeps it. A failure says so in a box titled title (reindex mends it).
bool relistOnSite(Housekeeping& hk, const QString& title);

// Closes every table of the workspace, writing what is pending; a close that fails is the runtime
// error.
void closeAll(rdd::Workspace& workspace);

}  // namespace quiln::maintenance
