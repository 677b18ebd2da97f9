#include "data/on_site.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <tuple>

#include "data/access.h"
#include "data/site.h"
#include "data/vehicles.h"
#include "runtime/dbf/table.h"
#include "runtime/os/file.h"
#include "runtime/os/path.h"
#include "runtime/rdd/read_scan.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/blanks.h"
#include "runtime/text/tis620.h"
#include "runtime/xbase/session.h"

namespace quiln::data {

namespace {

using dbf::FieldSpec;

constexpr int kCodeWidth = 10, kProductWidth = 20;

std::string fit(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

std::string textOf(rdd::WorkArea& a, const char* field) {
  auto v = a.get(field);
  if (!v) raiseTableError(v.status(), "FIELDGET");
  return v->text;
}
double numberOf(rdd::WorkArea& a, const char* field) {
  auto v = a.get(field);
  if (!v) raiseTableError(v.status(), "FIELDGET");
  return v->number;
}
text::Date dateOf(rdd::WorkArea& a, const char* field) {
  auto v = a.get(field);
  if (!v) raiseTableError(v.status(), "FIELDGET");
  return v->date;
}

void writeRow(rdd::WorkArea& a, const OnSiteRow& row, bool keepMoment) {
  const std::pair<const char*, dbf::Value> fields[] = {
      {"RECORD", dbf::Value::character(row.record)},   {"INDENT", dbf::Value::character(row.indent)},
      {"TICKET", dbf::Value::character(row.ticket)},   {"PLATE", dbf::Value::character(row.plate)},
      {"COMPANY", dbf::Value::character(row.company)}, {"PRODUCT", dbf::Value::character(row.product)},
      {"WEIGHT", dbf::Value::numeric(row.weight)},     {"TAKEN", dbf::Value::character(std::string(1, row.taken))},
  };
  for (const auto& [name, value] : fields) check(a.put(name, value), "REPLACE");
  if (!keepMoment) {
    check(a.put("DATE", dbf::Value::ofDate(row.date)), "REPLACE");
    check(a.put("TIME", dbf::Value::character(row.time)), "REPLACE");
  }
}

OnSiteRow rowOf(dbf::Table& t) {
  auto text = [&](const char* f) { return t.fieldIndex(f) < 0 ? std::string() : t.get(t.fieldIndex(f)).text; };
  OnSiteRow r;
  r.record = text("RECORD");
  r.indent = text("INDENT");
  r.ticket = text("TICKET");
  r.plate = text("PLATE");
  r.company = text("COMPANY");
  r.product = text("PRODUCT");
  if (int w = t.fieldIndex("WEIGHT"); w >= 0) r.weight = t.get(w).number;
  const std::string taken = text("TAKEN");
  r.taken = taken.empty() ? ' ' : taken[0];
  if (int d = t.fieldIndex("DATE"); d >= 0) r.date = t.get(d).date;
  r.time = text("TIME");
  return r;
}

// Data and WData with their indexes, shared and read-only, in a session of their own.
struct LineTables {
  xbase::Session session;  // keys by the expression engine, as the program computes them
  rdd::WorkArea* head = nullptr;
  rdd::WorkArea* lines = nullptr;

  Status open(const SiteFolders& folders) {
    rdd::OpenOptions readOnly;
    readOnly.readOnly = true;
    int n = 1;
    for (auto [name, area] : {std::pair{"Data", &head}, std::pair{"WData", &lines}}) {
      const TableDef& def = *findTable(name);
      rdd::WorkArea& a = session.tables().area(n++);
      if (Status s = a.use(tablePath(folders, def), name, readOnly); !s) return s;
      if (Status s = a.openIndex(indexPath(folders, def)); !s) return s;
      *area = &a;
    }
    return {};
  }
};

using RowMap = std::map<std::string, OnSiteRow>;  // by RECORD

// Every waiting line of the tickets dated from `from` on.
RowMap waitingLines(LineTables& t, std::string_view plateField, text::Date from) {
  RowMap rows;
  rdd::WorkArea& h = *t.head;
  rdd::WorkArea& d = *t.lines;
  rdd::ReadScan headScan(h);
  rdd::ReadScan lineScan(d);
  auto at = h.seek(text::dtos(from), true);
  if (!at) raiseTableError(at.status(), "DBSEEK");
  while (!h.eof()) {
    const std::string indent = textOf(h, "INDENT");
    auto found = d.seek(indent);
    if (!found) raiseTableError(found.status(), "DBSEEK");
    while (!d.eof() && textOf(d, "INDENT") == indent) {
      if (auto row = waitingRow(d, h, plateField)) rows.emplace(row->record, *row);
      check(d.skip(1), "DBSKIP");
    }
    check(h.skip(1), "DBSKIP");
  }
  return rows;
}

// Why the line of a row does not wait, or nothing when it does (row then holds what it should).
std::optional<std::string> ownLine(LineTables& t, std::string_view plateField, OnSiteRow& row) {
  rdd::WorkArea& h = *t.head;
  rdd::WorkArea& d = *t.lines;
  auto found = d.seek(row.indent + row.record);
  if (!found) raiseTableError(found.status(), "DBSEEK");
  if (!*found || textOf(d, "RECORD") != row.record) return "no such line";
  const std::string day = text::dtos(dateOf(d, "DATE"));
  auto at = h.seek(day, true);
  if (!at) raiseTableError(at.status(), "DBSEEK");
  while (!h.eof() && text::dtos(dateOf(h, "DATE")) == day && textOf(h, "INDENT") != row.indent)
    check(h.skip(1), "DBSKIP");
  if (h.eof() || textOf(h, "INDENT") != row.indent) return "no ticket holds the line";
  if (d.deleted()) return "the line is marked for deletion";
  if (h.deleted()) return "its ticket is marked for deletion";
  if (!halfWeighed(numberOf(d, "GROSS"), numberOf(d, "TARE"))) {
    return numberOf(d, "GROSS") == 0 ? "the line has neither weight" : "the line has both weights";
  }
  row = *waitingRow(d, h, plateField);
  return std::nullopt;
}

std::string lineName(const OnSiteRow& r) {
  return "line " + text::trimTrailingBlanks(r.record) + " of ticket " + text::trimTrailingBlanks(r.ticket) +
         " (plate " + shownField(r.plate) + ")";
}

void compareRow(const OnSiteRow& have, const OnSiteRow& want, std::vector<std::string>& faults) {
  const std::pair<const char*, std::pair<std::string, std::string>> texts[] = {
      {"TICKET", {have.ticket, want.ticket}},    {"PLATE", {have.plate, want.plate}},
      {"COMPANY", {have.company, want.company}}, {"PRODUCT", {have.product, want.product}},
      {"INDENT", {have.indent, want.indent}},
  };
  for (const auto& [field, values] : texts)
    if (text::trimTrailingBlanks(values.first) != text::trimTrailingBlanks(values.second))
      faults.push_back("OnSite: row of " + lineName(want) + ": " + field + " \"" + shownField(values.first) +
                       "\", the line's is \"" + shownField(values.second) + "\"");
  if (have.weight != want.weight || have.taken != want.taken)
    faults.push_back("OnSite: row of " + lineName(want) + ": first weight " + std::to_string(have.weight) + " " +
                     have.taken + ", the line's is " + std::to_string(want.weight) + " " + want.taken);
}

Result<std::unique_ptr<dbf::Table>> openWaiting(const std::string& path, dbf::TableOptions options, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    auto t = dbf::Table::open(path, options);
    if (t || t.status().code() != ErrorCode::Sharing) return t;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds) return t;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::string shownField(const std::string& tis) { return text::tis620ToUtf8(text::trimTrailingBlanks(tis)); }

const std::vector<dbf::FieldSpec>& onSiteFields() {
  static const std::vector<FieldSpec> list = {
      {"RECORD", 'C', kLinkKeyWidth, 0}, {"INDENT", 'C', kLinkKeyWidth, 0}, {"TICKET", 'C', kTicketWidth, 0},
      {"PLATE", 'C', kPlateWidth, 0},    {"COMPANY", 'C', kCodeWidth, 0},   {"PRODUCT", 'C', kProductWidth, 0},
      {"WEIGHT", 'N', 10, 3},            {"TAKEN", 'C', 1, 0},              {"DATE", 'D', 8, 0},
      {"TIME", 'C', 8, 0}};
  return list;
}

std::string onSitePath(const std::string& dataFolder) { return os::locate(dataFolder + kOnSiteTable + ".DBF"); }

Status createOnSite(const std::string& dataFolder) { return createOwnTable(dataFolder, kOnSiteTable, onSiteFields()); }

bool halfWeighed(double gross, double tare) { return (gross == 0) != (tare == 0); }

std::optional<OnSiteRow> waitingRow(rdd::WorkArea& line, rdd::WorkArea& head, std::string_view plateField) {
  if (line.eof() || head.eof() || line.deleted() || head.deleted()) return std::nullopt;
  const double gross = numberOf(line, "GROSS"), tare = numberOf(line, "TARE");
  if (!halfWeighed(gross, tare)) return std::nullopt;
  OnSiteRow r;
  r.record = textOf(line, "RECORD");
  r.indent = textOf(line, "INDENT");
  r.ticket = fit(textOf(head, "TICKET"), kTicketWidth);
  r.plate = fit(ticketPlate(head, plateField), kPlateWidth);
  r.company = fit(textOf(head, "COMPANY"), kCodeWidth);
  r.product = fit(textOf(line, "PRODUCT"), kProductWidth);
  r.taken = tare == 0 ? 'G' : 'T';
  r.weight = tare == 0 ? gross : tare;
  r.date = dateOf(head, "DATE");
  r.time = textOf(head, "TIME");
  return r;
}

// ---- The hold

OnSiteHold::OnSiteHold(TableContext& ctx, const std::string& dataFolder) : ctx_(ctx) {
  rdd::Workspace& ws = ctx.workspace;
  previous_ = ws.currentNumber();
  check(createOnSite(dataFolder), "CREATE");
  check(ws.select(0), "SELECT");
  area_ = ws.currentNumber();
  NET_USE(ctx, dataFolder + kOnSiteTable, true, 0, kOnSiteTable);
  rdd::WorkArea& a = ws.current();
  try {  // never left open exclusively by a fault: the other workstations would wait for it
    auto count = a.recordCount();
    if (!count) raiseTableError(count.status(), "LASTREC");
    slots_.reserve(*count);
    for (uint32_t r = 1; r <= *count; ++r) {
      check(a.goTo(r), "DBGOTO");
      slots_.push_back({r, a.deleted() ? std::string() : textOf(a, "RECORD")});
    }
    check(ws.select(previous_), "SELECT");
  } catch (...) {
    (void)a.close();
    (void)ws.select(previous_);
    throw;
  }
}

OnSiteHold::~OnSiteHold() {
  rdd::Workspace& ws = ctx_.workspace;
  if (rdd::WorkArea* a = ws.existing(area_)) (void)a->close();
  (void)ws.select(previous_);
}

rdd::WorkArea& OnSiteHold::area() { return ctx_.workspace.area(area_); }

void OnSiteHold::put(const std::string& record, const std::optional<OnSiteRow>& row) {
  rdd::WorkArea& a = area();
  bool kept = false;
  for (Slot& s : slots_) {
    if (s.record.empty() || s.record != record) continue;
    check(a.goTo(s.recno), "DBGOTO");
    if (row && !kept) {  // the line's row: brought up to date
      const bool sameFirst = numberOf(a, "WEIGHT") == row->weight && textOf(a, "TAKEN") == std::string(1, row->taken);
      writeRow(a, *row, sameFirst);
      kept = true;
    } else {  // no longer waiting, or a second row of one line
      check(a.setDeleted(true), "DBDELETE");
      s.record.clear();
    }
  }
  if (row && !kept) {
    auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.record.empty(); });
    if (free != slots_.end()) {
      check(a.goTo(free->recno), "DBGOTO");
      check(a.setDeleted(false), "DBRECALL");
      free->record = record;
    } else {
      check(a.append(), "APPEND");
      slots_.push_back({a.recno(), record});
    }
    writeRow(a, *row, false);
  }
  check(a.commit(), "DBCOMMIT");
}

// ---- quiln-admin

Result<std::vector<OnSiteRow>> readOnSite(const std::string& dataFolder, double seconds) {
  dbf::TableOptions options;
  options.readOnly = true;
  auto opened = openWaiting(onSitePath(dataFolder), options, seconds);
  if (!opened) return opened.status();
  dbf::Table& t = **opened;
  auto count = t.recordCount();
  if (!count) return count.status();
  std::vector<OnSiteRow> rows;
  for (uint32_t r = 1; r <= *count; ++r) {
    if (Status s = t.goTo(r); !s) return s;
    if (!t.deleted()) rows.push_back(rowOf(t));
  }
  if (Status s = t.close(); !s) return s;
  std::stable_sort(rows.begin(), rows.end(), [](const OnSiteRow& a, const OnSiteRow& b) {
    return std::tie(a.date, a.time) < std::tie(b.date, b.time);
  });
  return rows;
}

OnSiteReport checkOnSite(const SiteFolders& folders, std::string_view plateField, text::Date from) {
  OnSiteReport report;
  const std::string path = onSitePath(folders.data);
  if (!os::localFileSystem().exists(path)) {
    report.faults.push_back(path + ": table file missing (quiln-admin reindex builds it)");
    return report;
  }
  LineTables t;
  if (Status s = t.open(folders); !s) {
    report.faults.push_back("OnSite: the lines cannot be read: " + s.message());
    return report;
  }
  // A workstation that changes a waiting line meanwhile changes the table too: compared again.
  constexpr int kTries = 3;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    auto before = readOnSite(folders.data);
    if (!before) {
      report.faults.push_back(path + ": " + before.status().message());
      return report;
    }
    RowMap waiting = waitingLines(t, plateField, from);
    std::vector<std::string> faults;
    std::map<std::string, int> seen;
    for (const OnSiteRow& have : *before) {
      if (++seen[have.record] == 2) faults.push_back("OnSite: more than one row of " + lineName(have));
      if (seen[have.record] > 1) continue;
      auto w = waiting.find(have.record);
      if (w != waiting.end()) {
        compareRow(have, w->second, faults);
        continue;
      }
      OnSiteRow own = have;
      if (auto why = ownLine(t, plateField, own))
        faults.push_back("OnSite: row of " + lineName(have) + ", which does not wait: " + *why);
      else
        compareRow(have, own, faults);  // a line older than the days compared
    }
    for (const auto& [record, want] : waiting)
      if (!seen.count(record)) faults.push_back("OnSite: " + lineName(want) + " waits for its second weighing, no row");
    auto after = readOnSite(folders.data);
    if (after && *after == *before) {
      report.rows = before->size();
      report.waiting = waiting.size();
      report.faults = std::move(faults);
      return report;
    }
  }
  report.notes.push_back(path + ": changed by a workstation while it was compared, " + std::to_string(kTries) +
                         " times; not compared (run check again when the site is quiet)");
  return report;
}

