/*
 * Fills a new site's tables from one seeded random generator. Code tables, vehicles and report
 * files go first; tickets are then built wholly in memory, so that the passes writing headers,
 * lines and audit records walk the same vector, and the ticket counter is written last. Each table
 * is filled through a Filler, which chains an add() with field calls for each new record and
 * reports its first failure from close(). The result for a seed depends on the order of the draws,
 * so adding or moving a pick() or chance() call changes the values drawn after it.
 */
#include "tools/admin/demo/demo_data.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "data/vehicles.h"
#include "data/zero.h"
#include "runtime/dbf/field.h"
#include "runtime/os/path.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"
#include "runtime/xbase/session.h"
#include "tools/admin/demo/demo_reports.h"

namespace quiln::admin {

using data::allRights;
using data::findTable;
using data::indexPath;
using data::kTicketWidth;
using data::linkKeyAt;
using data::trusteeWith;
using data::SiteFolders;
using data::tablePath;
using data::TableDef;
using data::ZERO;

namespace {

// Counts today as one of the days: the first day is today - 27 and the last is today - 0.
constexpr int kDays = 28;

// Literals in this source are UTF-8 while the tables hold TIS-620, so Thai text must pass through
// here before it goes into a field. Plain ASCII codes can go in directly.
std::string tis(const char* utf8) { return text::utf8ToTis620(utf8); }

// One table of the site opened exclusively with its index, for filling.
class Filler {
 public:
  // The name must be one that findTable knows, since its result is dereferenced at once.
  Filler(const SiteFolders& folders, const char* table) : Filler(folders, *findTable(table)) {}
  // A table whose index may not be made yet (the site's own): built here.
  Filler(const SiteFolders& folders, const TableDef& def) : def_(def) {
    rdd::OpenOptions x;
    x.exclusive = true;
    status_ = area_.use(tablePath(folders, def_), {}, x);
    // Ends here both when the open failed, keeping that error, and when the table has no index to
    // attach.
    if (!status_ || !def_.hasIndex()) return;
    const std::string index = indexPath(folders, def_);
    status_ = std::filesystem::exists(index) ? area_.openIndex(index) : area_.createIndex(index, def_.key);
  }
  // The first failure since opening, or success.
  Status status() const { return status_; }

  // A new record; fields set by the calls that follow.
  Filler& add() {
    // Each step runs only while status_ is good. After a failure the rest of the chain does
    // nothing and the first error is kept, so callers need to check only close().
    if (status_) status_ = area_.append();
    return *this;
  }
  Filler& text(const char* field, const std::string& value) {
    if (status_) status_ = area_.put(field, dbf::Value::character(value));
    return *this;
  }
  Filler& number(const char* field, double value) {
    if (status_) status_ = area_.put(field, dbf::Value::numeric(value));
    return *this;
  }
  Filler& date(const char* field, text::Date value) {
    if (status_) status_ = area_.put(field, dbf::Value::ofDate(value));
    return *this;
  }
  Filler& deleted(bool mark) {
    // Passing false leaves the record as it is; it does not remove an existing mark.
    if (status_ && mark) status_ = area_.setDeleted(true);
    return *this;
  }
  rdd::WorkArea& area() { return area_; }
  // Closes the area even after an earlier failure, but then returns the earlier error, which is
  // the cause, rather than the result of closing.
  Status close() {
    Status s = area_.close();
    return status_ ? s : status_;
  }

