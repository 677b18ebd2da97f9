#pragma once
// Backup, restore and purge of the tickets of a date range (FGBACKUP, FGRESTORE, FGDELETE without
// their dialogs): the dialogs and quiln-admin run these same functions. Each closes every table at
// its start and leaves none open; each shows its own boxes and gives true only when it ran to its
// completion message.
#include <optional>
#include <string>
#include <string_view>

#include "maintenance/housekeeping.h"

namespace quiln::maintenance {

// The name of a backup pair as typed (TIS-620): blanks around it dropped, letters upper-cased. Refused
// (nothing) when empty, longer than 7 characters, or holding a full stop, a slash, a backslash or a
// blank, any of which would put the pair somewhere else or make a name of more than 8 characters.
std::optional<std::string> backupName(std::string_view typed);

// Copies the unmarked tickets of the range and their lines to name+"1" and name+"2" in the backup
// folder, replacing the pair after asking when its first file exists. name as backupName gives it.
bool backupTickets(Housekeeping& hk, text::Date from, text::Date to, const std::string& name);

// Adds from the pair name+"1"/name+"2" every ticket and line that Data/WData lack (by date, time and
// number; by link key and line key). A file whose fields are not those of its table is refused
// before anything is copied.
bool restoreTickets(Housekeeping& hk, const std::string& name);

// Removes the tickets and lines of the range for good (and whatever else carried the deletion mark).
// Both tables are had exclusively before anything is deleted; when either is not, nothing is.
// The questions are the caller's (the dialog asks twice, quiln-admin takes --yes).
bool purgeTickets(Housekeeping& hk, text::Date from, text::Date to);

}  // namespace quiln::maintenance