Result<size_t> rebuildOnSite(const SiteFolders& folders, std::string_view plateField, text::Date from) {
  if (Status s = createOnSite(folders.data); !s) return s;
  xbase::Session session;
  rdd::WorkArea& a = session.tables().area(1);
  rdd::OpenOptions exclusive;
  exclusive.exclusive = true;
  // Workstations hold it only for the moment of a write.
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    Status s = a.use(onSitePath(folders.data), kOnSiteTable, exclusive);
    if (s) break;
    if (s.code() != ErrorCode::Sharing ||
        std::chrono::steady_clock::now() - start > std::chrono::seconds(10))
      return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  LineTables t;
  if (Status s = t.open(folders); !s) return s;
  RowMap waiting = waitingLines(t, plateField, from);
  std::vector<const OnSiteRow*> rows;
  for (const auto& [record, row] : waiting) rows.push_back(&row);
  std::stable_sort(rows.begin(), rows.end(), [](const OnSiteRow* x, const OnSiteRow* y) {
    return std::tie(x->date, x->time) < std::tie(y->date, y->time);
  });
  if (Status s = a.zap(); !s) return s;
  for (const OnSiteRow* row : rows) {
    if (Status s = a.append(); !s) return s;
    writeRow(a, *row, false);
  }
  if (Status s = a.close(); !s) return s;
  return rows.size();
}

}  // namespace quiln::data
