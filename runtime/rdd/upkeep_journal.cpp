/*
 * Reads and rewrites the small text file that names the indexes whose pages may lag behind their
 * table. Writing goes through a temporary file that takes the journal's name once synced, and an
 * empty list means no file at all. Dropping one index is a read, a filter and a rewrite of the
 * rest, so it relies on both other paths.
 */
#include "runtime/rdd/upkeep_journal.h"

#include <filesystem>

#include "runtime/dbf/pack_journal.h"
#include "runtime/text/casefold.h"

namespace quiln::rdd {

namespace {

constexpr char kFirstLine[] = "QUILN UPKEEP 1";

}  // namespace

// The suffix goes after the full name: /site/DATA.DBF gives /site/DATA.DBF.ixj.
std::string upkeepJournalPath(const std::string& table) { return table + ".ixj"; }

Result<std::vector<std::string>> journaledIndexes(os::FileSystem& fs, const std::string& table) {
  const std::string path = upkeepJournalPath(table);
  if (!fs.exists(path)) return std::vector<std::string>{};
  auto file = fs.open(path, {.share = os::ShareMode::None});
  if (!file) {
    // The file may go between the check above and this open, which counts as no journal.
    if (file.status().code() == ErrorCode::NotFound) return std::vector<std::string>{};
    return file.status();
  }
  auto size = (*file)->size();
  if (!size) return size.status();
  // The size is checked before the text is allocated; exactly 1048576 bytes still passes.
  if (*size > 1024 * 1024) return Status(ErrorCode::Corrupt, path + ": not an index upkeep journal");
  std::string text(*size, '\0');
  auto got = (*file)->read(0, std::span<char>(text.data(), text.size()));
  if (!got) return got.status();
  text.resize(*got);
  auto names = dbf::parseJournal(text, path, kFirstLine);
  if (!names) return names.status();
  std::vector<std::string> paths;
  for (const std::string& name : *names) paths.push_back(dbf::pathInJournal(table, name));
  return paths;
}

Status writeUpkeepJournal(os::FileSystem& fs, const std::string& table, const std::vector<std::string>& indexes) {
  const std::string path = upkeepJournalPath(table);
  if (indexes.empty()) {
    if (!fs.exists(path)) return {};
    Status s = fs.remove(path);
    return s.code() == ErrorCode::NotFound ? Status() : s;
  }
  std::vector<std::string> names;
  for (const std::string& index : indexes) names.push_back(dbf::nameInJournal(table, index));
  auto text = dbf::journalText(kFirstLine, names);
  if (!text) return text.status();
  const std::string temp = path + "~";
  {
    // The enclosing block ends the handle's life before the rename below.
    auto out = fs.open(temp, {.write = true, .create = true, .truncate = true, .share = os::ShareMode::Exclusive});
    if (!out) return out.status();
    Status s = (*out)->write(0, *text);
    if (s) s = (*out)->sync();
    if (!s) {
      // The handle is let go before its file is removed.
      out->reset();
      (void)fs.remove(temp);
      return s;
    }
  }
  return fs.rename(temp, path);
}

bool listsIndex(const std::vector<std::string>& listed, const std::string& index) {
  const std::string name = std::filesystem::path(index).filename().string();
  for (const std::string& l : listed) {
    const std::filesystem::path p(l);
    // File names match without regard to case, directories exactly: /site/data.ntx matches
    // /site/DATA.NTX but not /SITE/DATA.NTX.
    if (text::equalsNoCase(p.filename().string(), name) &&
        std::filesystem::path(index).parent_path() == p.parent_path())
      return true;
  }
  return false;
}

Status dropFromUpkeepJournal(os::FileSystem& fs, const std::string& table, const std::string& index) {
  auto listed = journaledIndexes(fs, table);
  if (!listed) return listed.status();
  if (!listsIndex(*listed, index)) return {};
  std::vector<std::string> rest;
  for (const std::string& l : *listed)
    if (!listsIndex({l}, index)) rest.push_back(l);
  // With nothing left in rest, this removes the journal.
  return writeUpkeepJournal(fs, table, rest);
}

}  // namespace quiln::rdd
