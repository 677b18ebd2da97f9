/*
 * Joins one open table with its indexes, scope and relations, and keeps a workspace of such
 * numbered areas. A field write first captures the old index keys; flush later writes the record
 * and then brings the indexes up to date, and moves, locks, unlocks and closes call flush before
 * they go on. A move settles the table on a record, from the index cursor or directly, and then
 * pulls related child areas along. Failed upkeep stays recorded in the pending, captured and done
 * marks until a later flush completes it. While a read-only scan runs, field writes, appends and
 * index changes are refused.
 */
#include "runtime/rdd/workarea.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "runtime/os/path.h"
#include "runtime/rdd/read_scan.h"
#include "runtime/rdd/upkeep_journal.h"
#include "runtime/text/casefold.h"

namespace quiln::rdd {

namespace {

bool sameName(std::string_view a, std::string_view b) { return text::equalsNoCase(a, b); }

std::string upper(std::string s) {
  text::upperInPlace(s);
  return s;
}

// Field types without a case of their own are indexed as text.
ntx::KeyType keyTypeOf(dbf::FieldType t) {
  switch (t) {
    case dbf::FieldType::Numeric:
    case dbf::FieldType::Float:
      return ntx::KeyType::Numeric;
    case dbf::FieldType::Date:
      return ntx::KeyType::Date;
    case dbf::FieldType::Logical:
      return ntx::KeyType::Logical;
    default:
      return ntx::KeyType::Character;
  }
}

Status notUsed() { return Status(ErrorCode::Invalid, "Work area not in use"); }

// A file name given without an extension gets the usual one, as xBase USE and INDEX do.
std::string withExtension(const std::string& path, const char* ext) {
  std::filesystem::path p(path);
  // Any extension counts, not just the usual one: DATA becomes DATA.dbf, while DATA.OLD stays as
  // it is.
  if (p.has_extension()) return path;
  return path + ext;
}

}  // namespace

// ---- WorkArea ---------------------------------------------------------------------------------

WorkArea::WorkArea(Workspace& workspace, int number) : workspace_(workspace), number_(number) {}

// Uses closeNow and not close: an area that goes away cannot hold a change back for another try,
// and close would refuse while a scan is counted.
WorkArea::~WorkArea() { (void)closeNow(); }

Status WorkArea::requireUsed() const { return table_ ? Status() : notUsed(); }

Status WorkArea::use(const std::string& path, const std::string& alias, const OpenOptions& options) {
  if (Status s = refuseInScan("use"); !s) return s;
  // The old table goes first, so a failure further down, such as an alias in use or a file that
  // does not open, leaves the area empty.
  if (Status s = close(); !s) return s;
  // Without an alias the file name serves, less directory and extension: /site/DATA.DBF becomes
  // DATA.
  std::string name = alias.empty() ? upper(std::filesystem::path(path).stem().string()) : upper(alias);
  if (WorkArea* other = workspace_.find(name); other && other != this)
    return Status(ErrorCode::Invalid, "Alias already in use: " + name);
  dbf::TableOptions to;
  to.exclusive = options.exclusive;
  to.readOnly = options.readOnly;
  to.fileSystem = &workspace_.fileSystem();
  auto table = dbf::Table::open(withExtension(path, ".dbf"), to);
  if (!table) return table.status();
  table_ = std::move(*table);
  alias_ = name;
  workspace_.touch();
  // The area keeps its own end marks, because under an index or a scope the first and last records
  // are not those of the table.
  eof_ = table_->eof();
  bof_ = table_->bof();
  found_ = false;
  return {};
}

Status WorkArea::close() {
  if (Status s = refuseInScan("close"); !s) return s;
  if (!table_) return {};
  // A change that cannot be written stays here, for the caller to see and try again.
  if (Status s = flush(); !s) return s;
  return closeNow();
}

// Closes whatever happens: each step runs even after an earlier one failed, and the first error is
// the one returned. Callers who want a failed write kept for a retry go through close, which stops
// at its own flush.
Status WorkArea::closeNow() {
  if (!table_) return {};
  Status result = flush();
  for (OpenIndex& ix : indexes_) {
    Status s = ix.file->close();
    if (result && !s) result = s;
  }
  indexes_.clear();
  order_ = 0;
  relations_.clear();
  scope_.reset();
  // Copied, because the journal's name is still needed after the table is closed.
  const std::string tablePath = table_->path();
  Status s = table_->close();
  if (result && !s) result = s;
  // The journal goes last and only when the indexes and the table closed without error. After a
  // failure it stays on disk, so that the next exclusive openIndex of a listed index rebuilds it.
  if (journaled_ && result) result = writeUpkeepJournal(workspace_.fileSystem(), tablePath, {});
  journaled_ = false;
  table_.reset();
  alias_.clear();
  workspace_.touch();
  eof_ = bof_ = true;
  found_ = false;
  resetIndexes();
  return result;
}

const std::string& WorkArea::path() const {
  // A static empty value lets the accessors return a reference when no table is open.
  static const std::string none;
  return table_ ? table_->path() : none;
}

const std::vector<dbf::Field>& WorkArea::fields() const {
  static const std::vector<dbf::Field> none;
  return table_ ? table_->fields() : none;
}

std::string_view WorkArea::raw(int field) const { return table_ ? table_->raw(field) : std::string_view(); }

const std::set<uint32_t>& WorkArea::lockedRecords() const {
  static const std::set<uint32_t> none;
  return table_ ? table_->lockedRecords() : none;
}

Result<dbf::TableCheck> WorkArea::check() {
  if (Status s = requireUsed(); !s) return s;
  // A pending change is written first, so the check covers it too.
  if (Status s = flush(); !s) return s;
  return table_->check();
}

Status WorkArea::copyTo(const std::string& path, const dbf::RecordCondition& condition, dbf::TableOptions target) {
  // recordOrder also checks that the area is in use and flushes, which is why neither is done
  // here.
  auto order = recordOrder();
  if (!order) return order.status();
  if (!target.fileSystem) target.fileSystem = &workspace_.fileSystem();
  return dbf::copyRecords(*table_, path, condition, *order, target);
}

Result<std::string> WorkArea::readRecord(uint32_t recno) {
  if (Status s = requireUsed(); !s) return s;
  if (Status s = flush(); !s) return s;
  return table_->readRecord(recno);
}

Result<uint32_t> WorkArea::writeDelimited(const std::string& textPath, const dbf::RecordCondition& condition) {
  auto order = recordOrder();
  if (!order) return order.status();
  return dbf::writeDelimited(*table_, textPath, condition, *order);
}

uint32_t WorkArea::recno() const { return table_ ? table_->recno() : 0; }

Result<uint32_t> WorkArea::recordCount() {
  if (!table_) return notUsed();
  return table_->recordCount();
}

int WorkArea::fieldIndex(std::string_view name) const { return table_ ? table_->fieldIndex(name) : -1; }

// Needs an open table and a valid field number. The form by name checks both, since fieldIndex
// gives -1 without a table.
KeyValue WorkArea::get(int field) const { return table_->get(field); }

Result<KeyValue> WorkArea::get(std::string_view name) const {
  int i = fieldIndex(name);
  if (i < 0) return Status(ErrorCode::Invalid, "Variable does not exist: " + std::string(name));
  return table_->get(i);
}

bool WorkArea::deleted() const { return table_ && table_->deleted(); }

// ---- keys -------------------------------------------------------------------------------------

Result<std::string> WorkArea::searchBytes(const OpenIndex& ix, const KeyValue& v) const {
  const ntx::IndexInfo& info = ix.file->info();
  // Kinds are compared, not field types: a Float value suits a key made from a Numeric field.
  if (keyTypeOf(v.type) != ix.type) return Status(ErrorCode::Invalid, "Data type error: seek value does not suit " + ix.file->path());
  switch (ix.type) {
    // Text is passed on as given, neither padded nor cut, so a seek may use less than the key
    // size. keyOf does the fitting for keys that are stored.
    case ntx::KeyType::Character: return v.text;
    case ntx::KeyType::Numeric: return ntx::numericKey(v.number, info.keySize, info.keyDecimals);
    case ntx::KeyType::Date: return ntx::dateKey(v.date);
    case ntx::KeyType::Logical: return ntx::logicalKey(v.logical);
  }
  return std::string();
}

Result<std::string> WorkArea::keyFor(size_t i) {
  if (i >= indexes_.size()) return Status(ErrorCode::Invalid, "no index " + std::to_string(i + 1));
  return keyOf(indexes_[i]);
}

// Evaluates the key on the table's current record buffer, so it gives the new key after a put and
// the old one before it.
Result<std::string> WorkArea::keyOf(OpenIndex& ix) {
  auto v = ix.key->evaluate(*this);
  if (!v) return v.status();
  if (ix.type == ntx::KeyType::Character && v->type == dbf::FieldType::Character) {
    // The key text itself, cut or blank padded to the key size.
    std::string key = std::move(v->text);
    key.resize(ix.file->info().keySize, ' ');
    return key;
  }
  auto bytes = searchBytes(ix, *v);
  if (!bytes) return bytes.status();
  // Reached by values that count as text without being of Character type; they get the same fixed
  // size as the others.
  if (ix.type == ntx::KeyType::Character) return ntx::characterKey(*bytes, ix.file->info().keySize);
  return bytes;
}

// Walks the table in record order through the table itself, past the area's flush, scope and
// relations. The record position is lost, so callers flush before and position again afterwards.
Result<ntx::KeyList> WorkArea::collectKeys(OpenIndex& ix) {
  auto count = table_->recordCount();
  if (!count) return count.status();
  ntx::KeyList list(ix.file ? ix.file->info().keySize : 0);
  list.reserve(*count);
  for (uint32_t r = 1; r <= *count; ++r) {
    if (Status s = table_->goTo(r); !s) return s;
    auto key = keyOf(ix);
    if (!key) return key.status();
    list.add(*key, r);
  }
  return list;
}

Status WorkArea::captureKeys() {
  // The first capture holds until it is reset, so a second put on the same record cannot replace
  // the old key with a half-changed one. An appended record has no old key in the indexes and
  // needs none.
  if (keysCaptured_ || appendPending_) return {};
  oldKeys_.clear();
  for (OpenIndex& ix : indexes_) {
    auto key = keyOf(ix);
    if (!key) return key.status();
    oldKeys_.push_back(std::move(*key));
  }
  // Set after the whole loop: when one key fails to evaluate, the next put captures them all
  // again.
  keysCaptured_ = true;
  return {};
}

// Brings the disk up to date in a fixed order: new keys, upkeep journal, table record, then the
// indexes one by one. An error in the first three returns before an index is touched. An error in
// an index is remembered, and the next call resumes with the indexes not yet done.
Status WorkArea::flush() {
  // An appended record counts even when no field was put: its blank key still has to enter the
  // indexes. A retry counts even when the record itself is already written.
  if (!table_ || (!table_->changed() && !appendPending_ && !indexRetry_)) return {};
  std::vector<std::string>& newKeys = newKeys_;
  newKeys.resize(indexes_.size());
  // All keys are worked out before the first write, so an expression that fails leaves disk and
  // indexes as they were.
  for (size_t i = 0; i < indexes_.size(); ++i) {
    auto key = keyOf(indexes_[i]);
    if (!key) return key.status();
    newKeys[i] = std::move(*key);
  }
  // An exclusive open writes its index pages at the close: until then a journal says so.
  if (!journaled_ && !indexes_.empty() && table_->exclusive() && !table_->readOnly()) {
    std::vector<std::string> paths;
    for (OpenIndex& ix : indexes_) paths.push_back(ix.file->path());
    if (Status s = writeUpkeepJournal(workspace_.fileSystem(), table_->path(), paths); !s) return s;
    journaled_ = true;
  }
  // The table record goes to disk before any index hears of it; when it cannot, nothing changes
  // here and the next flush tries again.
  if (Status s = table_->writeRecord(); !s) return s;
  const uint32_t r = table_->recno();
  // On a retry the marks of the last attempt survive this resize. With two indexes and a failure
  // in the second they read true, false, and the loop goes straight to the second.
  indexDone_.resize(indexes_.size(), false);
  Status result;
  for (size_t i = 0; i < indexes_.size(); ++i) {
    if (indexDone_[i]) continue;
    Status s;
    // An appended record has its key inserted. A changed one moves from old key to new, say A00001
    // to Z00001, and when both are equal the index is left alone.
    if (appendPending_) {
      s = indexes_[i].file->insert(newKeys[i], r);
    } else if (keysCaptured_ && oldKeys_[i] != newKeys[i]) {
      s = indexes_[i].file->update(oldKeys_[i], newKeys[i], r);
      // A retry after the old key went but the new one did not: only the insert is left.
      if (s.code() == ErrorCode::NotFound && indexRetry_) s = indexes_[i].file->insert(newKeys[i], r);
    }
    if (s) indexDone_[i] = true;
    // One failing index does not keep the others from being updated; the first error is reported.
    if (result && !s) result = s;
  }
  if (!result) {
    // Keep what the indexes still need, so that a later flush (or the close) completes it.
    indexRetry_ = true;
    return result;
  }
  // Old keys and marks belong to the record just finished and must not reach the next one.
  resetIndexes();
  return result;
}

// ---- indexes ----------------------------------------------------------------------------------

Result<WorkArea::OpenIndex> WorkArea::prepareIndex(std::unique_ptr<KeyExpression> key) {
  OpenIndex ix;
  ix.key = std::move(key);
  // Evaluated once on the current record just to learn the key's type, which seeks and upkeep are
  // then held to.
  auto v = ix.key->evaluate(*this);
  if (!v) return v.status();
  ix.type = keyTypeOf(v->type);
  return ix;
}

Status WorkArea::createIndex(const std::string& path, const std::string& keyText, bool unique) {
  if (Status s = refuseInScan("create an index"); !s) return s;
  if (Status s = requireUsed(); !s) return s;
  if (Status s = flush(); !s) return s;
  // Compiled before the open indexes are closed, so a faulty expression leaves them in use.
  auto key = workspace_.keyCompiler()(*this, keyText);
  if (!key) return key.status();
  if (Status s = closeIndexes(); !s) return s;
  // The key's size comes from its value on the blank record, as for an empty table.
  auto count = table_->recordCount();
  if (!count) return count.status();
  // One past the last record is the blank one: with 2 records this goes to 3.
  if (Status s = table_->goTo(*count + 1); !s) return s;
  auto v = (*key)->evaluate(*this);
  if (!v) return v.status();
  ntx::IndexInfo info;
  info.expression = keyText;
  info.unique = unique;
  switch (keyTypeOf(v->type)) {
    case ntx::KeyType::Character:
      // An empty text still gets a key of one byte, and a long one is held to the largest size an
      // index takes.
      info.keySize = static_cast<uint16_t>(std::clamp<size_t>(v->text.size(), 1, ntx::kMaxKeySize));
      break;
    case ntx::KeyType::Numeric:
      // A value that carries no width of its own gets 10 places.
      info.keySize = static_cast<uint16_t>(v->width ? v->width : 10);
      info.keyDecimals = static_cast<uint16_t>(v->decimals);
      break;
    case ntx::KeyType::Date: info.keySize = 8; break;
    case ntx::KeyType::Logical: info.keySize = 1; break;
  }
  OpenIndex ix;
  ix.key = std::move(*key);
  ix.type = keyTypeOf(v->type);
  // A stand-in for the key size while the keys are collected.
  auto list = [&]() -> Result<ntx::KeyList> {
    ntx::KeyList l(info.keySize);
    l.reserve(*count);
    KeyValue value;  // one for every record: a character key's text keeps its storage
    for (uint32_t r = 1; r <= *count; ++r) {
      if (Status s = table_->goTo(r); !s) return s;
      if (Status s = ix.key->evaluateInto(*this, value); !s) return s;
      // The key size and format were fixed from the blank record, so a record whose value is of
      // another kind ends the build.
      if (keyTypeOf(value.type) != ix.type) return Status(ErrorCode::Invalid, "key \"" + keyText + "\" changes type");
      switch (ix.type) {
        case ntx::KeyType::Character: l.add(value.text, r); break;  // add cuts or pads to the key size
        case ntx::KeyType::Numeric: l.add(ntx::numericKey(value.number, info.keySize, info.keyDecimals), r); break;
        case ntx::KeyType::Date: l.add(ntx::dateKey(value.date), r); break;
        case ntx::KeyType::Logical: l.add(ntx::logicalKey(value.logical), r); break;
      }
    }
    return l;
  }();
  if (!list) return list.status();
  os::FileSystem& fs = workspace_.fileSystem();
  const std::string target = fs.resolveNoCase(withExtension(path, ".ntx"));
  // The index is built as a file of its own first and opened only when complete, so no half-built
  // index joins the area.
  if (Status s = buildIndexBeside(fs, target, info, *list); !s) return s;
  auto file = ntx::Index::open(fs, target, table_->exclusive() ? os::ShareMode::Exclusive : os::ShareMode::Shared);
  if (!file) return file.status();
  if (Status s = dropFromUpkeepJournal(fs, table_->path(), target); !s) return s;
  // The list on disk no longer fits the open indexes, so the next change through an exclusive open
  // writes it anew with this index in it.
  journaled_ = false;
  ix.file = std::move(*file);
  indexes_.push_back(std::move(ix));
  // The earlier indexes were closed above, so the new one is the first and takes control.
  order_ = 1;
  return goTop();
}

Status WorkArea::openIndex(const std::string& path) {
  if (Status s = refuseInScan("open an index"); !s) return s;
  if (Status s = requireUsed(); !s) return s;
  if (Status s = flush(); !s) return s;
  os::FileSystem& fs = workspace_.fileSystem();
  auto file = ntx::Index::open(fs, fs.resolveNoCase(withExtension(path, ".ntx")),
                               table_->exclusive() ? os::ShareMode::Exclusive : os::ShareMode::Shared,
                               table_->readOnly());
  if (!file) return file.status();
  if (!(*file)->info().forExpression.empty())
    return Status(ErrorCode::Invalid, (*file)->path() + ": indexes with a FOR condition are not supported");
  auto key = workspace_.keyCompiler()(*this, (*file)->info().expression);
  if (!key) return Status(key.status().code(), (*file)->path() + ": " + key.status().message());
  // The key is compiled and tried before the index joins the area. A failure up to here leaves
  // indexes_ as it was.
  auto ix = prepareIndex(std::move(*key));
  if (!ix) return ix.status();
  // Only the first index can switch the table's lock scheme; later ones join under the scheme
  // already set.
  if ((*file)->usesNtxLock2() && indexes_.empty()) {
    if (Status s = table_->setLockScheme(dbf::LockScheme::clipper2()); !s) return s;
  }
  ix->file = std::move(*file);
  indexes_.push_back(std::move(*ix));
  // The first index opened takes control; a later one leaves the present order alone.
  if (order_ == 0) order_ = 1;
  // Listed by a journal: an exclusive open before this one was cut short. Rebuilt here when this
  // open may; a shared open takes it as it is (check reports it).
  if (table_->exclusive() && !table_->readOnly()) {
    auto listed = journaledIndexes(fs, table_->path());
    if (!listed) return listed.status();
    if (listsIndex(*listed, indexes_.back().file->path())) {
      if (Status s = rebuildBeside(indexes_.back()); !s) {
        (void)indexes_.back().file->close();
        // An index that could not be rebuilt is taken out again, and without another one the order
        // falls back to 0.
        indexes_.pop_back();
        if (indexes_.empty()) order_ = 0;
        return s;
      }
    }
  }
  // Forces a new journal at the next change, since an earlier one does not name the index just
  // added.
  journaled_ = false;
  return goTop();
}

Status WorkArea::closeIndexes() {
  if (Status s = refuseInScan("close the indexes"); !s) return s;
  // Pending keys must reach the indexes while they are still open; if they cannot, all of them
  // stay open.
  if (Status s = flush(); !s) return s;
  Status result;
  for (OpenIndex& ix : indexes_) {
    Status s = ix.file->close();
    if (result && !s) result = s;
  }
  indexes_.clear();
  // Order and scope refer to the indexes just closed, so they go with them.
  order_ = 0;
  scope_.reset();
  if (journaled_ && result) {
    // Every record the indexes heard of is on disk before the journal goes.
    result = table_->commit();
    if (result) result = writeUpkeepJournal(workspace_.fileSystem(), table_->path(), {});
    journaled_ = false;
  }
  return result;
}

Status WorkArea::setOrder(int order) {
  // Orders count from 1, so order 2 is indexes_[1], and 0 selects none of them. The record
  // position stays as it is; the next move follows the new order.
  if (order < 0 || order > static_cast<int>(indexes_.size()))
    return Status(ErrorCode::Invalid, "no order " + std::to_string(order));
  if (Status s = flush(); !s) return s;
  order_ = order;
  return {};
}

// Forgets all upkeep state at once. Call it when the upkeep is complete or the records it
// concerned are gone, since a pending insert or retry is lost here.
void WorkArea::resetIndexes() {
  appendPending_ = false;
  keysCaptured_ = false;
  oldKeys_.clear();
  indexDone_.clear();
  indexRetry_ = false;
}

Status WorkArea::reindex() {
  if (Status s = refuseInScan("reindex"); !s) return s;
  if (Status s = requireUsed(); !s) return s;
  if (Status s = flush(); !s) return s;
  if (!table_->exclusive() || table_->readOnly())
    return Status(ErrorCode::Invalid, table_->path() + ": reindex needs the table open exclusively");
  // Stops at the first index that fails; those before it are already rebuilt.
  for (OpenIndex& ix : indexes_) {
    if (Status s = rebuildBeside(ix); !s) return s;
  }
  // Collecting the keys moved the table, so the area is positioned afresh.
  return goTop();
}

// Builds from the table's records and swaps the file under ix, which keeps its compiled key. The
// caller flushes first and repositions afterwards, since the record position is lost.
Status WorkArea::rebuildBeside(OpenIndex& ix) {
  auto list = collectKeys(ix);
  if (!list) return list.status();
  os::FileSystem& fs = workspace_.fileSystem();
  const std::string path = ix.file->path();
  // Info and signature are copied while the index is open, because the build needs them after the
  // close.
  const ntx::IndexInfo info = ix.file->info();
  const uint16_t signature = ix.file->signature();
  // Closed first: the build holds the old file exclusively while the new one takes its name.
  if (Status s = ix.file->close(); !s) return s;
  Status built = buildIndexBeside(fs, path, info, *list, signature);
  // Opened again even when the build failed, so that the area goes on with the file standing under
  // that name.
  auto file = ntx::Index::open(fs, path, os::ShareMode::Exclusive, table_->readOnly());
  // When both fail, the build's error is returned, as it came first.
  if (!file) return built ? file.status() : built;
  ix.file = std::move(*file);
  if (!built) return built;
  // Reached only after a good build: until then the index has to stay on the list.
  return dropFromUpkeepJournal(fs, table_->path(), path);
}

Status WorkArea::pack(const dbf::RecordCondition& drop) {
  if (Status s = refuseInScan("pack"); !s) return s;
  if (Status s = requireUsed(); !s) return s;
  // Pending changes go out first, since packing gives the remaining records new numbers.
  if (Status s = flush(); !s) return s;
  return packWithIndexes(drop);  // pack.cpp
}

Status WorkArea::zap() {
  if (Status s = refuseInScan("zap"); !s) return s;
  if (Status s = requireUsed(); !s) return s;
  if (Status s = flush(); !s) return s;
  if (Status s = table_->zap(); !s) return s;
  // No record is left that a captured key or a pending insert could belong to.
  resetIndexes();
  for (OpenIndex& ix : indexes_) {
    // An empty key list of the same key size empties the index in place and keeps its definition.
    if (Status s = ix.file->rebuild(ntx::KeyList(ix.file->info().keySize)); !s) return s;
  }
  return goTop();
}

// ---- positioning ------------------------------------------------------------------------------

Status WorkArea::settle(uint32_t recno, bool atEof) {
  // Forgets the index entry the last record was reached through; settleFromCursor sets it again
  // after this returns. A move by record number therefore leaves none.
  entryRecno_ = 0;
  if (scanDepth_ > 0) {
    // The index lock was taken afresh: records read ahead before may have changed since.
    if (ntx::Index* ix = controlling(); ix && ix->holdEpoch() != scanEpoch_) {
      scanEpoch_ = ix->holdEpoch();
      table_->dropReadAhead();
    }
  }
  Status s;
  if (atEof) {
    auto count = table_->recordCount();
    if (!count) return count.status();
    // The end is the blank record after the last: with 3 records, number 4.
    s = table_->goTo(*count + 1);
  } else {
    s = table_->goTo(recno);
  }
  eof_ = table_->eof();
  // Captured keys belong to the record just left. Kept, they would make flush update the wrong
  // entry.
  keysCaptured_ = false;
  if (!s) return s;
  return followRelations();
}

bool WorkArea::inScope(const std::string& key) const {
  if (!scope_) return true;
  // A scope is a key prefix: AB takes in AB and ABC but not AC. An empty prefix takes in every
  // key.
  return key.compare(0, scope_->size(), *scope_) == 0;
}

Status WorkArea::settleFromCursor() {
  ntx::Index* ix = controlling();
  // Leaving the scope counts as reaching the end, so callers see the same eof as at the end of the
  // index.
  if (ix->eof() || !inScope(ix->currentKey())) return settle(0, true);
  const uint32_t recno = ix->currentRecno();
  entryKey_ = ix->currentKey();  // before settle: a relation may move this cursor
  Status s = settle(recno, false);
  // Set after settle, which clears the entry number. skip uses key, record and order together to
  // find this entry again.
  entryOrder_ = order_;
  entryRecno_ = recno;
  return s;
}

Status WorkArea::goTop() {
  if (Status s = requireUsed(); !s) return s;
  if (Status s = flush(); !s) return s;
  found_ = false;
  if (ntx::Index* ix = controlling()) {
    if (scope_) {
      // A soft seek stops at the first key not below the prefix. When that key lies outside the
      // scope, settleFromCursor turns it into the end.
      auto r = ix->seek(*scope_, true);
      if (!r) return r.status();
    } else if (Status s = ix->goTop(); !s) {
      return s;
    }
    Status s = settleFromCursor();
    // At the top, eof means that there is nothing to show, and then both marks are set.
    bof_ = eof_;
    return s;
  }
  Status s = table_->goTop();
  eof_ = table_->eof();
  bof_ = table_->bof();
  keysCaptured_ = false;
  if (!s) return s;
  return followRelations();
}

Status WorkArea::goBottom() {
  if (Status s = requireUsed(); !s) return s;
  if (Status s = flush(); !s) return s;
  found_ = false;
  if (ntx::Index* ix = controlling()) {
    if (scope_) {
      // Asks for the last key that starts with the prefix; without one the scope is empty, and
      // both marks are set below.
      auto r = ix->seek(*scope_, false, true);
      if (!r) return r.status();
      if (!*r) {
        Status s = settle(0, true);
        bof_ = true;
        return s;
      }
    } else if (Status s = ix->goBottom(); !s) {
      return s;
    }
    Status s = settleFromCursor();
    bof_ = eof_;
    return s;
  }
  Status s = table_->goBottom();
  eof_ = table_->eof();
  bof_ = table_->bof();
  keysCaptured_ = false;
  if (!s) return s;
  return followRelations();
}

Status WorkArea::goTo(uint32_t recno) {
  if (Status s = requireUsed(); !s) return s;
  if (Status s = flush(); !s) return s;
  found_ = false;
  // Moves the table and not the index cursor, and does not look at the scope. The next skip finds
  // the record's entry by its key.
  Status s = settle(recno, false);
  bof_ = eof_;
  return s;
}

// Moves n records in the controlling order, or in record order without an index. With an index,
// the cursor is first put back on the current record's entry, then moved, and the table follows
// it.
Status WorkArea::skip(int64_t n) {
  if (Status s = requireUsed(); !s) return s;
  if (Status s = flush(); !s) return s;
  found_ = false;
  ntx::Index* ix = controlling();
  if (!ix) {
    Status s = table_->skip(n);
    eof_ = table_->eof();
    bof_ = table_->bof();
    keysCaptured_ = false;
    if (!s) return s;
    return followRelations();
  }
  // A skip of 0 stays in place but goes to the record again and makes the relations follow.
  if (n == 0) return settle(table_->recno(), eof_);
  if (eof_) {
    if (n > 0) return settle(0, true);
    // Back from the end: the last key, then the rest of the way.
    if (Status s = goBottom(); !s) return s;
    if (eof_ || n == -1) return {};
    // Going to the bottom used up one step: skip(-3) from the end is the last record and then
    // skip(-2).
    return skip(n + 1);
  }
  // Put the cursor on this record's entry: upkeep or a relation may have moved it. First the entry
  // the record was reached through; when that is gone (its key was changed here or by another
  // workstation), the entry of the record's key as it stands now.
  Result<bool> at = false;
  // The remembered entry counts only if the table is still on that record and the same order is in
  // force.
  if (entryRecno_ != 0 && entryRecno_ == table_->recno() && entryOrder_ == order_) {
    // Key and record number go together, as several records may share a key.
    at = ix->gotoKey(entryKey_, entryRecno_);
    if (!at) return at.status();
  }
  if (!*at) {
    auto key = keyOf(indexes_[static_cast<size_t>(order_ - 1)]);
    if (!key) return key.status();
    at = ix->gotoKey(*key, table_->recno());
    if (!at) return at.status();
  }
  // Another workstation changed this record's key: the cursor stands on the successor of the old
  // key, unless that is this record at its new place.
  if (!*at && n > 0) {
    while (!ix->eof() && ix->currentRecno() == table_->recno()) {
      if (Status s = ix->skip(1); !s) return s;
    }
    // Standing on the successor is already one step forward: skip(1) has 0 left and skip(3) has 2.
    // Going back nothing is taken off, because the step before the successor is the right one.
    --n;
  }
  if (n != 0) {
    if (Status s = ix->skip(n); !s) return s;
  }
  if (n > 0) {
    bof_ = false;
    return settleFromCursor();
  }
  if (ix->bof() || !inScope(ix->currentKey())) {
    // Going back past the first record stays on it: skip(-1) there shows the same record with bof
    // set.
    Status s = goTop();
    bof_ = true;
    return s;
  }
  bof_ = false;
  return settleFromCursor();
}

// Looks the value up in the controlling index and settles the table on the result. Without a
// match, a soft seek stays on the next key and a hard one goes to the end; the return value says
// whether the key itself was found.
Result<bool> WorkArea::seek(const KeyValue& value, bool soft, bool last) {
  if (Status s = requireUsed(); !s) return s;
  if (Status s = flush(); !s) return s;
  ntx::Index* ix = controlling();
  if (!ix) return Status(ErrorCode::Invalid, table_->path() + ": seek without a controlling index");
  auto bytes = searchBytes(indexes_[static_cast<size_t>(order_ - 1)], value);
  if (!bytes) return bytes.status();
  auto r = ix->seek(*bytes, soft, last);
  if (!r) return r.status();
  found_ = *r;
  bof_ = false;
  Status s = (found_ || soft) ? settleFromCursor() : settle(0, true);
  // The index knows nothing of the scope, so a match may lie outside it. settleFromCursor has then
  // gone to the end, and the match does not count.
  if (found_ && eof_) found_ = false;  // found outside the scope
  if (!s) return s;
  return found_;
}

// Returns a function that gives the next record number at each call and 0 when there are no more,
// in index order within the scope or in plain record order.
Result<dbf::RecordOrder> WorkArea::recordOrder() {
  if (Status s = requireUsed(); !s) return s;
  if (Status s = flush(); !s) return s;
  ntx::Index* ix = controlling();
  if (!ix) {
    auto count = table_->recordCount();
    if (!count) return count.status();
    // The count is taken once, so records appended during the walk are not visited. With 2 records
    // the calls give 1, 2, 0.
    return dbf::RecordOrder([next = uint32_t{0}, last = *count]() mutable -> uint32_t {
      return next < last ? ++next : 0;
    });
  }
  // Holds the area and its index by pointer and steps the shared cursor. The index must stay open,
  // and nothing else may move it, until the walk is over.
  return dbf::RecordOrder([this, ix, started = false]() mutable -> uint32_t {
    Status s;
    if (!started) {
      started = true;
      if (scope_) {
        if (auto r = ix->seek(*scope_, true); !r) return 0;
      } else {
        s = ix->goTop();
      }
    } else {
      s = ix->skip(1);
    }
    if (!s || ix->eof() || !inScope(ix->currentKey())) return 0;
    return ix->currentRecno();
  });
}

Status WorkArea::setScope(std::string prefix) {
  if (!controlling()) return Status(ErrorCode::Invalid, "a scope needs a controlling index");
  // Sets the prefix without moving; it takes effect at the next move or seek.
  scope_ = std::move(prefix);
  return {};
}

Status WorkArea::setRelation(WorkArea& child, const std::string& expression) {
  if (Status s = requireUsed(); !s) return s;
  if (&child == this) return Status(ErrorCode::Invalid, "a relation needs another work area");
  auto key = workspace_.keyCompiler()(*this, expression);
  if (!key) return key.status();
  // The child is held by pointer and must outlive the relation. The expression is compiled against
  // this area, the parent.
  relations_.push_back({&child, std::move(*key)});
  return followRelations();
}

Status WorkArea::followRelations() {
  for (Relation& rel : relations_) {
    if (!rel.child->used()) continue;
    auto v = rel.key->evaluate(*this);
    if (!v) return v.status();
    if (rel.child->controlling()) {
      // A hard seek: a child without a matching key goes to its end. The move also makes the child
      // follow its own relations, so chains of areas move together.
      auto r = rel.child->seek(*v, false, false);
      if (!r) return r.status();
    } else {
      // Without an index the value is a record number: 2.7 goes to 2, and a negative one to 0.
      if (Status s = rel.child->goTo(static_cast<uint32_t>(std::max(0.0, v->number))); !s) return s;
    }
  }
  return {};
}

// ---- writes -----------------------------------------------------------------------------------

Status WorkArea::put(int field, const KeyValue& value) {
  if (Status s = refuseInScan("write a field"); !s) return s;
  if (Status s = requireUsed(); !s) return s;
  if (field < 0 || field >= table_->fieldCount())
    return Status(ErrorCode::Invalid, table_->path() + ": no field number " + std::to_string(field + 1));
  // The keys as they were, before the first change: only under the lock that allows the change.
  if (!table_->eof() && (table_->exclusive() || table_->isLocked(table_->recno()))) {
    if (Status s = captureKeys(); !s) return s;
  }
  // Changes the record in memory. Disk and indexes follow at the next flush, which the next move
  // or unlock calls.
  return table_->put(field, value);
}

Status WorkArea::put(std::string_view name, const KeyValue& value) {
  int i = fieldIndex(name);
  if (i < 0) return Status(ErrorCode::Invalid, "Variable does not exist: " + std::string(name));
  return put(i, value);
}

Status WorkArea::setDeleted(bool deleted) {
  if (Status s = refuseInScan("delete or recall"); !s) return s;
  if (Status s = requireUsed(); !s) return s;
  return table_->setDeleted(deleted);
}

Status WorkArea::lockRecord() {
  if (Status s = refuseInScan("lock a record"); !s) return s;
  if (Status s = requireUsed(); !s) return s;
  if (Status s = flush(); !s) return s;
  if (table_->eof()) return Status(ErrorCode::Invalid, table_->path() + ": no current record to lock");
  uint32_t r = table_->recno();
  // A lock on just this record is kept. Otherwise, and also under a table lock, all locks are let
  // go before the record is locked.
  bool had = table_->isLocked(r) && !table_->fileLocked();
  if (!had) {
    if (Status s = table_->unlockAll(); !s) return s;
  }
  Status s = table_->lockRecord(r);
  // Dropped so that the next put captures the old keys under the new lock.
  keysCaptured_ = false;
  return s;
}

Status WorkArea::lockRecord(uint32_t recno) {
  if (Status s = refuseInScan("lock a record"); !s) return s;
  if (Status s = requireUsed(); !s) return s;
  if (Status s = flush(); !s) return s;
  Status s = table_->lockRecord(recno);
  // Captured keys concern the current record, so locking another one leaves them valid. Unlike the
  // form without a number, this one lets no other lock go first.
  if (recno == table_->recno()) keysCaptured_ = false;
  return s;
}

Status WorkArea::unlockRecord(uint32_t recno) {
  if (Status s = requireUsed(); !s) return s;
  // The change goes to the table and every index before the lock that allowed it is let go.
  if (Status s = flush(); !s) return s;
  return table_->unlockRecord(recno);
}

Status WorkArea::lockFile() {
  if (Status s = refuseInScan("lock the table"); !s) return s;
  if (Status s = requireUsed(); !s) return s;
  if (Status s = flush(); !s) return s;
  keysCaptured_ = false;
  return table_->lockFile();
}

Status WorkArea::unlockAll() {
  if (Status s = requireUsed(); !s) return s;
  // Written while the locks still cover the change; if that fails, they are kept for a retry.
  if (Status s = flush(); !s) return s;
  return table_->unlockAll();
}

Status WorkArea::append(bool releaseLocks) {
  if (Status s = refuseInScan("append"); !s) return s;
  if (Status s = requireUsed(); !s) return s;
  // The record being left must be finished first, as the pending marks describe a single record.
  if (Status s = flush(); !s) return s;
  Status s = table_->append(releaseLocks);
  eof_ = table_->eof();
  bof_ = false;
  found_ = false;
  keysCaptured_ = false;
  if (!s) return s;
  // The new record exists in the table from here on, but its keys wait for the next flush, when
  // its fields have been filled in. Without indexes nothing waits.
  appendPending_ = !indexes_.empty();
  return {};
}

Status WorkArea::commit() {
  if (Status s = requireUsed(); !s) return s;
  if (Status s = flush(); !s) return s;
  return table_->commit();
}

// ---- scans ------------------------------------------------------------------------------------

Status WorkArea::refuseInScan(const char* what) const {
  // Guards the calls that would change records or indexes under a running scan. Moves do not ask,
  // since the scan itself needs them.
  if (scanDepth_ == 0) return {};
  return Status(ErrorCode::Invalid, "cannot " + std::string(what) + " in work area " +
                                        (alias_.empty() ? std::to_string(number_) : alias_) +
                                        " while a read-only scan of it is running");
}

void WorkArea::beginScan() {
  // Scans may nest: just the outermost one sets up the holds, and endScan undoes them when the
  // count is back at 0.
  if (scanDepth_++ > 0 || !table_) return;
  // A change made before the scan is written now (an error shows at the next move).
  (void)flush();
  const ntx::HoldLimits limits{ReadScan::kHoldLimit, ReadScan::kHoldKeys, ReadScan::kHoldGap};
  // Each index keeps its lock over several reads within these limits. When it takes the lock
  // afresh, settle sees the new epoch and drops the records read ahead.
  for (OpenIndex& ix : indexes_) ix.file->beginHold(limits);
  table_->setReadAhead(ReadScan::kReadAhead, ReadScan::kHoldLimit);
}

void WorkArea::endScan() {
  // An end without a beginning is ignored, so the depth cannot fall below 0.
  if (scanDepth_ == 0 || --scanDepth_ > 0 || !table_) return;
  for (OpenIndex& ix : indexes_) ix.file->endHold();
  table_->setReadAhead(0, {});
}

// ---- Workspace --------------------------------------------------------------------------------

Workspace::Workspace(os::FileSystem* fileSystem)
    : fs_(fileSystem ? fileSystem : &os::localFileSystem()), compiler_(compileSimpleKey) {}

Workspace::~Workspace() { (void)closeAll(); }

WorkArea& Workspace::area(int number) {
  // Repeated calls for the same area skip the map lookup.
  if (number == lastNumber_ && lastArea_) return *lastArea_;
  auto& slot = areas_[number];
  // Made on first use and held by pointer, so references to an area stay valid when others are
  // added.
  if (!slot) slot = std::make_unique<WorkArea>(*this, number);
  lastNumber_ = number;
  lastArea_ = slot.get();
  return *slot;
}

Status Workspace::select(int number) {
  if (number < 0) return Status(ErrorCode::Invalid, "no work area " + std::to_string(number));
  // 0 asks for the lowest free area, which area creates if it is not there yet.
  current_ = number == 0 ? lowestFree() : number;
  area(current_);
  return {};
}

Status Workspace::select(std::string_view alias) {
  WorkArea* a = find(alias);
  if (!a) return Status(ErrorCode::NotFound, "Alias does not exist: " + std::string(alias));
  current_ = a->number();
  return {};
}

WorkArea* Workspace::find(std::string_view alias) {
  // Areas without a table are passed over; aliases compare without regard to case.
  for (auto& [n, a] : areas_)
    if (a->used() && sameName(a->alias(), alias)) return a.get();
  return nullptr;
}

// Unlike area, this never creates one: null means that the number was not used so far.
WorkArea* Workspace::existing(int number) {
  auto it = areas_.find(number);
  return it == areas_.end() ? nullptr : it->second.get();
}

int Workspace::lowestFree() const {
  int n = 1;
  for (const auto& [num, a] : areas_) {
    // Relies on the areas coming in ascending number. With 1, 2 and 4 in use the walk breaks at 4
    // and gives 3; an area that exists but has no table is free as well.
    if (num != n) break;
    if (!a->used()) return n;
    ++n;
  }
  return n;
}

Status Workspace::closeAll() {
  Status result;
  for (auto& [n, a] : areas_) {
    // An area whose changes cannot be written stays open, the rest are still closed, and the first
    // error is returned.
    Status s = a->close();
    if (result && !s) result = s;
  }
  current_ = 1;
  return result;
}

}  // namespace quiln::rdd
