#include "maintenance/ticket_archive.h"

#include <unistd.h>

#include <QString>
#include <vector>

#include "platform/ports/clock.h"
#include "platform/ports/ui.h"
#include "platform/text/tis620_text.h"
#include "runtime/dbf/transfer.h"
#include "runtime/os/path.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"

namespace quiln::maintenance {

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

const data::TableDef& dataDef() { return *data::findTable("Data"); }
const data::TableDef& wdataDef() { return *data::findTable("WData"); }

// The two halves of a pair: the table, the file suffix, the key a record is found by, and the
// fields a restore copies.
struct Half {
  const data::TableDef& def;
  const char* suffix;
  std::vector<const char*> keyFields;
  std::vector<const char*> copied;
};

const Half& ticketsHalf() {
  static const Half h{dataDef(), "1", {"DATE", "TIME", "TICKET"},
                      {"CARTYPE", "COMPANY", "SUBCON", "REMARK1", "REMARK2", "REMARK3", "TICKET", "DATE",
                       "TIME", "GROSS", "TARE", "INDENT", "PRINT", "STAFF"}};
  return h;
}
const Half& linesHalf() {
  static const Half h{wdataDef(), "2", {"INDENT", "RECORD"},
                      {"INDENT", "RECORD", "ITEM", "DATE", "PRODUCT", "REMARK1", "REMARK2", "GROSS", "TARE",
                       "PRINT"}};
  return h;
}

// The key bytes of the current record from the fields it is made of (DTOS for a date).
std::string keyOf(rdd::WorkArea& area, const std::vector<const char*>& fields) {
  std::string key;
  for (const char* f : fields) {
    auto v = area.get(f);
    if (!v) data::raiseTableError(v.status(), "FIELDGET");
    key += v->type == dbf::FieldType::Date ? text::dtos(v->date) : v->text;
  }
  return key;
}

using data::check;

// The table's index in its folder: opened when there, built from the catalogue key when missing.
void useIndex(Housekeeping& hk, rdd::WorkArea& area, const data::TableDef& def) {
  const std::string ix = os::locate(hk.folders.of(def.folder) + def.index + ".NTX");
  check(hk.tables.workspace.fileSystem().exists(ix) ? area.openIndex(ix) : area.createIndex(ix, def.key),
        "DBSETINDEX");
}

bool tableExists(Housekeeping& hk, const data::TableDef& def) {
  return hk.tables.workspace.fileSystem().exists(data::tablePath(hk.folders, def));
}

// Opens def exclusively in a free area (5 seconds of retries); null when it cannot be had.
rdd::WorkArea* openExclusive(Housekeeping& hk, const data::TableDef& def) {
  check(hk.tables.workspace.select(0), "DBSELECTAREA");
  if (!data::NET_USE(hk.tables, hk.folders.of(def.folder) + def.name, true, 5, def.name)) return nullptr;
  rdd::WorkArea& area = hk.tables.workspace.current();
  useIndex(hk, area, def);
  return &area;
}

bool sameStructure(const std::vector<dbf::Field>& a, const std::vector<dbf::Field>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].width != b[i].width ||
        a[i].decimals != b[i].decimals)
      return false;
  }
  return true;
}

std::optional<std::vector<dbf::Field>> fieldsOf(Housekeeping& hk, const std::string& path) {
  dbf::TableOptions o;
  o.readOnly = true;
  o.fileSystem = &hk.tables.workspace.fileSystem();
  auto t = dbf::Table::open(path, o);
  if (!t) return std::nullopt;
  std::vector<dbf::Field> fields = (*t)->fields();
  (void)(*t)->close();
  return fields;
}

// The files a backup has begun to write, removed again unless the backup completes: a pair cut
// short (a full disk, a table that will not open) would otherwise be offered for replacing by the
// next backup and read by a restore. A file the run never reached stays as it was.
class PairWritten {
 public:
  explicit PairWritten(os::FileSystem& fs) : fs_(fs) {}
  ~PairWritten() {
    // Nothing more can be done about a file that will not go; the failure is reported already.
    for (const std::string& path : paths_) (void)fs_.remove(path);
  }
  PairWritten(const PairWritten&) = delete;
  PairWritten& operator=(const PairWritten&) = delete;

  void writing(const std::string& path) { paths_.push_back(fs_.resolveNoCase(path)); }
  void keep() { paths_.clear(); }

