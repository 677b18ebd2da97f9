#pragma once
// An exclusive open keeps its index pages in memory until the close while the table's records
// reach the disk in blocks: a process killed in between leaves records that the indexes do not
// hold, or an index written half way. So before the first change through such an open, a journal
// beside the table (its name + ".ixj") lists the open indexes, and the close removes it once
// everything is written. An exclusive open of a listed index rebuilds it from the table, a rebuild
// of the index takes it off the list, and check reports what is listed (formats.md 1.6).
#include <optional>
#include <string>
#include <vector>

#include "runtime/base/status.h"
#include "runtime/ntx/ntx.h"
#include "runtime/os/file.h"

namespace quiln::rdd {

std::string upkeepJournalPath(const std::string& table);

// The index files the table's journal lists, as paths; none without a journal.
Result<std::vector<std::string>> journaledIndexes(os::FileSystem& fs, const std::string& table);

// Puts a journal listing indexes in place (written whole and synced before it takes its name), or
// removes it when the list is empty.
Status writeUpkeepJournal(os::FileSystem& fs, const std::string& table, const std::vector<std::string>& indexes);

// Takes index off the table's list (a rebuilt index is whole again).
Status dropFromUpkeepJournal(os::FileSystem& fs, const std::string& table, const std::string& index);

bool listsIndex(const std::vector<std::string>& listed, const std::string& index);

// Writes an index of keys into a new file beside path (its name + ".ix~") and renames it over path,
// so that a build killed at any moment leaves the old file whole or the new one (pack.cpp). The
// signature word given is kept, else the build's own.
Status buildIndexBeside(os::FileSystem& fs, const std::string& path, const ntx::IndexInfo& info,
                        const ntx::KeyList& keys, std::optional<uint16_t> signature = std::nullopt);

}  // namespace quiln::rdd
