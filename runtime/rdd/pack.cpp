// The pack of a work area. Every open index is bulk-built from the live records into a new file
// beside the old one before anything is replaced, and the table's pack then replaces the table and
// the indexes together (dbf/pack_journal.h): a process killed at any moment leaves the old table
// with its old indexes, or the packed table with indexes of its records, never one beside the
// other's index (which the in-place rebuild after the table's pack used to leave).
#include "runtime/dbf/pack_journal.h"
#include "runtime/rdd/upkeep_journal.h"
#include "runtime/rdd/workarea.h"

namespace quiln::rdd {

namespace {

// The new file keeps the old header's signature word (the lock-scheme bit among others, which a
// bulk build does not set), and is on disk before the journal names it.
Status settleIndexFile(os::FileSystem& fs, const std::string& path, uint16_t wanted, uint16_t written) {
  auto file = fs.open(path, {.write = true, .share = os::ShareMode::Exclusive});
  if (!file) return file.status();
  if (wanted != written) {
    const char word[2] = {static_cast<char>(wanted & 0xFF), static_cast<char>(wanted >> 8)};
    if (Status s = (*file)->write(0, word); !s) return s;
  }
  return (*file)->sync();
}

}  // namespace

Status buildIndexBeside(os::FileSystem& fs, const std::string& path, const ntx::IndexInfo& info,
                        const ntx::KeyList& keys, std::optional<uint16_t> signature) {
  const std::string temp = path + ".ix~";
  auto made = ntx::Index::create(fs, temp, info, keys, os::ShareMode::Exclusive);
  if (!made) {
    (void)fs.remove(temp);
    return made.status();
  }
  const uint16_t written = (*made)->signature();
  Status s = (*made)->close();
  made->reset();
  if (s) s = settleIndexFile(fs, temp, signature.value_or(written), written);
  // The old file is held exclusively while the new one takes its name: a workstation that has it
  // open keeps it, and the build is refused as an in-place one would be.
  std::unique_ptr<os::File> old;
  if (s && fs.exists(path)) {
    auto held = fs.open(path, {.share = os::ShareMode::Exclusive});
    if (held) old = std::move(*held);
    else if (held.status().code() != ErrorCode::NotFound) s = held.status();
  }
  if (s) s = fs.rename(temp, path);
  if (!s) (void)fs.remove(temp);
  return s;
}

Status WorkArea::packWithIndexes(const dbf::RecordCondition& drop) {
  // Without an exclusive open the table's pack refuses, before any index is built in vain.
  if (!table_->exclusive() || table_->readOnly()) return table_->pack();
  // The records drop selects, by number.
  std::vector<bool> dropped;
  auto count = table_->recordCount();
  if (!count) return count.status();
  if (drop) {
    dropped.assign(*count + 1, false);
    for (uint32_t r = 1; r <= *count; ++r) {
      if (Status s = table_->goTo(r); !s) return s;
      dropped[r] = !table_->deleted() && drop(*table_);
    }
  }
  const dbf::RecordFilter leftOut = [&dropped](uint32_t r) { return r < dropped.size() && dropped[r]; };
  if (indexes_.empty()) {
    if (Status s = table_->pack({}, leftOut); !s) return s;
    resetIndexes();
    return goTop();
  }
  os::FileSystem& fs = workspace_.fileSystem();
  // The keys of the live records, numbered as the packed table will number them.
  std::vector<ntx::KeyList> keys;
  for (OpenIndex& ix : indexes_) keys.emplace_back(ix.file->info().keySize);
  uint32_t live = 0;
  for (uint32_t r = 1; r <= *count; ++r) {
    if (leftOut(r)) continue;
    if (Status s = table_->goTo(r); !s) return s;
    if (table_->deleted()) continue;
    ++live;
    for (size_t i = 0; i < indexes_.size(); ++i) {
      auto key = keyOf(indexes_[i]);
      if (!key) return key.status();
      keys[i].add(*key, live);
    }
  }

  std::vector<std::string> finals, temps;
  auto discard = [&](Status s) {
    for (const std::string& temp : temps) (void)fs.remove(temp);
    return s;
  };
  for (size_t i = 0; i < indexes_.size(); ++i) {
    const ntx::Index& old = *indexes_[i].file;
    finals.push_back(old.path());
    temps.push_back(dbf::packTempPath(old.path()));
    auto made = ntx::Index::create(fs, temps.back(), old.info(), keys[i], os::ShareMode::Exclusive);
    if (!made) return discard(made.status());
    const uint16_t written = (*made)->signature();
    if (Status s = (*made)->close(); !s) return discard(s);
    if (Status s = settleIndexFile(fs, temps.back(), old.signature(), written); !s) return discard(s);
    keys[i] = ntx::KeyList();
  }
  if (Status s = table_->pack(finals, leftOut); !s) {
    // Once the journal is in place the temporaries are the pack's, for the next open to finish.
    if (fs.exists(dbf::packJournalPath(table_->path()))) return s;
    return discard(s);
  }

  // The old index files have been replaced: what their opens still hold is of no use.
  resetIndexes();
  for (OpenIndex& ix : indexes_) {
    const std::string path = ix.file->path();
    (void)ix.file->close();
    auto file = ntx::Index::open(fs, path, os::ShareMode::Exclusive, table_->readOnly());
    if (!file) return file.status();
    ix.file = std::move(*file);
  }
  return goTop();
}

}  // namespace quiln::rdd
