#pragma once
// The list of trucks on site as the weighing screen shows it: the rows of OnSite with their company
// and product names and how long each truck has waited, and the text an operator types or a scanner
// sends to find one. No widgets. Texts are TIS-620 bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/on_site.h"
#include "runtime/base/status.h"
#include "runtime/text/date.h"

namespace quiln::rdd {
class Workspace;
}

namespace quiln::weighing {

struct OnSiteEntry {
  data::OnSiteRow row;
  std::string companyName, productName;
  int64_t minutes = 0;  // since the first weighing
};

class OnSiteList {
 public:
  // Reads OnSite shared and read-only (a missing table: no trucks) and looks the names up in the
  // workspace's Company and Product areas, which it leaves elsewhere. now is "hh:mm:ss".
  Status load(const std::string& dataFolder, rdd::Workspace& tables, text::Date today, const std::string& now);
  const std::vector<OnSiteEntry>& entries() const { return entries_; }
  // The entries the text finds, in the list's order: all for a blank text; otherwise those whose
  // ticket number is the text (digits, leading zeros or not) and those whose plate begins with it
  // (Latin letters in either case).
  std::vector<size_t> matching(std::string_view text) const;

 private:
  std::vector<OnSiteEntry> entries_;
};

// The minutes from date and time ("hh:mm:ss") to today and now; 0 when the clock says earlier.
int64_t minutesBetween(text::Date date, const std::string& time, text::Date today, const std::string& now);
// "35 นาที", "2 ชม. 5 นาที", "3 วัน 4 ชม." (UTF-8).
std::string waitedText(int64_t minutes);

}  // namespace quiln::weighing
