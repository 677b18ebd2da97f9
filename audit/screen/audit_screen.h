#pragma once
// AUDITLIST's logic: the Audit table open shared for browsing, the search (AUDITFIND), the export of
// a date range to delimited text (AUDITSAVE) and the purge of a date range (AUDITDEL). The date-range
// dialog and the grid are the view's; boxes go through the Ui port.
#include <string>

#include "data/access.h"
#include "runtime/base/status.h"
#include "runtime/text/date.h"

namespace quiln::rdd {
class WorkArea;
}
namespace quiln::platform {
class Ui;
}

namespace quiln::audit {

// Writes the audit records whose DATE lies in the range, in date and time order, to path as
// delimited text (CR LF lines, quoted texts cut on the right, dates as YYYYMMDD, byte 26 at the
// end; no records: an empty file). area is Audit open with its index; its record is kept.
Result<uint32_t> exportAudit(rdd::WorkArea& area, const std::string& path, text::Date from, text::Date to);

// Opens Audit shared from dataFolder for a run without the screen (quiln-admin); false with OPEN's box.
bool openAudit(data::TableContext& tables, const std::string& dataFolder, bool exclusive = false);

class AuditScreen {
 public:
  // Folder prefixes as the settings give them at the moment of opening.
  AuditScreen(data::TableContext& tables, std::string dataFolder, std::string backupFolder);

  // Opens Audit and goes to the first record; false (every table closed) when it cannot.
  bool open();
  void close();
  bool isOpen() const;
  rdd::WorkArea& area();

  // Right 3: the buttons top, bottom and print.
  static bool browsingButtons(const std::string& trustee);

  platform::Ui& tablesUi() { return tables_.ui; }
  text::Date today();

  void top();
  void bottom();

  // AUDITFIND: the next record after the current one whose joined fields hold searchText (TIS-620),
  // without regard to case and to blanks around it. False (with the box, back on the record where it
  // started) at the end; false without a box for a blank text.
  bool find(const std::string& searchText);

  // AUDITSAVE after its date-range dialog: the file dialog in the backup folder, the overwrite
  // question, the file, and the success box. True when the file was written.
  bool save(text::Date from, text::Date to);

  // AUDITDEL after its date-range dialog: the question, the exclusive open, mark and pack, the box,
  // and Audit open shared again on its first record. isOpen() is false afterwards when it could not
  // be had again (another workstation took it in between): the screen then closes.
  bool purge(text::Date from, text::Date to);

 private:
  data::TableContext& tables_;
  std::string dataFolder_;
  std::string backupFolder_;
};

}  // namespace quiln::audit
