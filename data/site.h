#pragma once
// Site housekeeping behind quiln-admin: creating the empty permanent tables, checking tables and
// indexes, rebuilding indexes, dumping a table as text and adding PASSHASH to an old Userlist.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "runtime/base/status.h"

namespace quiln::data {

// Creates every permanent table (replacing none: an existing file is an error), each with its
// index, and the counter record of consec holding nextTicket. The folders must exist.
Status createPermanentTables(const SiteFolders& folders, const std::string& nextTicket = "1");

// Creates an empty table of the site's own (folder prefix + name + ".DBF") unless it exists. It is
// made under a name of its own and copied into the file opened exclusively while still empty, so a
// table another workstation made meanwhile is never emptied.
Status createOwnTable(const std::string& folder, const std::string& name, const std::vector<dbf::FieldSpec>& fields);

// A user to add. Text fields are TIS-620 bytes; passHash is the stored hashed form (PASS_W stays
// blank).
struct NewUser {
  std::string code;
  std::string name;
  std::string trustee;  // 20 characters
  std::string passHash;
};

// Rights strings: positions 1..9 granted (chr(2)) as listed, everything else blank.
std::string trusteeWith(std::initializer_list<int> positions);
std::string allRights();

// Appends the users to Userlist (opened exclusively, index kept).
Status addUsers(const SiteFolders& folders, const std::vector<NewUser>& users);

// One line per fault, each naming the file. Empty: the table and its index are sound.
struct TableReport {
  std::string table;
  uint32_t records = 0;
  std::vector<std::string> faults;
  std::vector<std::string> notes;  // not faults: things worth knowing (an old Userlist)
};

// Opens the table shared and read-only; checks header against file size, the fields the system
// needs, and the index: the catalogue's key, every record once, each under the key its record
// gives now, in key order, and the tree itself.
TableReport checkTable(const SiteFolders& folders, const TableDef& def);

// Rebuilds the table's index from the catalogue key, opening the table exclusively.
Status reindexTable(const SiteFolders& folders, const TableDef& def);

// Every record as UTF-8 lines "recno [*] FIELD=value ..." ("*" marks a deleted record), in
// natural order, handed to out one line at a time (without newline).
Status dumpTable(const SiteFolders& folders, const TableDef& def, const std::function<void(const std::string&)>& out);

// Adds PASSHASH to a Userlist that lacks it: writes a copy with the field, verifies every record
// against the original, then swaps the files (the original kept as Userlist.BAK) and rebuilds the
// index. The original stays untouched on any failure. Gives false when there was nothing to do.
Result<bool> upgradeUserlist(const SiteFolders& folders);

}  // namespace quiln::data
