#include "audit/screen/audit_screen.h"

#include <QString>
#include <cstdio>

#include "platform/ports/clock.h"
#include "platform/ports/ui.h"
#include "runtime/dbf/transfer.h"
#include "runtime/os/path.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"

namespace quiln::audit {

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

using data::check;

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// DATE as dd/mm/yyyy, then the texts, joined without separators.
std::string joined(rdd::WorkArea& a) {
  std::string s = text::dtoc(a.get(a.fieldIndex("DATE")).date);
  for (const char* f : {"TIME", "TICKET", "STAFF", "DESCRIP", "OLDDATA", "NEWDATA"}) {
    const int i = a.fieldIndex(f);
    if (i >= 0) s += a.get(i).text;
  }
  return s;
}

const char* const kDisplayName = "บันทึกการแก้ไข";

}  // namespace

bool openAudit(data::TableContext& tables, const std::string& dataFolder, bool exclusive) {
  return data::OPEN(tables, dataFolder, "Audit", "dtos(date)+time", exclusive, text::utf8ToTis620(kDisplayName),
                    "Audit");
}

Result<uint32_t> exportAudit(rdd::WorkArea& area, const std::string& path, text::Date from, text::Date to) {
  const uint32_t kept = area.recno();
  const int dateField = area.fieldIndex("DATE");
  auto written = area.writeDelimited(path, [&](dbf::Table& t) {
    const text::Date d = t.get(dateField).date;
    return d >= from && d <= to;
  });
  if (Status s = area.goTo(kept); !s) return s;
  return written;
}

AuditScreen::AuditScreen(data::TableContext& tables, std::string dataFolder, std::string backupFolder)
    : tables_(tables), dataFolder_(std::move(dataFolder)), backupFolder_(std::move(backupFolder)) {}

bool AuditScreen::open() {
  if (!openAudit(tables_, dataFolder_)) {
    close();
    return false;
  }
  top();
  return true;
}

void AuditScreen::close() { check(tables_.workspace.closeAll(), "DBCLOSEALL"); }

bool AuditScreen::isOpen() const { return tables_.workspace.find("Audit") != nullptr; }

rdd::WorkArea& AuditScreen::area() { return *tables_.workspace.find("Audit"); }

bool AuditScreen::browsingButtons(const std::string& trustee) { return trustee.size() >= 3 && trustee[2] == '\x02'; }

text::Date AuditScreen::today() { return tables_.clock.today(); }

void AuditScreen::top() { check(area().goTop(), "DBGOTOP"); }
void AuditScreen::bottom() { check(area().goBottom(), "DBGOBOTTOM"); }

bool AuditScreen::find(const std::string& searchText) {
  const size_t first = searchText.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const std::string wanted = upper(searchText.substr(first, searchText.find_last_not_of(' ') - first + 1));
  rdd::WorkArea& a = area();
  const uint32_t started = a.recno();
  const bool startedAtEnd = a.eof();
  for (check(a.skip(1), "DBSKIP"); !a.eof(); check(a.skip(1), "DBSKIP")) {
    if (upper(joined(a)).find(wanted) != std::string::npos) return true;
  }
  tables_.ui.information(u("ไม่พบข้อมูลตามที่ระบุ !"), u("  ส่วนการค้นหาข้อมูลการแก้ไข"));
  if (startedAtEnd) {
    check(a.goBottom(), "DBGOBOTTOM");
    check(a.skip(1), "DBSKIP");
  } else {
    check(a.goTo(started), "DBGOTO");
  }
  return false;
}

bool AuditScreen::save(text::Date from, text::Date to) {
  rdd::WorkArea& a = area();
  const uint32_t kept = a.recno();
  const text::Ymd today = text::toYmd(tables_.clock.today());
  char pattern[16];
  std::snprintf(pattern, sizeof pattern, "%02d%02d%04d.TXT", today.day, today.month, today.year);
  auto chosen = tables_.ui.openFile(u("บันทึกเป็นแฟ้มข้อมูล ?"), QString::fromStdString(os::locate(backupFolder_)),
                                    u("Audit trail (") + QString::fromLatin1(pattern) + u(")"));
  if (!chosen || chosen->isEmpty()) return false;
  const std::string path = os::locate(chosen->toStdString());
  if (tables_.workspace.fileSystem().exists(path) &&
      !tables_.ui.question(u("บันทึกทับแฟ้ม ") + *chosen + u(" เดิม ?"), u("  ส่วนการบันทึกการแก้ไข"),
                           platform::DefaultButton::No)) {
    check(a.goTo(kept), "DBGOTO");
    return false;
  }
  auto written = exportAudit(a, path, from, to);
  if (!written) {
    tables_.ui.warning(u("ไม่สามารถเขียนแฟ้ม ") + *chosen + u(" ได้ จึงไม่ได้ทำสำเนาบันทึกการแก้ไข\n") +
                           QString::fromStdString(written.status().message()),
                       u("  ส่วนทำสำเนาบันทึกการแก้ไข"));
    check(a.goTo(kept), "DBGOTO");
    return false;
  }
  tables_.ui.information(u("ทำสำเนาบันทึกการแก้ไขแล้ว !"), u("  ส่วนทำสำเนาบันทึกการแก้ไข"));
  return true;
}

bool AuditScreen::purge(text::Date from, text::Date to) {
  if (!tables_.ui.question(u("คุณยืนยันการสั่งลบข้อมูลการแก้ไข ?"), u("  คำเตือน !"), platform::DefaultButton::No))
    return false;
  close();
  bool purged = false;
  if (openAudit(tables_, dataFolder_, true)) {
    rdd::WorkArea& a = area();
    const int dateField = a.fieldIndex("DATE");
    check(a.setOrder(0), "DBSETORDER");
    for (check(a.goTop(), "DBGOTOP"); !a.eof(); check(a.skip(1), "DBSKIP")) {
      const text::Date d = a.get(dateField).date;
      if (d >= from && d <= to) check(a.setDeleted(true), "DBDELETE");
    }
    check(a.setOrder(1), "DBSETORDER");
    if (Status s = a.pack(); !s) {
      tables_.ui.warning(u("การลบบันทึกการแก้ไขไม่สำเร็จ: ") + QString::fromStdString(s.message()),
                         u("  ส่วนลบบันทึกการแก้ไข"));
    } else {
      purged = true;
      tables_.ui.information(u("ทำการลบบันทึกข้อมูลการแก้ไขแล้ว !"), u("  ส่วนลบบันทึกการแก้ไข"));
    }
  }
  close();
  // Back to browsing; when Audit cannot be had again the screen closes (isOpen() says so).
  open();
  return purged;
}

}  // namespace quiln::audit
