#pragma once
// A pack replaces a table and its indexes together. Each new file is written whole beside the one it
// replaces (its name + ".pk~") and synced; then a journal beside the table (the table's name +
// ".pkj") lists the files to replace, and from the moment it is in place the pack counts as done:
// whoever opens the table next finishes the renames a killed pack left undone. Without the journal
// the renames of several files could stop half way and leave a table beside an index of its old
// records. runtime/formats.md section 1.6 has the journal's bytes and the rule.
#include <string>
#include <vector>

#include "runtime/base/status.h"
#include "runtime/os/file.h"

namespace quiln::dbf {

// Where the new file that will replace path is written.
std::string packTempPath(const std::string& path);
// The journal of a pack of table.
std::string packJournalPath(const std::string& table);

// Replaces the files named (their temporaries written and synced) with their temporaries, the table
// last. With one file only it is a single rename; with more, a journal is committed first and the
// renames follow. committed tells whether the replacement happened or will be finished at the next
// open (true) or nothing was touched (false), so that a caller knows whether its temporaries are
// still its own to remove.
Status replacePacked(os::FileSystem& fs, const std::string& table, const std::vector<std::string>& alongside,
                     bool& committed);

// Finishes a pack of table that was committed and not finished: renames each listed temporary that
// is still there over its name and removes the journal. Nothing to do without a journal. Safe when
// several processes open the table at once: they take turns, and a temporary already moved is
// skipped. Corrupt when the journal cannot be read as one.
Status finishPack(os::FileSystem& fs, const std::string& table);

}  // namespace quiln::dbf