 private:
  os::FileSystem& fs_;
  std::vector<std::string> paths_;
};

}  // namespace

std::optional<std::string> backupName(std::string_view typed) {
  const size_t first = typed.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t last = typed.find_last_not_of(' ');
  std::string name(typed.substr(first, last - first + 1));
  if (name.size() > 7) return std::nullopt;
  for (char& c : name) {
    if (c == '.' || c == '/' || c == '\\' || c == ' ' || c == ':' || static_cast<unsigned char>(c) < 0x20)
      return std::nullopt;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

bool backupTickets(Housekeeping& hk, text::Date from, text::Date to, const std::string& name) {
  const QString title = u("ส่วนการทำสำเนาข้อมูล");
  platform::Ui& ui = hk.tables.ui;
  rdd::Workspace& ws = hk.tables.workspace;
  closeAll(ws);
  if (!rangeSelects(ui, from, to, title)) return false;
  const std::string base = hk.folders.backup + name;
  if (ws.fileSystem().exists(os::locate(base + "1.DBF"))) {
    hk.sound(8);
    if (!ui.question(u("เขียนทับแฟ้ม ") + platform::fromTis620(base) + u("1 ?"), title, platform::DefaultButton::No))
      return false;
  }
  const std::string folder = os::locate(hk.folders.backup);
  if (::access(folder.c_str(), W_OK) != 0) {
    ui.warning(u("ไม่สามารถเขียนลงแฟ้มสำเนาใน ") + platform::fromTis620(hk.folders.backup) + u(" ได้ จึงไม่ได้ทำสำเนาข้อมูล"),
               title);
    return false;
  }
  PairWritten written(ws.fileSystem());
  for (const Half* half : {&ticketsHalf(), &linesHalf()}) {
    const data::TableDef& def = half->def;
    check(ws.select(0), "DBSELECTAREA");
    if (!data::OPEN(hk.tables, hk.folders.of(def.folder), def.name, def.key, false,
                    text::utf8ToTis620("ข้อมูลการชั่ง"), def.index)) {
      closeAll(ws);
      return false;
    }
    rdd::WorkArea& area = ws.current();
    const int dateField = area.fieldIndex("DATE");
    dbf::TableOptions target;
    target.fileSystem = &ws.fileSystem();
    target.today = [&hk] { return hk.tables.clock.today(); };
    const std::string path = os::locate(base + half->suffix + ".DBF");
    written.writing(path);
    Status s = area.copyTo(
        path, [&](dbf::Table& t) { return !t.deleted() && inRange(t.get(dateField).date, from, to); }, target);
    closeAll(ws);
    if (!s) {
      ui.warning(u("ไม่สามารถเขียนแฟ้ม ") + platform::fromTis620(base + half->suffix) + u(" ได้ จึงทำสำเนาข้อมูลไม่สำเร็จ\n") +
                     QString::fromStdString(s.message()),
                 title);
      return false;
    }
  }
  written.keep();
  ui.information(u("การทำสำเนาข้อมูลเรียบร้อย"), title);
  return true;
}

bool restoreTickets(Housekeeping& hk, const std::string& name) {
  platform::Ui& ui = hk.tables.ui;
  rdd::Workspace& ws = hk.tables.workspace;
  const QString notFoundTitle = u("  ส่วนการอ่านแฟ้นสำเนาข้อมูล");
  const QString inUseTitle = u("  ส่วนอ่านแฟ้มสำเนาข้อมูล");
  closeAll(ws);
  const std::string base = hk.folders.backup + name;

  // A foreign file under the pair's name is refused before either half copies anything.
  for (const Half* half : {&ticketsHalf(), &linesHalf()}) {
    const std::string path = os::locate(base + half->suffix + ".DBF");
    if (!ws.fileSystem().exists(path) || !tableExists(hk, half->def)) continue;
    auto source = fieldsOf(hk, path);
    auto table = fieldsOf(hk, data::tablePath(hk.folders, half->def));
    if (!source || (table && !sameStructure(*source, *table))) {
      ui.warning(u("แฟ้ม ") + platform::fromTis620(base + half->suffix) + u(" ไม่ใช่แฟ้มสำเนาข้อมูลการชั่ง จึงไม่ได้อ่านข้อมูล"),
                 notFoundTitle);
      return false;
    }
  }

  bool linesDone = false;
  bool ticketsDone = false;
  for (const Half* half : {&ticketsHalf(), &linesHalf()}) {
    closeAll(ws);
    const std::string source = base + half->suffix;
    const std::string path = os::locate(source + ".DBF");
    if (!ws.fileSystem().exists(path)) {
      ui.information(u("ไม่พบแฟ้ม ") + platform::fromTis620(source), notFoundTitle);
      continue;
    }
    if (!tableExists(hk, half->def)) {
      ui.information(u("ไม่พบแฟ้ม ") + platform::fromTis620(half->def.name), notFoundTitle);
      continue;
    }
    rdd::WorkArea* target = openExclusive(hk, half->def);
    if (!target) {
      ui.information(u("แฟ้มข้อมูลการชั่งกำลังถูกใช้งาน"), inUseTitle);
      continue;
    }
    check(ws.select(0), "DBSELECTAREA");
    if (!data::NET_USE(hk.tables, path, true, 5, "source")) {
      ui.information(u("ไม่พบแฟ้ม ") + platform::fromTis620(source), notFoundTitle);
      continue;
    }
    rdd::WorkArea& src = ws.current();
    check(src.goTop(), "DBGOTOP");
    while (!src.eof()) {
      if (!src.deleted()) {
        auto found = target->seek(keyOf(src, half->keyFields));
        check(found.status(), "DBSEEK");
        if (!*found) {
          check(ws.select(target->number()), "DBSELECTAREA");
          data::ADD_REC(hk.tables, 0);
          data::REC_LOCK(hk.tables, 0);
          for (const char* f : half->copied) {
            auto v = src.get(f);
            check(v.status(), "FIELDGET");
            check(target->put(f, *v), "FIELDPUT");
          }
          data::releaseAllLocks(ws);
        }
      }
      check(src.skip(1), "DBSKIP");
    }
    (half == &linesHalf() ? linesDone : ticketsDone) = true;
  }
  closeAll(ws);
  // Restored lines may wait for their second weighing.
  const bool listed = !(linesDone || ticketsDone) || relistOnSite(hk, u("  ส่วนการอ่านแฟ้มสำเนาข้อมูล"));
  if (linesDone) ui.information(u("การอ่านข้อมูลเสร็จเรียบร้อย"), u("  ส่วนการอ่านแฟ้มสำเนาข้อมูล"));
  return linesDone && ticketsDone && listed;
}

bool purgeTickets(Housekeeping& hk, text::Date from, text::Date to) {
  platform::Ui& ui = hk.tables.ui;
  rdd::Workspace& ws = hk.tables.workspace;
  const QString title = u("ส่วนการลบข้อมูล");
  closeAll(ws);
  if (!rangeSelects(ui, from, to, title)) return false;

  // Both tables first: lines must never outlive their tickets because WData was busy.
  std::vector<rdd::WorkArea*> areas;
  for (const data::TableDef* def : {&dataDef(), &wdataDef()}) {
    const QString file = platform::fromTis620(def->name).toUpper();
    if (!tableExists(hk, *def)) {
      closeAll(ws);
      ui.warning(u("ไม่พบแฟ้ม ") + file + u(" จึงไม่ได้ลบข้อมูล"), title);
      return false;
    }
    rdd::WorkArea* area = openExclusive(hk, *def);
    if (!area) {
      closeAll(ws);
      ui.warning(u("แฟ้ม ") + file + u(" ถูกใช้งานอยู่ จึงไม่ได้ลบข้อมูล"), title);
      return false;
    }
    areas.push_back(area);
  }
  for (rdd::WorkArea* area : areas) {
    const int dateField = area->fieldIndex("DATE");
    // The range is left out by the pack's copy rather than marked deleted first: a purge that does
    // not finish (a full disk, a kill) leaves the table as it was.
    const auto inPurge = [&](dbf::Table& t) { return inRange(t.get(dateField).date, from, to); };
    if (Status s = area->pack(inPurge); !s) {
      closeAll(ws);
      ui.warning(u("การลบข้อมูลไม่สำเร็จ: ") + QString::fromStdString(s.message()), title);
      return false;
    }
  }
  closeAll(ws);
  // A purged waiting line must not stay listed as a truck on site.
  const bool listed = relistOnSite(hk, title);
  ui.information(u("การลบข้อมูลการชั่งเรียบร้อย"), title);
  return listed;
}

}  // namespace quiln::maintenance
