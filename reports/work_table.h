#pragma once
// The report work table "D_" + user (alias RepData): the ticket lines the selection covers, one
// record per line with its ticket's fields, ordered by the report's index expression and related
// to the code tables so report expressions can print the codes' names.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/catalogue.h"

namespace quiln::data {
struct TableContext;
}
namespace quiln::expr {
class Environment;
}
namespace quiln::rdd {
class ReadScan;
class Workspace;
}

namespace quiln::reports {

struct ReportSelection;

// What a report run works with: the workstation's tables and expressions, the site's folders, the
// user whose work tables are used and the report screen's selection.
struct ReportContext {
  data::TableContext& tables;
  expr::Environment& env;
  data::SiteFolders folders;
  std::string user;  // CUSER, trimmed
  ReportSelection& selection;
  std::function<void()> meterMoved;  // after nActual changes; may be empty
};

// Opens what the report screen needs, with their code indexes: Company, Product, Cartype, Subcon,
// Replist, Userlist, then Data and WData. False, after the opening function's message, when one
// cannot be opened. thirdLabel: [Assign] Table, for the third table's description (TIS-620).
bool openReportTables(data::TableContext& ctx, const data::SiteFolders& folders, const std::string& thirdLabel);

// The filter of the run: cFCond, with the file and line it came from for error messages. While it
// lives, cFCond and RPCOND() are registered in the environment.
class ReportFilter {
 public:
  ReportFilter(expr::Environment& env, std::string condition, std::string origin);
  ~ReportFilter();
  ReportFilter(const ReportFilter&) = delete;
  ReportFilter& operator=(const ReportFilter&) = delete;
  // RPCOND(): true when cFCond is empty, else its value, which must be logical.
  bool test();
  bool empty() const;

 private:
  struct Impl;
  Impl* impl_;
};

// REPCREATE: deletes and re-creates the work table, scans the tickets from the begin date and time
// to the end, copies the lines that every range and filter take, then leaves RepData selected,
// related and on its first record. False when the work table cannot be opened (after its message).
bool REPCREATE(ReportContext& ctx, ReportFilter& filter, const std::string& indexExpr);

// Read scans on the code tables RepData is related to, while a report walks the work table: every
// row's relations seek in them. End them (end() or the scope) before anything returns to the event
// loop, such as a preview or a repaint of the meter.
class RelatedScans {
 public:
  explicit RelatedScans(rdd::Workspace& ws);
  ~RelatedScans();
  RelatedScans(const RelatedScans&) = delete;
  RelatedScans& operator=(const RelatedScans&) = delete;
  void end();

 private:
  std::vector<std::unique_ptr<rdd::ReadScan>> scans_;
};

// The tickets the last REPCREATE read (the scan's own count), for measurements.
long lastScanCount();

}  // namespace quiln::reports
