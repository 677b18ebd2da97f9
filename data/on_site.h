#pragma once
// The trucks on site: a small table of the site's own beside the line table (OnSite.DBF in the data
// folder) with one row per line waiting for its second weighing, so that listing the trucks on site
// never scans the lines. Other xBase programs share Data and WData and would not keep an index of
// ours up to date; they never open this table. The weighing screen keeps it under [Misc] TwoPass,
// quiln-admin checks it against the lines and rebuilds it from them.
//
// A line waits when exactly one of its GROSS and TARE is 0 and neither it nor its ticket is marked
// for deletion.
//
// Locking: a workstation changes a line's waiting state, or a ticket field that rows copy, only
// while it holds OnSite open exclusively (OnSiteHold), taken before any record lock and released
// after the row is written; so every other workstation sees the line and its row change together,
// and a workstation that holds a record lock never waits for OnSite. This is how the counter table
// serialises ticket numbers. A removed row is marked deleted and taken again by the next new row, so
// the table never holds more records than the most trucks that were on site at once.
//
// Texts are TIS-620 bytes as stored (blank-padded to the field widths).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/catalogue.h"
#include "runtime/base/status.h"
#include "runtime/dbf/field.h"
#include "runtime/text/date.h"

namespace quiln::rdd {
class WorkArea;
}

namespace quiln::data {

struct TableContext;

inline constexpr const char* kOnSiteTable = "OnSite";
// The days of lines that check compares and rebuild takes, counted back from today.
inline constexpr int kOnSiteDays = 30;

// RECORD and INDENT of the line, TICKET, PLATE and COMPANY of its ticket, PRODUCT, the first
// WEIGHT and which one it is (TAKEN "T" tare, "G" gross), the DATE and TIME it was taken.
const std::vector<dbf::FieldSpec>& onSiteFields();
// The table's file for the data folder prefix ([Path] Exe).
std::string onSitePath(const std::string& dataFolder);
// Creates the empty table unless it exists; never replaces one another workstation made meanwhile.
Status createOnSite(const std::string& dataFolder);

// Exactly one of the two weights is still 0.
bool halfWeighed(double gross, double tare);

struct OnSiteRow {
  std::string record, indent, ticket, plate, company, product;
  double weight = 0;
  char taken = 'T';
  text::Date date = text::kEmptyDate;
  std::string time;
  bool operator==(const OnSiteRow&) const = default;
};

// A row's field as a message or a listing shows it: trailing blanks cut, in UTF-8.
std::string shownField(const std::string& tis);

// The row that the current record of line (a WData area) should have, head standing on its
// ticket; nothing when the line does not wait. plateField names the Head field of the plate (none
// of that name: a blank plate). Date and time are the ticket's; the screen sets its own moment.
std::optional<OnSiteRow> waitingRow(rdd::WorkArea& line, rdd::WorkArea& head, std::string_view plateField);

// OnSite open exclusively in a work area of a workstation's workspace, for the moment of one write.
// Opening creates the table when it is missing and waits without limit while another workstation
// holds it (its hold lasts one write; the window shows the wait). The destructor closes it and
// selects again the area that was selected.
class OnSiteHold {
 public:
  OnSiteHold(TableContext& ctx, const std::string& dataFolder);
  ~OnSiteHold();
  OnSiteHold(const OnSiteHold&) = delete;
  OnSiteHold& operator=(const OnSiteHold&) = delete;

  // Makes the row of the line with this RECORD agree with row (nothing: no row). A row whose first
  // weight stays the same keeps the date and time it was taken.
  void put(const std::string& record, const std::optional<OnSiteRow>& row);

 private:
  struct Slot {
    uint32_t recno;
    std::string record;  // blank for a removed row
  };
  rdd::WorkArea& area();
  TableContext& ctx_;
  int area_ = 0, previous_ = 0;
  std::vector<Slot> slots_;
};

// ---- For quiln-admin

// The rows in the order they were taken (date, time), read with the table opened shared and
// read-only (retrying for up to seconds while a workstation holds it).
Result<std::vector<OnSiteRow>> readOnSite(const std::string& dataFolder, double seconds = 10);

struct OnSiteReport {
  size_t rows = 0, waiting = 0;          // rows held; waiting lines found in the days compared
  std::vector<std::string> faults;       // a row without a waiting line, a waiting line without a row, ...
  std::vector<std::string> notes;
};

// Compares the rows with the lines of the tickets dated from `from` on (and each row with its own
// line, whatever its date). The lines are read shared; a comparison during which a workstation
// changed the table is made again.
OnSiteReport checkOnSite(const SiteFolders& folders, std::string_view plateField, text::Date from);

// Rewrites the table (created when missing) with a row for every waiting line of the tickets dated
// from `from` on, holding it exclusively meanwhile so that no workstation changes a waiting line
// until it is done. The rows' date and time are their tickets'. Gives the number of rows.
Result<size_t> rebuildOnSite(const SiteFolders& folders, std::string_view plateField, text::Date from);

}  // namespace quiln::data
