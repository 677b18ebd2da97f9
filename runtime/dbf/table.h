#pragma once
// A DBF table file: open shared or exclusive, fields, records, locks, append, pack and zap, with the
// bytes and the lock offsets of runtime/formats.md sections 1 and 3, so that other xBase programs can
// share the files with us at the same time.
//
// The record count always comes from the file size, never from the header, so it stays true while
// other workstations append. Shared opens read a record from disk at every positioning; an exclusive
// open keeps a read window and a write-behind buffer of appended records.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/coarse_clock.h"
#include "runtime/base/status.h"
#include "runtime/dbf/field.h"
#include "runtime/dbf/header.h"
#include "runtime/os/file.h"

namespace quiln::dbf {

// The byte-lock offsets of a lock scheme (runtime/formats.md 3.2).
struct LockScheme {
  uint64_t base = 1'000'000'000;      // header / append lock; record n at base + n
  uint64_t fileLength = 1'000'000'000;  // the table lock covers base + 1 .. base + fileLength
  static LockScheme clipper() { return {}; }                           // scheme 1, the default
  static LockScheme clipper2() { return {4'000'000'000, 294'967'295}; }  // scheme 6 (NTXLOCK2)
};

struct TableOptions {
  bool exclusive = false;
  bool readOnly = false;
  LockScheme lockScheme = LockScheme::clipper();
  os::FileSystem* fileSystem = nullptr;       // the local file system when null
  std::function<text::Date()> today{};        // header dates; the system date when empty
};

// What check() finds wrong with a table's file. An empty list means the file is sound.
// Selects records by number.
using RecordFilter = std::function<bool(uint32_t recno)>;

struct TableCheck {
  uint32_t records = 0;            // whole records in the file
  std::vector<std::string> faults;  // one line each, naming the file
};

class Table {
 public:
  // Opens path (matched without regard to case). Sharing when the share lock is refused.
  static Result<std::unique_ptr<Table>> open(const std::string& path, const TableOptions& options = {});
  // Creates (replacing) a table of that structure: names upper-cased and cut to 10 characters, C
  // widths up to 65534, D forced to 8 and L to 1. The file is left closed.
  static Status create(const std::string& path, const std::vector<FieldSpec>& fields,
                       const TableOptions& options = {});

  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Writes what is pending, the header after exclusive appends, and releases every lock.
  Status close();

  const std::string& path() const { return path_; }
  os::FileSystem& fileSystem() const { return options_.fileSystem ? *options_.fileSystem : os::localFileSystem(); }
  bool exclusive() const { return options_.exclusive; }
  bool readOnly() const { return options_.readOnly; }
  const LockScheme& lockScheme() const { return options_.lockScheme; }
  // An index that asks for another scheme switches the table to it; only while no lock is held.
  Status setLockScheme(const LockScheme& scheme);
  const Header& header() const { return header_; }
  const std::vector<Field>& fields() const { return header_.fields; }
  int fieldCount() const { return static_cast<int>(header_.fields.size()); }
  // Index of a field by name without regard to case; -1 when there is none.
  int fieldIndex(std::string_view name) const;

  // Whole records in the file: from the file size (shared) or as kept (exclusive).
  Result<uint32_t> recordCount();

  // Natural-order positioning. Each writes a changed current record first.
  uint32_t recno() const { return recno_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  Status goTo(uint32_t recno);  // beyond the last record: EOF, a blank record
  Status goTop();
  Status goBottom();
  Status skip(int64_t count = 1);
  // Reads the current record again from disk (after a lock, or to see another workstation's write).
  Status reread();
  // Shared opens, for a read-only walk: records are read ahead in blocks of up to `records` when
  // the walk stays near the last block (0 turns it off), and a block is used no longer than maxAge.
  // Records read by a jump and the record count are kept as long, so that a walk that comes back
  // to them (a relation's code table) reads nothing again.
  void setReadAhead(uint32_t records, std::chrono::microseconds maxAge);
  void dropReadAhead();

  // The current record.
  bool deleted() const { return current()[0] == '*'; }
  Value get(int field) const;
  std::string_view raw(int field) const;  // the field's bytes as stored
  std::string_view record() const { return {current(), header_.recordLength}; }
  // Field writes need a record or table lock on a shared table, and an open for writing.
  // Data width error: the field holds '*' and the status says so. Wrong type: Invalid.
  Status put(int field, const Value& value);
  Status put(std::string_view name, const Value& value);
  Status setDeleted(bool deleted);
  bool changed() const { return dirty_; }

  // Writes the current record if changed (and, exclusive, the write-behind buffer).
  Status commit();
  // Hands a changed current record to the table without forcing the write-behind buffer out.
  Status writeRecord();

  // Appends a blank record and makes it current. Shared: under the header lock (which waits), the
  // count from the file size and the new record locked with one try (Locked when that fails); the
  // header gets the new count and today's date at once. Exclusive: the header waits for close().
  // releaseLocks drops the table's other locks first, as an ordinary append does.
  Status append(bool releaseLocks = true);
  bool appendedRecord() const { return appended_; }  // the current record is one this open appended

  // Locks: one try each. Exclusive opens take no byte locks (and always succeed).
  Status lockRecord(uint32_t recno);
  Status unlockRecord(uint32_t recno);
  Status lockFile();
  Status unlockAll();
  bool isLocked(uint32_t recno) const { return fileLocked_ || locks_.count(recno) != 0; }
  bool fileLocked() const { return fileLocked_; }
  const std::set<uint32_t>& lockedRecords() const { return locks_; }

  // The header lock (waits until granted); used by the append and by callers that update a table's
  // files together.
  Status lockHeader();
  Status unlockHeader();

  // Exclusive only (formats.md 1.6). alongside: files whose new versions the caller has written and
  // synced beside them (dbf::packTempPath), to replace together with the table (pack_journal.h).
  // Records leftOut selects (by number) are left out as the deleted ones are.
  Status pack(const std::vector<std::string>& alongside = {}, const RecordFilter& leftOut = {});
  Status zap();

  // What is wrong with the file: partial last record, header count or record length differing, a
  // stray last byte.
  Result<TableCheck> check();

  // Raw record bytes, for copies between tables of one structure.
  Result<std::string> readRecord(uint32_t recno);
  Status appendRaw(std::string_view record);

 private:
  Table(std::unique_ptr<os::File> file, std::string path, TableOptions options, Header header);
  Status load(uint32_t recno);  // fills buffer_ (or view_) from disk, window or pending
  // The current record's bytes: in the read window (exclusive reads in order) or in buffer_.
  const char* current() const { return view_ ? view_ : buffer_.data(); }
  void own();  // a record read in place is copied to buffer_, to be changed there
  Status flushRecord();
  Status flushPending();
  Status writeHeader(uint32_t count);
  Status zapTail();
  Status requireWritable() const;
  Status widthError(int field) const;
  uint64_t recordOffset(uint32_t recno) const {
    return header_.headerLength + static_cast<uint64_t>(recno - 1) * header_.recordLength;
  }
  text::Date today() const;
  void indexNames();

  std::unique_ptr<os::File> file_;
  std::string path_;
  TableOptions options_;
  Header header_;
  // fieldIndex: an open-addressing table of field numbers by the hash of the upper-cased name
  // (-1 = empty slot), a power of two at least four times the field count; the first field of a name
  // wins.
  std::vector<int32_t> nameSlots_;

  uint32_t recno_ = 1;
  bool eof_ = true, bof_ = true;
  std::string buffer_;
  const char* view_ = nullptr;  // the current record inside window_, read in place (buffer_ then stale)
  std::string blank_;  // a blank record, for appends
  bool dirty_ = false;
  bool appended_ = false;

  // Exclusive: the count kept in memory, appended records not yet written, a read window.
  uint32_t count_ = 0;
  uint32_t pendingFirst_ = 0;  // first record held in pending_ (0: none)
  std::string pending_;
  uint32_t windowFirst_ = 0;
  uint32_t windowCount_ = 0;
  std::string window_;
  uint32_t lastLoaded_ = 0;  // a read of the next record fills the window; random reads take one
  bool headerDirty_ = false;
  // Exclusive (and shared during a read-ahead): records from random reads, one slot per hash of the
  // record number (tag 0 = empty).
  char* recentSlot(uint32_t recno, bool make);  // nullptr when not kept (and make is false)
  void forgetRecent();
  std::vector<uint32_t> recentTags_;
  std::string recentData_;
  unsigned recentBits_ = 0;

  // Shared read-ahead (setReadAhead).
  Status loadAhead(uint32_t recno, bool* loaded);
  uint32_t aheadLimit_ = 0;
  std::chrono::microseconds aheadAge_{0};
  uint32_t aheadFirst_ = 0;
  uint32_t aheadCount_ = 0;
  CoarseClock::time_point aheadRead_;
  std::string ahead_;
  CoarseClock::time_point aheadSince_;  // since when the kept records and count hold
  std::optional<uint32_t> aheadKnownCount_;
  bool aheadRecent_ = false;  // the recent slots hold records of this read-ahead
  void ageReadAhead(CoarseClock::time_point now);
  void toEof(uint32_t count);

  char* head_ = nullptr;  // shared, writable: the first bytes mapped (os::File::mapHead)
  std::set<uint32_t> locks_;
  bool fileLocked_ = false;
  bool closed_ = false;
};

}  // namespace quiln::dbf
