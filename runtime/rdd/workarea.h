#pragma once
// Work areas: a table with its open indexes, the current record, EOF/BOF/FOUND, seeks and skips
// through the controlling index, relations and a key scope; one Workspace per workstation session.
//
// Index upkeep: every append and every field change reaches every open index of the area. A changed
// record is written when it is committed, when the area moves, when its locks are released and when
// it closes: the table record first, then each index in turn under its write lock. An appended record
// enters the indexes at that same moment (not at the append itself), as other xBase programs do.
//
// Index keys are xBase expressions. The area takes them through KeyExpression, produced by the
// workspace's KeyCompiler; a small built-in compiler (field names, + of character values, DTOS(),
// STR()) serves a workspace that is given none (the runtime alone, below the expression engine).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/status.h"
#include "runtime/dbf/table.h"
#include "runtime/dbf/transfer.h"
#include "runtime/ntx/ntx.h"

namespace quiln::rdd {

class WorkArea;
class Workspace;

using KeyValue = dbf::Value;  // C text, N number (with its width), D date or L logical

class KeyExpression {
 public:
  virtual ~KeyExpression() = default;
  virtual const std::string& text() const = 0;  // as typed; stored in the index header
  virtual Result<KeyValue> evaluate(WorkArea& area) = 0;
  // The same value as evaluate() into value, whose storage (a character value's text) is reused:
  // for loops over many records. A failure leaves value unspecified.
  virtual Status evaluateInto(WorkArea& area, KeyValue& value) {
    auto v = evaluate(area);
    if (!v) return v.status();
    value = std::move(*v);
    return {};
  }
};

using KeyCompiler =
    std::function<Result<std::unique_ptr<KeyExpression>>(WorkArea& area, const std::string& text)>;

// The built-in compiler: field names, DTOS(field), STR(field[, width[, decimals]]) and + between
// character values, without regard to case.
Result<std::unique_ptr<KeyExpression>> compileSimpleKey(WorkArea& area, const std::string& text);
// The same reader for the forms whose value no expression engine could give otherwise: one field
// (not a memo), or character fields and DTOS() of date fields joined by +. nullptr for anything else
// (numbers added, STR(), names that are not fields of the area).
std::unique_ptr<KeyExpression> compileFieldKey(WorkArea& area, const std::string& text);

struct OpenOptions {
  bool exclusive = false;
  bool readOnly = false;
};

class WorkArea {
 public:
  WorkArea(Workspace& workspace, int number);
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  Workspace& workspace() { return workspace_; }
  int number() const { return number_; }
  const std::string& alias() const { return alias_; }
  bool used() const { return table_ != nullptr; }
  // The open table, read only: its file, fields and locks. Writes go through the area, so that
  // every index hears of them.
  const std::string& path() const;
  const std::vector<dbf::Field>& fields() const;
  std::string_view raw(int field) const;  // the current record's bytes of a field
  bool exclusive() const { return table_ && table_->exclusive(); }
  bool readOnly() const { return table_ && table_->readOnly(); }
  bool isLocked(uint32_t recno) const { return table_ && table_->isLocked(recno); }
  bool fileLocked() const { return table_ && table_->fileLocked(); }
  const std::set<uint32_t>& lockedRecords() const;
  Result<dbf::TableCheck> check();  // commits first
  // A record's bytes by number, the area staying where it is (a changed record is written first).
  Result<std::string> readRecord(uint32_t recno);

  // Opens a table here, closing what was open (an error when that close fails). Alias: the file name without extension when empty.
  // Paths without an extension get ".dbf" (indexes ".ntx"); names match without regard to case.
  Status use(const std::string& path, const std::string& alias = {}, const OpenOptions& options = {});
  // Writes what is pending, then closes. When that write fails the area stays open with the change
  // kept, and the error is returned.
  Status close();

