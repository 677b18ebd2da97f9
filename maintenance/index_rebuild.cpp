#include "maintenance/index_rebuild.h"

#include <QString>

#include "platform/ports/sound.h"
#include "platform/ports/ui.h"
#include "platform/text/tis620_text.h"
#include "runtime/os/path.h"
#include "runtime/rdd/workarea.h"

namespace quiln::maintenance {

const std::vector<RebuildTable>& rebuildTables() {
  using F = data::Folder;
  static const std::vector<RebuildTable> t = {
      {"COMPANY", F::Table, "COMPANY", "CODE", 1},
      {"PRODUCT", F::Table, "PRODUCT", "CODE", 2},
      {"CARTYPE", F::Table, "CARTYPE", "CODE", 3},
      {"SUBCON", F::Table, "SUBCON", "CODE", 4},
      {"USERLIST", F::Table, "USERLIST", "CODE", 5},
      {"DATA", F::Data, "DATA", "DTOS(DATE)+TIME+TICKET", 6},
      {"WDATA", F::Data, "WDATA", "INDENT+RECORD", 6},
      {"AUDIT", F::Data, "AUDIT", "DTOS(DATE)+TIME", 7},
      {"REPLIST", F::Table, "REPLIST", "CODE", 1},
  };
  return t;
}

std::vector<QString> rebuildBoxCaptions(const std::string& ctableTis620) {
  return {QString::fromUtf8("ตารางรหัส&บริษัท"), QString::fromUtf8("ตารางรหัส&สินค้า"),
          QString::fromUtf8("ตารางรหัส&ประเภท"),
          QString::fromUtf8("ตารางรหัส&") + platform::fromTis620(ctableTis620),
          QString::fromUtf8("ตารางรหัส&ผู้ใช้"), QString::fromUtf8("แฟ้มข้อมูลการ&ชั่ง"),
          QString::fromUtf8("แฟ้มข้อมูลการ&บันทึก")};
}

bool IndexRebuild::FINDEX(bool selected, const std::string& folder, const std::string& file,
                          const std::string& index, const std::string& key) {
  if (!selected) return false;
  rdd::Workspace& ws = hk.tables.workspace;
  platform::Ui& ui = hk.tables.ui;
  const QString title = QString::fromUtf8("ส่วนบำรุงรักษาแฟ้มข้อมูล");
  closeAll(ws);
  if (status) status(QString::fromUtf8("แฟ้ม ") + platform::fromTis620(file));
  bool done = false;
  if (!ws.fileSystem().exists(os::locate(folder + file + ".DBF"))) {
    ui.warning(QString::fromUtf8("ไม่พบแฟ้ม") + platform::fromTis620(file), title);
  } else {
    data::check(ws.select(0), "DBSELECTAREA");
    if (!data::NET_USE(hk.tables, folder + file, true, 5, file)) {
      ui.warning(platform::fromTis620(file) + QString::fromUtf8("ถูกใช้งานอยู่"), title);
    } else {
      rdd::WorkArea& area = ws.current();
      data::check(area.pack(), "__DBPACK");
      const std::string ix = os::locate(folder + index + ".NTX");
      if (ws.fileSystem().exists(ix)) {
        data::check(ws.fileSystem().remove(ix), "FERASE");
      }
      data::check(area.createIndex(ix, key), "DBCREATEINDEX");
      data::releaseAllLocks(ws);
      closeAll(ws);
      done = true;
    }
  }
  sound.tone(800, 1);
  return done;
}

int IndexRebuild::FGINDEX2(const std::array<bool, 7>& boxes) {
  int done = 0;
  for (const RebuildTable& t : rebuildTables()) {
    const bool selected = boxes[static_cast<size_t>(t.box - 1)];
    if (FINDEX(selected, hk.folders.of(t.folder), t.file, t.index, t.key)) ++done;
  }
  closeAll(hk.tables.workspace);
  if (boxes[5]) relistOnSite(hk, QString::fromUtf8("ส่วนบำรุงรักษาแฟ้มข้อมูล"));  // the weighing tables packed
  return done;
}

}  // namespace quiln::maintenance
