#include "audit/screen/audit_report.h"

#include "data/access.h"
#include "platform/ports/clock.h"
#include "platform/ports/print_device.h"
#include "platform/text/tis620_text.h"
#include "reports/columnar_report.h"
#include "reports/house_style.h"
#include "runtime/rdd/workarea.h"

namespace quiln::audit {

namespace {

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

using data::check;

// The records of the range, read in the area's order; the others are passed over.
class RangeRows final : public reports::RowSource {
 public:
  RangeRows(rdd::WorkArea& area, text::Date from, text::Date to)
      : area_(area), date_(area.fieldIndex("DATE")), from_(from), to_(to) {
    check(area_.goTop(), "DBGOTOP");
    skipOutside();
  }
  bool atEnd() override { return area_.eof(); }
  void next() override {
    check(area_.skip(1), "DBSKIP");
    skipOutside();
  }

 private:
  void skipOutside() {
    while (!area_.eof()) {
      const text::Date d = area_.get(date_).date;
      if (d >= from_ && d <= to_) return;
      check(area_.skip(1), "DBSKIP");
    }
  }
  rdd::WorkArea& area_;
  int date_;
  text::Date from_, to_;
};

}  // namespace

bool AUDITREP(rdd::WorkArea& area, const core::Settings& settings, platform::Clock& clock,
              platform::PrintDevice& device, text::Date from, text::Date to) {
  reports::ColumnarOptions opt = reports::houseStyle(settings);
  opt.titles = {qs("รายงานบันทึกการแก้ไขข้อมูล ช่วงวันที่ ") + platform::fromTis620(text::dtoc(from)) + qs(" ถึง ") +
                platform::fromTis620(text::dtoc(to))};
  opt.headerLines = {qs("วันที่ ") + platform::fromTis620(text::dtoc(clock.today())) + qs(" , ") +
                     platform::fromTis620(clock.timeText())};

  std::vector<reports::ColumnarColumn> columns;
  auto column = [&](const char* title, const char* field, int width) {
    reports::ColumnarColumn c;
    c.title = qs(title);
    c.widthChars = width;
    const int i = area.fieldIndex(field);
    if (std::string(field) == "DATE")
      c.data = [&area, i] { return expr::Value::date(area.get(i).date); };
    else
      c.data = [&area, i] { return expr::Value::str(area.get(i).text); };
    columns.push_back(std::move(c));
  };
  column("วันที่", "DATE", 12);
  column("เวลา", "TIME", 8);
  column("ลำดับเข้า", "TICKET", 10);
  column("พนักงาน", "STAFF", 8);
  column("รายการ", "DESCRIP", 15);
  column("ข้อมูลเดิม", "OLDDATA", 15);
  column("ข้อมูลใหม่", "NEWDATA", 15);

  std::unique_ptr<platform::Canvas> canvas = device.startJob(QString(), qs("Audit trail"), true);
  bool printed = false;
  if (canvas) {
    reports::ColumnarReport report(opt, std::move(columns), std::nullopt);
    RangeRows rows(area, from, to);
    report.run(*canvas, rows);
    printed = canvas->end();
  }
  check(area.goTop(), "DBGOTOP");
  return printed;
}

}  // namespace quiln::audit