  // Indexes. The first open index is the controlling order; order 0 is natural order.
  // createIndex bulk-builds a new file over all records and makes it the only index.
  Status createIndex(const std::string& path, const std::string& keyText, bool unique = false);
  Status openIndex(const std::string& path);  // the key text is compiled through the workspace
  Status closeIndexes();
  Status setOrder(int order);
  int order() const { return order_; }
  size_t indexCount() const { return indexes_.size(); }
  ntx::Index* index(size_t i) { return i < indexes_.size() ? indexes_[i].file.get() : nullptr; }
  // The key index i holds (or would hold) for the current record, whatever the order.
  Result<std::string> keyFor(size_t i);
  Status reindex();
  // Exclusive: removes the deleted records, and those drop selects (never marked: a pack that does
  // not finish leaves every record as it was), and replaces every open index with one rebuilt.
  Status pack(const dbf::RecordCondition& drop = {});
  Status zap();   // exclusive: empties the table and every open index

  // Positioning, through the controlling index when there is one.
  Status goTop();
  Status goBottom();
  Status goTo(uint32_t recno);
  Status skip(int64_t n = 1);
  // Seeks a value in the controlling index (text: a prefix of the key). Soft: on the next greater
  // key when none is equal. Last: the last key equal to it. Returns FOUND.
  Result<bool> seek(const KeyValue& value, bool soft = false, bool last = false);
  Result<bool> seek(std::string_view text, bool soft = false, bool last = false) {
    return seek(KeyValue::character(std::string(text)), soft, last);
  }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  uint32_t recno() const;
  Result<uint32_t> recordCount();

  // Only records whose controlling key begins with prefix (the line grid of one ticket).
  Status setScope(std::string prefix);
  void clearScope() { scope_.reset(); }
  const std::optional<std::string>& scope() const { return scope_; }

  // Record numbers in controlling-index order within the scope (natural order without an index),
  // for dbf::copyRecords and dbf::writeDelimited on this area's table. The area's cursor moves; its
  // record does not until the next positioning.
  Result<dbf::RecordOrder> recordOrder();
  // Copies (dbf::copyRecords) and exports (dbf::writeDelimited) this area's table in the area's
  // order and scope, after writing what is pending.
  // target: the new table's options (its file system defaults to the workspace's).
  Status copyTo(const std::string& path, const dbf::RecordCondition& condition = {},
                dbf::TableOptions target = {});
  Result<uint32_t> writeDelimited(const std::string& textPath, const dbf::RecordCondition& condition = {});

  // Relations: after every move of this area, each child seeks the expression's value in its
  // controlling index (or goes to that record number when it has none).
  Status setRelation(WorkArea& child, const std::string& expression);
  void clearRelations() { relations_.clear(); }

  // The current record.
  int fieldIndex(std::string_view name) const;
  KeyValue get(int field) const;
  Result<KeyValue> get(std::string_view name) const;
  Status put(int field, const KeyValue& value);
  Status put(std::string_view name, const KeyValue& value);
  bool deleted() const;
  Status setDeleted(bool deleted);

  // Writes. lockRecord locks the current record after releasing the area's other locks (one try).
  Status lockRecord();
  // Locks record recno too, keeping the area's other locks (one try); unlocks one record after
  // writing a change to it.
  Status lockRecord(uint32_t recno);
  Status unlockRecord(uint32_t recno);
  Status lockFile();
  Status unlockAll();  // writes a changed record first
  // A blank record, current and locked; Locked when its lock is refused. releaseLocks false keeps
  // the locks already held (a file lock that must cover the append).
  Status append(bool releaseLocks = true);
  Status commit();

 private:
  friend class ReadScan;
  struct OpenIndex {
    std::unique_ptr<ntx::Index> file;
    std::unique_ptr<KeyExpression> key;
    ntx::KeyType type = ntx::KeyType::Character;
  };
  struct Relation {
    WorkArea* child;
    std::unique_ptr<KeyExpression> key;
  };

