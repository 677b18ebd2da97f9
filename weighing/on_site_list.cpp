/*
 * Turns the rows of the on-site table into display entries and finds entries by typed or scanned
 * text. load() rebuilds the whole list in row order and works out names and waiting minutes once,
 * so the minutes stand still until the next load. matching() returns indexes into that list, not
 * copies, so they lose their meaning when the list is loaded again.
 */
#include "weighing/on_site_list.h"

#include <algorithm>

#include "runtime/os/file.h"
#include "runtime/rdd/workarea.h"

namespace quiln::weighing {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view withoutLeadingZeros(std::string_view s) {
  while (!s.empty() && s.front() == '0') s.remove_prefix(1);
  return s;
}

bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Thai bytes have no case; only Latin letters are folded.
char folded(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool beginsWith(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (folded(text[i]) != folded(prefix[i])) return false;
  return true;
}

// Takes the digits at offsets 0, 3 and 6 and counts missing parts as 0, so "07:30" gives 25200 +
// 1800 = 27000.
int seconds(const std::string& time) {
  auto part = [&](size_t at) {
    int v = 0;
    for (size_t i = at; i < at + 2 && i < time.size(); ++i)
      if (time[i] >= '0' && time[i] <= '9') v = v * 10 + (time[i] - '0');
    return v;
  };
  return part(0) * 3600 + part(3) * 60 + part(6);
}

// A closed area, a blank code, a failed seek and an unknown code all give an empty name, so a
// missing master record does not stop the load.
std::string nameOf(rdd::Workspace& tables, const char* alias, const std::string& code) {
  rdd::WorkArea* a = tables.find(alias);
  if (!a || trimmed(code).empty()) return {};
  auto found = a->seek(code);
  if (!found || !*found) return {};
  auto name = a->get("NAME");
  return name ? name->text : std::string();
}

}  // namespace

Status OnSiteList::load(const std::string& dataFolder, rdd::Workspace& tables, text::Date today,
                        const std::string& now) {
  // Cleared before anything can fail: a failed read leaves an empty list, not the trucks of the
  // last load.
  entries_.clear();
  // Made by the first half-weighed save: until then no truck waits.
  if (!os::localFileSystem().exists(data::onSitePath(dataFolder))) return {};
  auto rows = data::readOnSite(dataFolder);
  if (!rows) return rows.status();
  for (data::OnSiteRow& row : *rows) {
    OnSiteEntry e;
    e.companyName = nameOf(tables, "Company", row.company);
    e.productName = nameOf(tables, "Product", row.product);
    e.minutes = minutesBetween(row.date, row.time, today, now);
    // Moved only now, because the lookups and the minutes above still read from row.
    e.row = std::move(row);
    entries_.push_back(std::move(e));
  }
  return {};
}

std::vector<size_t> OnSiteList::matching(std::string_view text) const {
  text = trimmed(text);
  const bool number = digits(text);
  std::vector<size_t> found;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const data::OnSiteRow& r = entries_[i].row;
    // Zeros are dropped on both sides, so "42" finds ticket "000042". A number is also tried as
    // the start of a plate.
    const bool ticket = number && withoutLeadingZeros(trimmed(r.ticket)) == withoutLeadingZeros(text);
    if (text.empty() || ticket || beginsWith(trimmed(r.plate), text)) found.push_back(i);
  }
  return found;
}

int64_t minutesBetween(text::Date date, const std::string& time, text::Date today, const std::string& now) {
  if (date == text::kEmptyDate) return 0;
  // Midnight needs no special case: 23:50:00 yesterday to 00:10:00 today is 86400 + 600 - 85800 =
  // 1200 seconds, 20 minutes.
  const int64_t s = (int64_t(today) - date) * 86400 + seconds(now) - seconds(time);
  return s > 0 ? s / 60 : 0;
}

std::string waitedText(int64_t minutes) {
  // 3000 minutes split into 2 days, 2 hours and 0 minutes; from one day up the minutes are not
  // shown.
  const int64_t days = minutes / 1440, hours = minutes % 1440 / 60, rest = minutes % 60;
  if (days > 0) return std::to_string(days) + " วัน " + std::to_string(hours) + " ชม.";
  if (hours > 0) return std::to_string(hours) + " ชม. " + std::to_string(rest) + " นาที";
  return std::to_string(rest) + " นาที";
}

}  // namespace quiln::weighing