 private:
  const TableDef& def_;
  xbase::Session session_;  // keys by the expression engine, as the program computes them
  // Must stay declared after session_: members are initialised in declaration order, and this
  // reference is taken from the session's tables.
  rdd::WorkArea& area_ = session_.tables().area(1);
  Status status_;
};

// Takes seconds since midnight: 27045 gives 7 hours, 450 % 60 = 30 minutes and 45 seconds,
// "07:30:45".
std::string timeText(int seconds) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

// Weights as the weight fields show them (N 10,3), for audit texts; one too wide for the field
// shows as stars, as a numeric field shows an overflow.
std::string weightText(double w) {
  auto text = dbf::formatNumber(w, 10, 3);
  return text ? *text : std::string(10, '*');
}

// One weighing of a ticket. The net weight is not stored; it is gross less tare.
struct Line {
  std::string record, product, remark;
  double gross, tare;
  int print;
  bool deleted;
};

// A ticket held in memory until the tables are written. Its indent goes into the INDENT field of
// both the header and the lines, and is what ties them together.
struct Ticket {
  text::Date date;
  int seconds;  // time of day
  std::string indent, number, cartype, company, subcon, remark1, remark2, remark3, staff;
  int print;
  bool deleted;
  std::vector<Line> lines;
};

}  // namespace

std::vector<data::NewUser> demoUsers() {
  return {
      {"ADMIN", tis("ผู้ดูแลระบบ"), allRights(), {}},
      {"SUPER", tis("หัวหน้าเครื่องชั่ง"), trusteeWith({1, 2, 3, 7, 8}), {}},
      {"CLERK", tis("พนักงานชั่ง"), trusteeWith({1, 2}), {}},
      {"REPORT", tis("ฝ่ายบัญชี"), trusteeWith({2}), {}},
  };
}

// Stops at the first table that fails and leaves those already filled as they are. Records are
// appended, so a second run over the same folders would add the code tables' rows again.
Result<DemoSummary> writeDemoData(const SiteFolders& folders, text::Date today, uint32_t seed,
                                  const std::vector<std::string>& staff) {
  std::mt19937 rng(seed);
  // Both bounds are included, so an index into an array of six is pick(0, 5). These ranges are
  // written out by hand and must follow any change to the arrays below.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // chance(20) is true for draws 1 to 20 of 100, that is one time in five.
  auto chance = [&](int percent) { return pick(1, 100) <= percent; };

  struct Code {
    const char* code;
    const char* name;
  };
  const Code companies[] = {{"C001", "บริษัท ศิลาทอง จำกัด"},       {"C002", "ห้างหุ้นส่วนจำกัด ทรายงาม"},
                            {"C003", "บริษัท ไทยก่อสร้าง จำกัด"},     {"C004", "สหกรณ์การเกษตรบ้านนา จำกัด"},
                            {"C005", "บริษัท เหล็กสยาม จำกัด"},       {"C006", "ร้านรุ่งเรืองวัสดุ"}};
  const Code products[] = {{"SAND", "ทรายหยาบ"},       {"ROCK34", "หินเบอร์ 3/4"}, {"SOIL", "ดินถม"},
                           {"CEMENT", "ปูนซีเมนต์ผง"}, {"STEEL12", "เหล็กเส้น 12 มม."}, {"PADDY", "ข้าวเปลือก"}};
  const Code types[] = {{"IN", "ชั่งเข้า"}, {"OUT", "ชั่งออก"}, {"TRF", "โอนย้ายภายใน"}};
  const Code subcons[] = {{"S01", "ขนส่งสมชาย"}, {"S02", "รถร่วมบริการเจริญ"}, {"S03", "ขนส่งศรีสุข"}, {"S04", "ไม่ระบุ"}};
  const char* provinces[] = {"กทม.", "ปทุมธานี", "สระบุรี", "อยุธยา"};
  const char* drivers[] = {"นายสมศักดิ์", "นายประยูร", "นายวิชัย", "นางสาวมาลี", "นายบุญมี"};

  {
    Filler f(folders, "Company");
    for (const Code& c : companies)
      f.add().text("CODE", c.code).text("NAME", tis(c.name)).text("ADDR1", tis("99/9 หมู่ 4 ถนนพหลโยธิน"))
          .text("ADDR2", tis("ตำบลคลองหนึ่ง อำเภอคลองหลวง ปทุมธานี 12120")).text("PLACE1", tis("โกดังสินค้า 1"))
          .text("REMARKS", tis("ลูกค้าประจำ"));
    if (Status s = f.close(); !s) return s;
  }
  {
    Filler f(folders, "Product");
    for (const Code& c : products) f.add().text("CODE", c.code).text("NAME", tis(c.name));
    if (Status s = f.close(); !s) return s;
  }
  {
    Filler f(folders, "Cartype");
    for (const Code& c : types) f.add().text("CODE", c.code).text("NAME", tis(c.name)).number("QIN", 1);
    if (Status s = f.close(); !s) return s;
  }
  {
    Filler f(folders, "Subcon");
    for (const Code& c : subcons)
      f.add().text("CODE", c.code).text("NAME", tis(c.name)).text("DESCRIP", tis("รถบรรทุกสิบล้อ"));
    if (Status s = f.close(); !s) return s;
  }

  // Trucks whose empty weight is stored, which [Condition] Tare takes so they are weighed once.
  {
    // The table has to exist before the Filler opens it; the Filler then builds the index if there
    // is none.
    if (Status s = data::createVehicles(folders.data); !s) return s;
    struct Vehicle {
      const char* plate;
      const char* carrier;
      double tare;
      int daysAgo;
    };
    const Vehicle vehicles[] = {{"70-1111 กทม.", "ขนส่งสมชาย", 9120, 3},
                                {"71-2222 ปทุมธานี", "รถร่วมบริการเจริญ", 11480, 10},
                                {"EF-9012", "ขนส่งศรีสุข", 6350, 1}};
    Filler f(folders, data::vehicleTable());
    for (const Vehicle& v : vehicles)
      f.add().text("CODE", tis(v.plate)).text("NAME", tis(v.carrier)).number("TARE", v.tare).date("DATE", today - v.daysAgo);
    if (Status s = f.close(); !s) return s;
  }

  // The site's reports: their files in the table folder and their RepList records.
  {
    Filler f(folders, "RepList");
    for (const DemoReport& r : demoReports()) {
      std::ofstream file(os::locate(folders.table + r.code + ".txt"), std::ios::binary);
      for (const char* line : r.lines) file << tis(line) << "\r\n";
      // Flushing here brings a buffered write error to light before the report gets its record;
      // the stream's destructor would drop it silently.
      if (!file.flush()) return Status(ErrorCode::Io, std::string("cannot write ") + r.code + ".txt");
      f.add().text("CODE", r.code).text("NAME", tis(r.name));
    }
    if (Status s = f.close(); !s) return s;
  }

  // Tickets in time order, numbered in that order.
  std::vector<Ticket> tickets;
  // Raised before use, so the first ticket is number 1 and after the loops this holds the last
  // number given out, which the counter at the end relies on.
  int number = 0;
  for (int back = kDays - 1; back >= 0; --back) {
    const text::Date day = today - back;
    const int count = pick(8, 14);
    int seconds = 7 * 3600 + pick(0, 1800);
    // A day ends at its drawn count or at 18:00, whichever comes first. Eight tickets always fit:
    // starting at 07:30 with hourly gaps, the eighth is at 14:30. The whole run therefore makes
    // 224 to 392 tickets.
    for (int i = 0; i < count && seconds < 18 * 3600; ++i) {
      Ticket t;
      t.date = day;
      t.seconds = seconds;
      t.indent = linkKeyAt(day, seconds, pick(0, 99));
      t.number = ZERO(++number, kTicketWidth);
      t.cartype = types[pick(0, 2)].code;
      t.company = companies[pick(0, 5)].code;
      t.subcon = subcons[pick(0, 3)].code;
      t.remark1 = tis((std::to_string(pick(60, 89)) + "-" + std::to_string(pick(1000, 9999)) + " " + provinces[pick(0, 3)]).c_str());
      t.remark2 = tis(drivers[pick(0, 4)]);
      t.remark3 = chance(20) ? tis("ส่งด่วน") : std::string();
      // The check for an empty list avoids a draw from 0 to -1 and an index into nothing; such
      // tickets get a blank user.
      t.staff = staff.empty() ? std::string() : staff[static_cast<size_t>(pick(0, static_cast<int>(staff.size()) - 1))];
      t.print = pick(0, 2);
      t.deleted = chance(3);
      const int lines = pick(1, 3);
      for (int k = 0; k < lines; ++k) {
        Line l;
        // Lines fall 20, 60 and 100 seconds after the ticket. The next ticket is at least 600
        // seconds later, so the times behind the keys of different tickets do not overlap.
        l.record = linkKeyAt(day, seconds + 20 + 40 * k, pick(0, 99));
        l.product = products[pick(0, 5)].code;
        l.remark = chance(30) ? tis(("กองที่ " + std::to_string(pick(1, 9))).c_str()) : std::string();
        // Tare runs from 8,000 to 15,000 in steps of 10 and the load adds 5,000 to 30,000, so
        // gross is always above tare and at most 45,000.
        l.tare = pick(800, 1500) * 10.0;
        l.gross = l.tare + pick(500, 3000) * 10.0;
        // A line is never printed more often than its ticket: a ticket at 1 with a draw of 2 gives
        // 1.
        l.print = std::min(t.print, pick(0, 2));
        // A deleted ticket takes all its lines with it. Otherwise only tickets with several lines
        // can lose one, so a live ticket with a single line keeps it.
        l.deleted = t.deleted || (lines > 1 && chance(5));
        t.lines.push_back(l);
      }
      tickets.push_back(std::move(t));
      seconds += pick(600, 3600);
    }
  }

  DemoSummary summary;
  {
    // Both tables are open together because one pass fills them: a ticket's lines are written
    // first, adding up the totals its header then stores.
    Filler head(folders, "Data");
    Filler detail(folders, "WData");
    for (const Ticket& t : tickets) {
      double gross = 0, tare = 0;
      int item = 0;
      for (const Line& l : t.lines) {
        detail.add().text("INDENT", t.indent).text("RECORD", l.record).text("ITEM", ZERO(++item, 4)).date("DATE", t.date)
            .text("PRODUCT", l.product).text("REMARK1", l.remark).number("GROSS", l.gross).number("TARE", l.tare)
            .number("PRINT", l.print).deleted(l.deleted);
        // A deleted line keeps its item number and counts in the summary, but not in the header's
        // weights. With lines of 20,000 and 25,000 gross and the second deleted, the header gets
        // 20,000. A deleted ticket has totals of zero.
        if (!l.deleted) {
          gross += l.gross;
          tare += l.tare;
        }
        ++summary.lines;
      }
      head.add().text("TICKET", t.number).date("DATE", t.date).text("TIME", timeText(t.seconds)).text("CARTYPE", t.cartype)
          .text("COMPANY", t.company).text("SUBCON", t.subcon).text("REMARK1", t.remark1).text("REMARK2", t.remark2)
          .text("REMARK3", t.remark3).number("GROSS", gross).number("TARE", tare).text("INDENT", t.indent)
          .number("PRINT", t.print).text("STAFF", t.staff).deleted(t.deleted);
      ++summary.tickets;
    }
    if (Status s = detail.close(); !s) return s;
    if (Status s = head.close(); !s) return s;
  }

  // Audit: reprints, deletions ordered and a re-weighed line, as the screens record them.
  {
    Filler audit(folders, "Audit");
    int reprints = 0, deletions = 0, edits = 0;
    for (const Ticket& t : tickets) {
      // Half an hour after the ticket, held to 23:59:59 so that the time still belongs to the
      // ticket's date.
      const int later = std::min(t.seconds + 1800, 86399);
      auto add = [&](const std::string& descrip, const std::string& oldData, const std::string& newData) {
        audit.add().date("DATE", t.date).text("TIME", timeText(later)).text("TICKET", t.number).text("STAFF", t.staff)
            .text("DESCRIP", descrip).text("OLDDATA", oldData).text("NEWDATA", newData);
        ++summary.auditRecords;
      };
      // A ticket gets at most one audit record, and the limits of 4, 3 and 3 keep the table to
      // ten. Once a limit is reached, tickets of that kind fall through to the later conditions.
      if (t.print == 2 && reprints < 4) {
        add(tis("การพิมพ์เอกสารซ้ำ"), tis("พิมพ์เอกสาร"), tis("พิมพ์ครั้งที่ ") + " 2");
        ++reprints;
      } else if (t.deleted && deletions < 3) {
        add(tis("สั่งลบข้อมูล"), t.number, std::string(20, ' '));
        ++deletions;
      } else if (!t.deleted && !t.lines[0].deleted && edits < 3 && chance(10)) {
        // The new value is the gross weight stored in the line, so the audit agrees with the
        // table: a line of 24,500 shows 24520.000 before and 24500.000 after.
        add(tis("น้ำหนักรวม"), weightText(t.lines[0].gross + 20), weightText(t.lines[0].gross));
        ++edits;
      }
    }
    if (Status s = audit.close(); !s) return s;
  }

  {
    Filler consec(folders, "consec");
    // The counter is an existing record that is overwritten, so there is no add(). The move is
    // checked here because it goes round the Filler and its status.
    if (Status s = consec.area().goTo(1); !s) return s;
    // The next free number: after 300 tickets this is 301.
    consec.text("CODE", std::to_string(number + 1));
    if (Status s = consec.close(); !s) return s;
  }
  return summary;
}

}  // namespace quiln::admin