  Status requireUsed() const;
  Result<OpenIndex> prepareIndex(std::unique_ptr<KeyExpression> key);
  Result<std::string> keyOf(OpenIndex& index);  // the current record's key bytes
  Result<std::string> searchBytes(const OpenIndex& index, const KeyValue& value) const;
  Result<ntx::KeyList> collectKeys(OpenIndex& index);
  Status captureKeys();
  Status flush();  // the changed record to the table, then to every index
  Status packWithIndexes(const dbf::RecordCondition& drop);  // pack.cpp: table and indexes replaced together
  Status rebuildBeside(OpenIndex& index);  // a new file from the records, renamed over the old
  Status settle(uint32_t recno, bool eof);  // positions the table, then the related children
  Status settleFromCursor();
  Status followRelations();
  bool inScope(const std::string& key) const;
  ntx::Index* controlling() { return order_ > 0 ? indexes_[static_cast<size_t>(order_ - 1)].file.get() : nullptr; }
  void resetIndexes();

  Workspace& workspace_;
  int number_;
  std::string alias_;
  std::unique_ptr<dbf::Table> table_;
  std::vector<OpenIndex> indexes_;
  int order_ = 0;
  std::vector<Relation> relations_;
  std::optional<std::string> scope_;

  bool eof_ = true, bof_ = true, found_ = false;
  // The index entry the current record was reached through, when it was (order, key, record): a
  // walk steps on from that entry, so that an entry whose key no longer matches its record (a
  // writer killed between the record and the index) is passed once instead of looped back to.
  int entryOrder_ = 0;
  std::string entryKey_;
  uint32_t entryRecno_ = 0;
  bool appendPending_ = false;       // the current record was appended and is in no index yet
  std::vector<std::string> oldKeys_;  // keys of the current record before its first change
  std::vector<std::string> newKeys_;  // flush()'s keys, kept to reuse the vector
  bool keysCaptured_ = false;
  std::vector<bool> indexDone_;  // after a failed flush: the indexes already brought up to date
  bool indexRetry_ = false;      // a flush wrote the record but not every index
  bool journaled_ = false;       // the upkeep journal lists every open index (upkeep_journal.h)
  Status closeNow();             // closes even when writing fails

  // ReadScan: how many scans of this area live, and the controlling index's hold epoch that the
  // table's read-ahead block belongs to.
  int scanDepth_ = 0;
  uint64_t scanEpoch_ = 0;
  void beginScan();
  void endScan();
  Status refuseInScan(const char* what) const;

};

class Workspace {
 public:
  explicit Workspace(os::FileSystem* fileSystem = nullptr);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  os::FileSystem& fileSystem() { return *fs_; }
  void setKeyCompiler(KeyCompiler compiler) { compiler_ = std::move(compiler); }
  const KeyCompiler& keyCompiler() const { return compiler_; }

  WorkArea& area(int number);  // 1 and up; made on first use
  WorkArea& current() { return area(current_); }
  int currentNumber() const { return current_; }
  Status select(int number);               // 0 selects the lowest free area
  Status select(std::string_view alias);  // NotFound when no area has it
  WorkArea* find(std::string_view alias);
  int lowestFree() const;
  Status closeAll();
  // An area that has been made, or nullptr; never makes one.
  WorkArea* existing(int number);
  int highestArea() const { return areas_.empty() ? 0 : areas_.rbegin()->first; }
  // Changes whenever a table is opened or closed in any area, so cached name look-ups know to look
  // again.
  uint64_t generation() const { return generation_; }
  void touch() { ++generation_; }

 private:
  os::FileSystem* fs_;
  KeyCompiler compiler_;
  std::map<int, std::unique_ptr<WorkArea>> areas_;  // never erased: an area made stays where it is
  int lastNumber_ = 0;               // the last area() asked for (0: none yet), for expressions that
  WorkArea* lastArea_ = nullptr;     // read fields record after record
  int current_ = 1;
  uint64_t generation_ = 1;
};

}  // namespace quiln::rdd
