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

// The journals' common form (formats.md 1.6): a first line naming the kind, one file per line as
// a name relative to the table's folder (so that workstations mounting the shared folder at
// different places all find the files), then END; every line LF-ended.
std::string nameInJournal(const std::string& table, const std::string& file);
std::string pathInJournal(const std::string& table, const std::string& name);
Result<std::string> journalText(const char* firstLine, const std::vector<std::string>& names);
// The names listed; Corrupt naming path when the text is not of that form.
Result<std::vector<std::string>> parseJournal(const std::string& text, const std::string& path, const char* firstLine);

// Finishes a pack of table that was committed and not finished: renames each listed temporary that
// is still there over its name and removes the journal. Nothing to do without a journal. Safe when
// several processes open the table at once: they take turns, and a temporary already moved is
// skipped. Corrupt when the journal cannot be read as one.
Status finishPack(os::FileSystem& fs, const std::string& table);

}  // namespace quiln::dbf
