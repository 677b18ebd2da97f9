/*
 * Opens the site's tables and copies the ticket lines a report needs into RepData, a work table
 * for each user. REPCREATE walks the tickets in date and time order, tests the ranges of the
 * selection, then tests each line's product and the ReportFilter, and appends what passes. It
 * finds its tables by alias, so Data and WData must be open beforehand, as openReportTables leaves
 * them. The current work area is shared state that the filter and the append both depend on, hence
 * the repeated selects. At the end RepData is current, indexed and related to the code tables.
 */
#include "reports/work_table.h"

#include <filesystem>
#include <optional>

#include "data/access.h"
#include "platform/ports/ui.h"
#include "reports/run_errors.h"
#include "reports/selection.h"
#include "runtime/expr/environment.h"
#include "runtime/expr/ops.h"
#include "runtime/os/path.h"
#include "runtime/rdd/read_scan.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"

namespace quiln::reports {

namespace {

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

// Counts the tickets the latest REPCREATE looked at, including deleted ones and those out of
// range, but not their lines. It starts from 0 on each run.
long scanCount = 0;

// For tables the scan cannot do without: a missing or closed area raises an error. The code tables
// are looked up with find() instead and may be absent.
rdd::WorkArea& areaOf(rdd::Workspace& ws, const char* alias) {
  rdd::WorkArea* a = ws.find(alias);
  if (a == nullptr || !a->used())
    throw expr::RuntimeError(expr::GenCode::NoAlias, 1002, alias, {}, "BASE", "Alias does not exist");
  return *a;
}

using data::check;

// Field positions are resolved once before the scan, so a missing column raises an error before
// any row is copied, and the loop needs no lookups by name.
int field(rdd::WorkArea& a, const char* name) {
  int i = a.fieldIndex(name);
  if (i < 0) throw expr::RuntimeError(expr::GenCode::NoVar, 1003, name, {}, "BASE", "Variable does not exist");
  return i;
}

// Both ends included, compared as the relational operators compare texts.
bool inRange(const std::string& v, const std::string& from, const std::string& to) {
  return expr::compareText(v, from, false) >= 0 && expr::compareText(v, to, false) <= 0;
}

}  // namespace

// Opens the tables in the listed order and stops at the first that fails; those already opened
// stay open. thirdLabel is joined to TIS-620 text as it is, so it must be in that encoding
// already.
bool openReportTables(data::TableContext& ctx, const data::SiteFolders& folders, const std::string& thirdLabel) {
  struct Wanted {
    const char* table;
    std::string display;
  };
  const std::string third = text::utf8ToTis620("ตารางรหัส") + thirdLabel;
  const Wanted wanted[] = {
      {"Company", text::utf8ToTis620("ตารางรหัสบริษัท")},  {"Product", text::utf8ToTis620("ตารางรหัสสินค้า")},
      {"Cartype", text::utf8ToTis620("ตารางรหัสประเภท")}, {"Subcon", third},
      {"RepList", text::utf8ToTis620("ตารางรหัสรายงาน")}, {"Userlist", text::utf8ToTis620("ตารางรหัสผู้ใช้โปรแกรม")},
      {"Data", text::utf8ToTis620("ข้อมูลการชั่ง")},       {"WData", text::utf8ToTis620("รายการชั่ง")}};
  for (const Wanted& w : wanted) {
    // The definition supplies folder, key and index, and its name serves as the alias too. A table
    // added to the list needs a definition first.
    const data::TableDef* def = data::findTable(w.table);
    if (!data::OPEN(ctx, folders.of(def->folder), def->name, def->key, false, w.display, def->index, def->name))
      return false;
  }
  return true;
}

// Lives on the heap so that the address of cFCond, which the environment is given, stays the same.
// compiledText is the text that compiled was made from.
struct ReportFilter::Impl {
  expr::Environment& env;
  std::string cFCond;
  std::string origin;
  std::string compiledText;
  std::unique_ptr<expr::Expression> compiled;
};

// Makes the condition available to expressions as cFCond and RPCOND. Both names belong to the
// environment, so two filters on one environment at the same time would displace each other.
// RPCOND holds a pointer to this object, which must therefore stay where it is.
ReportFilter::ReportFilter(expr::Environment& env, std::string condition, std::string origin)
    : impl_(new Impl{env, std::move(condition), std::move(origin), {}, {}}) {
  env.bindString("cFCond", &impl_->cFCond);
  env.registerFunction("RPCOND", [this](expr::Environment&, expr::Args, expr::Value& result) {
    result.setLogical(test());
  });
}

// The environment must let go of cFCond before its storage is deleted. RPCOND is replaced by a
// function that accepts everything, so an expression that still calls it does not reach the
// destroyed filter.
ReportFilter::~ReportFilter() {
  impl_->env.remove("cFCond");
  impl_->env.registerFunction("RPCOND", [](expr::Environment&, expr::Args, expr::Value& result) {
    result.setLogical(true);
  });
  delete impl_;
}

// A condition of blanks alone counts as none.
bool ReportFilter::empty() const { return impl_->cFCond.find_first_not_of(' ') == std::string::npos; }

bool ReportFilter::test() {
  if (empty()) return true;
  const std::string origin = impl_->origin.empty() ? std::string("cFCond") : impl_->origin;
  try {
    // The expression is compiled on first use and kept for the following lines. Comparing the
    // texts catches a cFCond changed through its binding.
    if (!impl_->compiled || impl_->compiledText != impl_->cFCond) {
      impl_->compiled = impl_->env.compile(impl_->cFCond);
      impl_->compiledText = impl_->cFCond;
    }
    const expr::Value& v = impl_->compiled->eval();
    if (!v.isLogical()) typeFault(origin, "CONDI is not logical", v);
    return v.logicalValue();
  } catch (const expr::RuntimeError& e) {
    if (e.operation().rfind(origin, 0) == 0) throw;
    rethrowAt(e, origin);
  }
}

long lastScanCount() { return scanCount; }

// Holds read scans on those code tables that are open; the others are skipped.
RelatedScans::RelatedScans(rdd::Workspace& ws) {
  for (const char* alias : {"Cartype", "Company", "Product", "Subcon", "Userlist"})
    if (rdd::WorkArea* a = ws.find(alias); a && a->used()) scans_.push_back(std::make_unique<rdd::ReadScan>(*a));
}

RelatedScans::~RelatedScans() { end(); }

// Ends the scans in the reverse of the order they began, which clear() would not promise. After an
// early call the destructor finds nothing left to do.
void RelatedScans::end() {
  while (!scans_.empty()) scans_.pop_back();
}

// Returns false only when the work table cannot be made or opened, after telling the user.
// Failures later on are thrown. An empty selection still returns true.
bool REPCREATE(ReportContext& ctx, ReportFilter& filter, const std::string& indexExpr) {
  rdd::Workspace& ws = ctx.tables.workspace;
  ReportSelection& sel = ctx.selection;
  scanCount = 0;

  // 1. The work table afresh.
  const std::string name = "D_" + ctx.user;
  // An earlier RepData is closed before its files are removed. Errors of the removal are ignored,
  // because a file that is still in use shows up when the table is created or opened.
  if (rdd::WorkArea* old = ws.find("RepData")) check(old->close(), "DBCLOSEAREA");
  std::error_code ec;
  std::filesystem::remove(os::locate(ctx.folders.work + name + ".DBF"), ec);
  std::filesystem::remove(os::locate(ctx.folders.work + name + ".NTX"), ec);
  const bool created = static_cast<bool>(dbf::Table::create(os::locate(ctx.folders.work + name + ".DBF"),
                                                            data::reportWorkFields()));
  if (!created ||
      !data::OPEN(ctx.tables, ctx.folders.work, name, indexExpr, true, text::utf8ToTis620("รายงาน"), name, "RepData")) {
    if (rdd::WorkArea* w = ws.find("WData")) (void)ws.select(w->number());
    ctx.tables.ui.information(qs("แฟ้มรายงานกำลังถูกใช้"), qs("  ส่วนการจัดทำรายงาน"));
    return false;
  }
  rdd::WorkArea& rep = areaOf(ws, "RepData");
  rdd::WorkArea& data = areaOf(ws, "Data");
  rdd::WorkArea& lines = areaOf(ws, "WData");
  // The order must match keys in the loop below, and Userlist must stay at index 4. A table that
  // is not there is a null pointer and is tested before use.
  rdd::WorkArea* codes[] = {ws.find("Cartype"), ws.find("Company"), ws.find("Subcon"), ws.find("Product"),
                            ws.find("Userlist")};
  rdd::WorkArea* userlist = codes[4];

  const int dTicket = field(data, "TICKET"), dDate = field(data, "DATE"), dTime = field(data, "TIME"),
            dCartype = field(data, "CARTYPE"), dCompany = field(data, "COMPANY"), dSubcon = field(data, "SUBCON"),
            dRemark1 = field(data, "REMARK1"), dRemark2 = field(data, "REMARK2"), dRemark3 = field(data, "REMARK3"),
            dIndent = field(data, "INDENT"), dStaff = field(data, "STAFF");
  const int lIndent = field(lines, "INDENT"), lItem = field(lines, "ITEM"), lProduct = field(lines, "PRODUCT"),
            lRemark1 = field(lines, "REMARK1"), lRemark2 = field(lines, "REMARK2"), lGross = field(lines, "GROSS"),
            lTare = field(lines, "TARE");
  // Paired by position with values in the loop, so a change in one needs the same change in the
  // other. REMARK4 and REMARK5 take the first two remarks of the line; the first three come from
  // the ticket.
  const char* outNames[] = {"INDENT",  "TICKET",  "CARTYPE", "COMPANY", "SUBCON", "REMARK1",
                            "REMARK2", "REMARK3", "REMARK4", "REMARK5", "DATE",   "TIME",
                            "ITEM",    "PRODUCT", "TARE",    "GROSS",   "STAFF"};
  int out[std::size(outNames)];
  for (size_t i = 0; i < std::size(outNames); ++i) out[i] = field(rep, outNames[i]);

  // 2. From the begin date and time, in date-and-time order.
  auto total = data.recordCount();
  const double tickets = total.ok() ? static_cast<double>(total.value()) : 0;
  // dtos gives year, month, day as digits, so with the time appended plain text comparison follows
  // the clock. The scan relies on Data being in this same order.
  const std::string begin = text::dtos(sel.dDayBeg) + sel.cTimBeg;
  const std::string end = text::dtos(sel.dDayEnd) + sel.cTimEnd;
  check(ws.select(data.number()), "DBSELECTAREA");
  // A soft seek: with no ticket at exactly the begin time, it stops at the next later one instead
  // of at the end of the table.
  if (auto r = data.seek(begin, true); !r.ok()) data::raiseTableError(r.status(), "DBSEEK");

  const bool filtering = !filter.empty();
  int meter = static_cast<int>(sel.nActual);
  // The tickets and lines are only read: a read scan keeps their index locks and reads ahead. The
  // code tables the filter looks at are read the same way. The scans end while the meter lets the
  // window repaint, and come back after.
  std::optional<rdd::ReadScan> scans[2 + std::size(codes)];
  // The code tables are scanned only when there is a filter, since nothing else in the loop reads
  // them.
  auto beginScans = [&] {
    scans[0].emplace(data);
    scans[1].emplace(lines);
    if (filtering)
      for (size_t i = 0; i < std::size(codes); ++i)
        if (codes[i] && codes[i]->used()) scans[2 + i].emplace(*codes[i]);
  };
  auto endScans = [&] {
    for (auto& scan : scans) scan.reset();
  };
  beginScans();
  while (!data.eof()) {
    const dbf::Value date = data.get(dDate);
    const dbf::Value time = data.get(dTime);
    if (text::dtos(date.date) + time.text > end) break;
    ++scanCount;
    // The share is of all tickets in the table, not of the selected period: the fourth of six
    // gives 400 / 6 = 66. A short period may therefore end well below 100.
    const int now = tickets > 0 ? static_cast<int>(static_cast<double>(scanCount) * 100 / tickets) : 0;
    if (now != meter) {
      meter = now;
      sel.nActual = now;
      if (ctx.meterMoved) {
        endScans();
        ctx.meterMoved();
        beginScans();
      }
    }
    const dbf::Value ticket = data.get(dTicket), cartype = data.get(dCartype), company = data.get(dCompany),
                     subcon = data.get(dSubcon);
    // The ticket's own ranges are tested before its lines are sought, which spares the seek for
    // tickets that drop out. The product belongs to the line and is tested there.
    if (!data.deleted() && inRange(ticket.text, sel.cNumBeg, sel.cNumEnd) &&
        inRange(cartype.text, sel.cTypBeg, sel.cTypEnd) && inRange(company.text, sel.cComBeg, sel.cComEnd) &&
        inRange(subcon.text, sel.cTabBeg, sel.cTabEnd)) {
      const dbf::Value indent = data.get(dIndent);
      const dbf::Value staff = data.get(dStaff);
      // INDENT joins a ticket to its lines. The loop ends at the first line with another INDENT,
      // and a ticket without lines adds no row.
      if (auto r = lines.seek(indent.text); !r.ok()) data::raiseTableError(r.status(), "DBSEEK");
      while (!lines.eof() && lines.get(lIndent).text == indent.text) {
        const dbf::Value product = lines.get(lProduct);
        bool take = !lines.deleted() && inRange(product.text, sel.cProBeg, sel.cProEnd);
        if (take && filtering) {
          // The filter sees the code records of this line, with Userlist current.
          const std::string* keys[] = {&cartype.text, &company.text, &subcon.text, &product.text, &staff.text};
          for (size_t i = 0; i < std::size(codes); ++i)
            if (codes[i] && codes[i]->used())
              if (auto r = codes[i]->seek(*keys[i]); !r.ok()) data::raiseTableError(r.status(), "DBSEEK");
          if (userlist && userlist->used()) check(ws.select(userlist->number()), "DBSELECTAREA");
          take = filter.test();
        }
        if (take) {
          // ADD_REC appends to the current area, so RepData is selected just before it, and Data
          // is selected again once the row is written.
          check(ws.select(rep.number()), "DBSELECTAREA");
          if (!data::ADD_REC(ctx.tables, 0)) data::raiseTableError(Status(ErrorCode::Locked, "APPEND"), "APPEND");
          const dbf::Value values[] = {indent,
                                       ticket,
                                       cartype,
                                       company,
                                       subcon,
                                       data.get(dRemark1),
                                       data.get(dRemark2),
                                       data.get(dRemark3),
                                       lines.get(lRemark1),
                                       lines.get(lRemark2),
                                       date,
                                       time,
                                       lines.get(lItem),
                                       product,
                                       lines.get(lTare),
                                       lines.get(lGross),
                                       staff};
          for (size_t i = 0; i < std::size(values); ++i) check(rep.put(out[i], values[i]), "REPLACE");
          check(rep.unlockAll(), "DBUNLOCK");
          check(ws.select(data.number()), "DBSELECTAREA");
        }
        check(lines.skip(1), "DBSKIP");
      }
    }
    check(data.skip(1), "DBSKIP");
  }
  // The scans hold index locks, so they end before the relations start to move the code tables.
  endScans();

  // 4. RepData current, related, at its first record.
  check(ws.select(rep.number()), "DBSELECTAREA");
  // Each pair is a code table and the RepData field that leads to it; Userlist is reached through
  // STAFF.
  const std::pair<const char*, const char*> relations[] = {
      {"Cartype", "CARTYPE"}, {"Company", "COMPANY"}, {"Product", "PRODUCT"}, {"Subcon", "SUBCON"}, {"Userlist", "STAFF"}};
  rep.clearRelations();
  for (const auto& [alias, key] : relations)
    if (rdd::WorkArea* child = ws.find(alias); child && child->used()) check(rep.setRelation(*child, key), "DBSETRELATION");
  // Comes after the relations are set, so that the code records are those of the first row.
  check(rep.goTop(), "DBGOTOP");
  return true;
}

}  // namespace quiln::reports
