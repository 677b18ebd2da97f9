#pragma once
// The catalogue of the site's tables: file, folder, the aliases screens open it under, index file,
// key expression and fields. Widths that the tables leave free are chosen here once, so that the
// site tool and the work tables agree.
#include <string>
#include <string_view>
#include <vector>

#include "runtime/dbf/field.h"
#include "runtime/text/date.h"

namespace quiln::platform {
class Clock;
}
namespace quiln::rdd {
class WorkArea;
}

namespace quiln::data {

enum class Folder { Table, Data, Backup, Work };

// The four folder prefixes (CDRV1..CDRV4), each ending with its separator; file names are appended.
struct SiteFolders {
  std::string table;   // [Path] Table, CDRV1
  std::string data;    // [Path] Exe, CDRV2
  std::string backup;  // [Path] BackUp, CDRV3
  std::string work;    // [Path] Work, CDRV4
  const std::string& of(Folder f) const;
};

struct TableDef {
  std::string name;                  // file name without extension, as the system names it
  Folder folder;
  std::vector<std::string> aliases;  // every name screens open it under
  std::string index;                 // index file name without extension; empty: no index
  std::string key;                   // key expression, without an alias
  std::vector<dbf::FieldSpec> fields;
  bool hasIndex() const { return !index.empty(); }
};

// The permanent tables of an installation, in the order the site tool creates and checks them.
const std::vector<TableDef>& permanentTables();
// A permanent table by name, without regard to case; null when there is none.
const TableDef* findTable(std::string_view name);

// Work tables: the report work table (RepData), the template work tables (P_ and R_ files).
const std::vector<dbf::FieldSpec>& reportWorkFields();
const std::vector<dbf::FieldSpec>& templateWorkFields();

// Fixed widths other layers rely on.
inline constexpr int kLinkKeyWidth = 15;
inline constexpr int kTicketWidth = 10;
inline constexpr int kTrusteeWidth = 20;
inline constexpr int kPassHashWidth = 128;  // libsodium's Argon2id string with room to spare
inline constexpr int kPlateWidth = 40;      // a ticket remark, where sites keep the plate

// The table's .DBF and the index's .NTX paths for a folder prefix, mapped onto this file system and
// matched without regard to case (a file that does not exist yet keeps the name as given).
std::string tablePath(const SiteFolders& folders, const TableDef& def);
std::string indexPath(const SiteFolders& folders, const TableDef& def);

// Link key (INDENT of a ticket, RECORD of a line) for a moment: DTOS(date), the whole seconds since
// midnight as five digits, the two digits of the hundredths.
std::string linkKeyAt(text::Date date, int secondsOfDay, int hundredths);

// The file beside the line table that holds the last link key handed out by any workstation.
inline constexpr const char* kLinkKeyFile = "LINKKEY.LCK";

// A new link key, unique among the INDENT values of the lines and among the keys other workstations
// made lately: wdata is the open line table with its "indent+record" index as the controlling order.
// While a line carries the key or another workstation reserved it, the next hundredth is tried at
// once; only a key more than a fifth of a second ahead of the clock waits for it (0.01 s at a time,
// bounded), so a ticket and its first line saved in one hundredth do not wait. The area's position is
// moved by the look-up.
std::string makeLinkKey(rdd::WorkArea& wdata, platform::Clock& clock);

}  // namespace quiln::data
