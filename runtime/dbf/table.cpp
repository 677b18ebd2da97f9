// A DBF table file: records, positioning, locks, appends, pack and zap; the header bytes are in header.cpp.
#include "runtime/dbf/table.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>

#include "runtime/base/little_endian.h"
#include "runtime/dbf/pack_journal.h"
#include "runtime/os/path.h"
#include "runtime/os/wait.h"
#include "runtime/text/casefold.h"

namespace quiln::dbf {

namespace {

// The first byte of a record is its deletion flag, and these are the two values written there. The
// fields follow it.
constexpr char kLive = ' ';
constexpr char kDeletedMark = '*';
// The most a sequential read in an exclusive table fetches at once. With records of 100 bytes a
// window holds 655 of them.
constexpr size_t kWindowBytes = 64 * 1024;
// Records appended in an exclusive table are collected in memory until they reach this size, then
// written together.
constexpr size_t kPendingBytes = 1024 * 1024;
constexpr size_t kRecentBytes = 1024 * 1024;  // records kept from random reads (exclusive opens)

// The local calendar date. tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
text::Date systemToday() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return text::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

os::FileSystem& fsOf(const TableOptions& o) { return o.fileSystem ? *o.fileSystem : os::localFileSystem(); }

// FNV-1a over the upper-cased bytes, so that names differing only in case hash alike, mixed so
// that the low bits (the slot) differ for names alike but for a letter or two.
uint32_t nameHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(text::upperAscii(c));
    h *= 16777619u;
  }
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  return h;
}

// A stored name against the one asked for: the same bytes (callers mostly write names as stored),
// else the same without regard to case.
bool sameName(const std::string& stored, std::string_view name) {
  if (stored.size() != name.size()) return false;
  return std::memcmp(stored.data(), name.data(), name.size()) == 0 || text::equalsNoCase(stored, name);
}

}  // namespace

Table::Table(std::unique_ptr<os::File> file, std::string path, TableOptions options, Header header)
    : file_(std::move(file)), path_(std::move(path)), options_(std::move(options)), header_(std::move(header)) {
  // A record of blanks is a live one with blank fields, since the live flag is itself a blank. The
  // copy in blank_ serves each append.
  buffer_.assign(header_.recordLength, ' ');
  blank_ = buffer_;
  indexNames();
}

void Table::indexNames() {
  // An open-addressed table whose size is a power of two, so that a mask picks the slot, and at
  // least four times the field count, so that a probe is sure to meet an empty slot and stop. With
  // 20 fields it grows from 16 to 128 slots, as 64 is below 80.
  size_t slots = 16;
  while (slots < 4 * header_.fields.size()) slots *= 2;
  nameSlots_.assign(slots, -1);
  const size_t mask = slots - 1;
  for (size_t i = 0; i < header_.fields.size(); ++i) {
    const std::string& name = header_.fields[i].name;
    for (size_t s = nameHash(name) & mask;; s = (s + 1) & mask) {
      const int32_t at = nameSlots_[s];
      if (at < 0) {
        nameSlots_[s] = static_cast<int32_t>(i);
        break;
      }
      // When two fields share a name, the name finds the first; the later one can still be reached
      // by its number.
      if (text::equalsNoCase(header_.fields[static_cast<size_t>(at)].name, name)) break;  // the first one stays
    }
  }
}

// An error met here is lost. A caller who must know whether the last changes reached the file
// calls close() first; the second call then does nothing.
Table::~Table() { (void)close(); }

Result<std::unique_ptr<Table>> Table::open(const std::string& rawPath, const TableOptions& options) {
  std::string path = fsOf(options).resolveNoCase(rawPath);
  // Must come before the file is opened: finishing a committed pack renames a new file over this
  // path, and a handle taken earlier would be on the replaced one.
  if (Status s = finishPack(fsOf(options), path); !s) return s;
  os::OpenOptions oo;
  oo.write = !options.readOnly;
  oo.share = options.exclusive ? os::ShareMode::Exclusive : os::ShareMode::Shared;
  auto file = fsOf(options).open(path, oo);
  if (!file) return file.status();
  auto size = (*file)->size();
  if (!size) return size.status();
  // The header and the field list: 32 bytes first, then as many as the header length says.
  std::string bytes(kHeaderSize, '\0');
  auto got = (*file)->read(0, std::span<char>(bytes.data(), bytes.size()));
  if (!got) return got.status();
  bytes.resize(*got);
  if (uint16_t hl = announcedHeaderLength(bytes); hl > kHeaderSize) {
    // A header length beyond the end of the file is not followed. parseHeader then gets just the
    // first bytes, together with the file's size, and decides.
    if (hl <= *size) {
      bytes.resize(hl);
      got = (*file)->read(0, std::span<char>(bytes.data(), bytes.size()));
      if (!got) return got.status();
      bytes.resize(*got);
    }
  }
  auto header = parseHeader(bytes, *size, path);
  if (!header) return header.status();
  std::unique_ptr<Table> t(new Table(std::move(*file), path, options, std::move(*header)));
  // Every shared append rewrites the header: in place, where the disk allows.
  if (!options.exclusive && !options.readOnly) t->head_ = t->file_->mapHead(kHeaderSize);
  // The count comes from the file's size, not from the number stored in the header. The division
  // drops an end-of-file byte or a partial record: with a header of 97 bytes, records of 10 and a
  // file of 128, 31 / 10 gives 3 records.
  t->count_ = static_cast<uint32_t>((*size - t->header_.headerLength) / t->header_.recordLength);
  if (Status s = t->goTop(); !s) return s;
  return t;
}

Status Table::create(const std::string& rawPath, const std::vector<FieldSpec>& specs, const TableOptions& options) {
  std::string path = fsOf(options).resolveNoCase(rawPath);
  // Encoded before the file is opened, so that a field list that is refused leaves an existing
  // file of that name untouched.
  auto head = encodeHeader(specs, options.today ? options.today() : systemToday(), path);
  if (!head) return head.status();

  os::OpenOptions oo;
  oo.create = true;
  oo.share = os::ShareMode::Exclusive;
  auto file = fsOf(options).open(path, oo);
  if (!file) return file.status();
  // A longer file that was already there would otherwise keep its old bytes after the new header
  // and have them counted as records.
  if (Status s = (*file)->truncate(0); !s) return s;
  return (*file)->write(0, *head);
}

// Writes what is still in memory, then lets go of the file. The order matters: the current record
// may live in the pending block, so it is flushed first, then the block, then the header that
// counts them. The first error is the one returned, and the table ends up closed in either case. A
// second call returns success.
Status Table::close() {
  if (closed_ || !file_) return {};
  Status result = flushRecord();
  if (Status s = flushPending(); result && !s) result = s;
  // After a failed flush the header is left alone, so that it does not count records that were not
  // written.
  if (headerDirty_ && result) {
    // Exclusive appends: the count and date now, an end-of-file byte, nothing after it.
    result = writeHeader(count_);
    if (result) {
      // The offset of the record after the last one is where the data ends, so the end-of-file
      // byte goes there.
      uint64_t end = recordOffset(count_ + 1);
      char eof = kEndOfFile;
      result = file_->write(end, std::span<const char>(&eof, 1));
      if (result) result = file_->truncate(end + 1);
    }
    headerDirty_ = false;
  }
  (void)unlockAll();
  // Set after unlockAll(), which does nothing on a table already marked closed.
  closed_ = true;
  // The pointer came from the file's own mapping, so it is dropped before the file is.
  head_ = nullptr;
  file_.reset();  // drops the share lock and any byte lock still held
  return result;
}

int Table::fieldIndex(std::string_view name) const {
  // Names compare like xBase identifiers: case-insensitively, trailing blanks ignored.
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  const size_t mask = nameSlots_.size() - 1;
  // Probes in the same order as indexNames() filled the slots, so an empty slot proves that the
  // name is absent.
  for (size_t s = nameHash(name) & mask;; s = (s + 1) & mask) {
    const int32_t at = nameSlots_[s];
    if (at < 0) return -1;
    if (sameName(header_.fields[static_cast<size_t>(at)].name, name)) return at;
  }
}

// In an exclusive table count_ is the truth and includes records not yet written. In a shared one
// others may append, so the count is taken from the file's size, or, with read-ahead on, from a
// count remembered for at most the allowed age. count_ is brought up to date on the way.
Result<uint32_t> Table::recordCount() {
  if (closed_) return Status(ErrorCode::Invalid, path_ + ": table is closed");
  if (options_.exclusive) return count_;
  if (aheadLimit_ != 0) {
    ageReadAhead(CoarseClock::now());
    if (aheadKnownCount_) return *aheadKnownCount_;
  }
  auto size = file_->size();
  if (!size) return size.status();
  // A file shorter than its header counts as empty; without the test the unsigned subtraction
  // would wrap to a huge number.
  uint64_t n = *size < header_.headerLength ? 0 : (*size - header_.headerLength) / header_.recordLength;
  count_ = static_cast<uint32_t>(n);
  if (aheadLimit_ != 0) aheadKnownCount_ = count_;
  return count_;
}

text::Date Table::today() const { return options_.today ? options_.today() : systemToday(); }

// A cache with one possible slot per record number; two numbers that fall on the same slot
// displace each other. Tag 0 marks an empty slot, as records count from 1. Without make, a null
// result means the record is not held. With make the slot is claimed at once, so the caller must
// fill it with a whole record straight away.
char* Table::recentSlot(uint32_t recno, bool make) {
  if (recentTags_.empty()) {
    if (!make) return nullptr;
    const size_t rl = header_.recordLength;
    // From 16 slots, doubling up to 65536 while the doubled data still fits kRecentBytes. With
    // records of 100 bytes it stops at 8192 slots, 819200 bytes.
    recentBits_ = 4;
    while (recentBits_ < 16 && (size_t{2} << recentBits_) * rl <= kRecentBytes) ++recentBits_;
    recentTags_.assign(size_t{1} << recentBits_, 0);
    recentData_.resize(recentTags_.size() * rl);
  }
  uint32_t h = recno;  // mixed well, so that records a fixed distance apart spread over the slots
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  size_t slot = h & ((size_t{1} << recentBits_) - 1);
  if (!make && recentTags_[slot] != recno) return nullptr;
  recentTags_[slot] = recno;
  return recentData_.data() + slot * header_.recordLength;
}

// Clearing the tags is enough; the storage stays for reuse.
void Table::forgetRecent() {
  std::fill(recentTags_.begin(), recentTags_.end(), 0);
}

// Switches read-ahead on for a shared table, or off with 0 records. maxAge bounds how long records
// and the count may be served from memory while other workstations write. An exclusive table keeps
// it off, having its own window.
void Table::setReadAhead(uint32_t records, std::chrono::microseconds maxAge) {
  dropReadAhead();
  aheadLimit_ = options_.exclusive ? 0 : records;
  aheadAge_ = maxAge;
  aheadSince_ = CoarseClock::now();
  if (aheadLimit_ == 0) std::string().swap(ahead_);
}

void Table::dropReadAhead() {
  aheadCount_ = 0;
  aheadKnownCount_.reset();
  // The recent records are cleared just when read-ahead has put some there, which spares a pass
  // over the tags.
  if (aheadRecent_) forgetRecent();
  aheadRecent_ = false;
}

// Everything read ahead is dropped together once aheadAge_ has passed since the last such drop.
// What is kept was read after that moment, so none of it outlives the limit.
void Table::ageReadAhead(CoarseClock::time_point now) {
  if (!CoarseClock::passed(now, aheadSince_, aheadAge_)) return;
  dropReadAhead();
  aheadSince_ = now;
}

// The position after the last record: recno_ is one past the count and the fields read as blanks.
// view_ is cleared so that the blanks, not a record in the window, are what is seen.
void Table::toEof(uint32_t count) {
  appended_ = false;
  recno_ = count + 1;
  eof_ = true;
  view_ = nullptr;
  buffer_.assign(header_.recordLength, ' ');
}

// Serves a record of a shared table from the block read ahead, from the recent records, or by a
// new read. loaded stays false, with a success status, when the record was not found; load() then
// settles whether that means the end of the table.
Status Table::loadAhead(uint32_t recno, bool* loaded) {
  const size_t rl = header_.recordLength;
  const auto now = CoarseClock::now();
  ageReadAhead(now);
  const bool fresh = aheadCount_ != 0 && !CoarseClock::passed(now, aheadRead_, aheadAge_);
  if (!fresh || recno < aheadFirst_ || recno >= aheadFirst_ + aheadCount_) {
    if (const char* slot = aheadRecent_ ? recentSlot(recno, false) : nullptr) {
      view_ = nullptr;
      buffer_.assign(slot, rl);
      *loaded = true;
      return {};
    }
    if (aheadKnownCount_ && recno > *aheadKnownCount_) return {};  // past the end
    // A block when the walk is near the last one (records appended in order are read in index
    // order mostly one after another); a single record for a jump.
    const uint32_t n = aheadLimit_;
    // Near means within one block's length of either side of the last block. With 32 records from
    // 100 on and a limit of 32, records 68 to 164 bring in a new block, and others are read
    // singly.
    const bool near = fresh && recno + n >= aheadFirst_ && recno <= aheadFirst_ + aheadCount_ + n;
    uint32_t first = recno, count = 1;
    if (near) {
      count = n;
      // The block is laid so that it ends at the wanted record: 99 with a limit of 32 reads 68 to
      // 99. Close to the start it begins at 1 instead.
      if (recno < aheadFirst_) first = recno >= n ? recno - n + 1 : 1;  // walking backwards
    }
    ahead_.resize(static_cast<size_t>(count) * rl);
    auto got = file_->read(recordOffset(first), std::span<char>(ahead_.data(), ahead_.size()));
    if (!got) return got.status();
    aheadFirst_ = first;
    // Whole records only; an end-of-file byte caught by the read falls away in the division.
    aheadCount_ = static_cast<uint32_t>(*got / rl);
    aheadRead_ = now;
    // A short block ends at the last record.
    if (aheadCount_ < count && aheadCount_ != 0) aheadKnownCount_ = first + aheadCount_ - 1;
    if (recno >= aheadFirst_ + aheadCount_) {
      // The block does not hold the record, so it is marked empty and later loads do not take it
      // for a valid one.
      aheadCount_ = 0;
      return {};  // past the end
    }
    // Also kept among the recent records, so that a jump back finds it after the block has been
    // replaced.
    std::memcpy(recentSlot(recno, true), ahead_.data() + (recno - aheadFirst_) * rl, rl);
    aheadRecent_ = true;
  }
  view_ = nullptr;
  buffer_.assign(ahead_, (recno - aheadFirst_) * rl, rl);
  *loaded = true;
  return {};
}

// Makes recno the current record, trying the cheapest source first. It sets recno_, eof_ and
// appended_ but leaves bof_ to its callers. It does not write a changed record: the caller must
// have flushed it, since buffer_ is overwritten here.
Status Table::load(uint32_t recno) {
  const size_t rl = header_.recordLength;
  if (aheadLimit_ != 0 && recno != 0) {
    bool loaded = false;
    if (Status s = loadAhead(recno, &loaded); !s) return s;
    if (loaded) {
      appended_ = false;
      recno_ = recno;
      eof_ = false;
      // The record may have been appended by another workstation, so the known count is raised to
      // cover it.
      count_ = std::max(count_, recno);
      return {};
    }
    if (aheadKnownCount_ && recno > *aheadKnownCount_) {
      toEof(*aheadKnownCount_);
      return {};
    }
  }
  if (!options_.exclusive && recno != 0) {
    // A whole record read proves it exists; the file size is needed only past the end. Bytes the
    // file is known to hold are copied from its mapping where the disk allows.
    own();
    buffer_.resize(rl);
    auto in = file_->readInPlace(recordOffset(recno), std::span<char>(buffer_.data(), rl));
    if (!in) return in.status();
    // Stands for a complete read when the bytes came from the mapping; the file read below
    // replaces it otherwise.
    Result<size_t> got = rl;
    // A flag that is neither blank nor '*' may be the zeros a mapping shows past a file's end
    // when a program shortened it: the file itself says which.
    if (!*in || (buffer_[0] != ' ' && buffer_[0] != '*'))
      got = file_->read(recordOffset(recno), std::span<char>(buffer_.data(), rl));
    if (!got) return got.status();
    if (*got == rl) {
      appended_ = false;
      recno_ = recno;
      eof_ = false;
      count_ = std::max(count_, recno);
      return {};
    }
  }
  auto count = recordCount();
  if (!count) return count.status();
  appended_ = false;
  // Record 0 does not exist, so it leads to the end of the file like a number beyond the count.
  if (recno == 0 || recno > *count) {
    toEof(*count);
    return {};
  }
  recno_ = recno;
  eof_ = false;
  // Records from pendingFirst_ on are not in the file yet and are taken from memory. With
  // pendingFirst_ at 101, record 103 starts two record lengths into the block.
  if (pendingFirst_ != 0 && recno >= pendingFirst_) {
    view_ = nullptr;
    buffer_.assign(pending_, (recno - pendingFirst_) * rl, rl);
    return {};
  }
  if (options_.exclusive) {
    if (windowCount_ == 0 || recno < windowFirst_ || recno >= windowFirst_ + windowCount_) {
      // The window must stop at the last record in the file; those after it are still in pending_.
      uint32_t onDisk = pendingFirst_ != 0 ? pendingFirst_ - 1 : *count;
      // Only the record right after the last one loaded counts as sequential. A jump to 500 reads
      // that record alone; the step to 501 then fills a window from 501 on.
      if (recno != lastLoaded_ + 1) {
        // A random read (a seek, a relation): one record, kept among the recent ones.
        lastLoaded_ = recno;
        own();
        if (const char* slot = recentSlot(recno, false)) {
          buffer_.assign(slot, rl);
          return {};
        }
        buffer_.resize(rl);
        auto got = file_->read(recordOffset(recno), std::span<char>(buffer_.data(), rl));
        if (!got) return got.status();
        if (*got != rl) return Status(ErrorCode::Io, path_ + ": record " + std::to_string(recno) + " cannot be read");
        std::memcpy(recentSlot(recno, true), buffer_.data(), rl);
        return {};
      }
      // At least one record, even when a single one is longer than the window.
      uint32_t n = static_cast<uint32_t>(std::max<size_t>(1, kWindowBytes / rl));
      n = std::min(n, onDisk - recno + 1);
      own();  // the window's bytes are about to change
      window_.resize(static_cast<size_t>(n) * rl);
      auto got = file_->read(recordOffset(recno), std::span<char>(window_.data(), window_.size()));
      if (!got) return got.status();
      windowFirst_ = recno;
      windowCount_ = static_cast<uint32_t>(*got / rl);
      if (windowCount_ == 0) return Status(ErrorCode::Io, path_ + ": record " + std::to_string(recno) + " cannot be read");
    }
    // Read in place: a change copies the record to buffer_ first (own()).
    view_ = window_.data() + static_cast<size_t>(recno - windowFirst_) * rl;
    lastLoaded_ = recno;
    return {};
  }
  // A shared table comes here when the read above was short and yet the count covers the record,
  // for instance because another workstation appended it in between.
  own();
  buffer_.resize(rl);
  auto got = file_->read(recordOffset(recno), std::span<char>(buffer_.data(), rl));
  if (!got) return got.status();
  if (*got != rl) return Status(ErrorCode::Io, path_ + ": record " + std::to_string(recno) + " cannot be read");
  return {};
}

// Turns a record seen in place in the window into a copy in buffer_. Needed before a change, so
// that the window keeps matching the file until the record is written, and before the window is
// refilled, which would leave view_ on other bytes.
void Table::own() {
  if (!view_) return;
  buffer_.assign(view_, header_.recordLength);
  view_ = nullptr;
}

// Writes the current record if it was changed. At most one record is changed at a time, because
// each move flushes before it loads; recno_ must therefore still be that record's number when this
// runs.
Status Table::flushRecord() {
  if (!dirty_) return {};
  // The block read ahead may hold the record as it was before the change.
  aheadCount_ = 0;
  const size_t rl = header_.recordLength;
  // A record not yet in the file is changed in the pending block and goes out with it.
  if (pendingFirst_ != 0 && recno_ >= pendingFirst_) {
    std::memcpy(pending_.data() + (recno_ - pendingFirst_) * rl, buffer_.data(), rl);
    dirty_ = false;
    return {};
  }
  // One write of the whole record: never a partial one. A failed write leaves the record changed,
  // so that the next commit, move or close tries again instead of reporting success.
  if (Status s = file_->write(recordOffset(recno_), buffer_); !s) return s;
  dirty_ = false;
  // The copies in the window and among the recent records are brought up to date, or a later load
  // would show the old contents.
  if (windowCount_ != 0 && recno_ >= windowFirst_ && recno_ < windowFirst_ + windowCount_)
    std::memcpy(window_.data() + (recno_ - windowFirst_) * rl, buffer_.data(), rl);
  if (char* slot = recentSlot(recno_, false)) std::memcpy(slot, buffer_.data(), rl);
  return {};
}

// Writes the block of appended records in one piece. pendingFirst_ is the number of its first
// record, and 0 means that there is none.
Status Table::flushPending() {
  if (pendingFirst_ == 0) return {};
  if (Status s = file_->write(recordOffset(pendingFirst_), pending_); !s) {
    // Whatever part reached the file would count as records: cut it off and keep the buffer for
    // the next try.
    (void)file_->truncate(recordOffset(pendingFirst_));
    return s;
  }
  pendingFirst_ = 0;
  pending_.clear();
  return {};
}

// Passes on the change to the current record but leaves appended records in memory; commit()
// writes those too.
Status Table::writeRecord() {
  if (closed_) return Status(ErrorCode::Invalid, path_ + ": table is closed");
  return flushRecord();
}

Status Table::commit() {
  if (closed_) return Status(ErrorCode::Invalid, path_ + ": table is closed");
  if (Status s = flushRecord(); !s) return s;
  appended_ = false;
  // The header's count is not written here: in an exclusive table it stays due until close, pack
  // or zap.
  return flushPending();
}

Status Table::goTo(uint32_t recno) {
  if (closed_) return Status(ErrorCode::Invalid, path_ + ": table is closed");
  // A failed write stops the move, so the changed record stays current and can be tried again.
  if (Status s = flushRecord(); !s) return s;
  Status s = load(recno);
  bof_ = eof_;  // a record number outside the table: EOF and BOF both
  return s;
}

Status Table::goTop() {
  Status s = goTo(1);
  bof_ = eof_;
  return s;
}

Status Table::goBottom() {
  if (closed_) return Status(ErrorCode::Invalid, path_ + ": table is closed");
  auto count = recordCount();
  if (!count) return count.status();
  // An empty table has no last record; asking for record 1 gives the end of the file there.
  Status s = goTo(*count == 0 ? 1 : *count);
  bof_ = eof_;
  return s;
}

// Moves n records from the current one. Before the first it stops on record 1 with BOF set, and
// past the last it goes to the end of the file. From record 3, a skip of -5 aims at -2 and lands
// on 1.
Status Table::skip(int64_t n) {
  if (closed_) return Status(ErrorCode::Invalid, path_ + ": table is closed");
  auto count = recordCount();
  if (!count) return count.status();
  int64_t target = static_cast<int64_t>(recno_) + n;
  // Backward from the end of the file the steps are counted from the present end, as others may
  // have appended since recno_ was set. With 10 records, -1 gives record 10.
  if (eof_ && n < 0) target = static_cast<int64_t>(*count) + 1 + n;
  if (target < 1) {
    // Before the first record: BOF, staying on record 1.
    Status s = goTo(1);
    bof_ = true;
    return s;
  }
  if (target > static_cast<int64_t>(*count)) {
    Status s = goTo(*count + 1);
    bof_ = *count == 0;
    return s;
  }
  Status s = goTo(static_cast<uint32_t>(target));
  bof_ = false;
  return s;
}

// Loads the current record afresh from the file, past the copies held in memory. An unwritten
// change is thrown away, so the lock methods call this just for an unchanged record.
Status Table::reread() {
  if (closed_) return Status(ErrorCode::Invalid, path_ + ": table is closed");
  if (eof_) return {};
  bool wasAppended = appended_;
  bool b = bof_;
  windowCount_ = 0;  // the window may hold an older copy
  dropReadAhead();
  forgetRecent();
  dirty_ = false;
  Status s = load(recno_);
  // load() clears the mark of a newly appended record; reading it again does not change that it is
  // one.
  appended_ = wasAppended;
  bof_ = b;
  return s;
}

// A field number out of range throws here, where put() returns a status.
Value Table::get(int field) const {
  const Field& f = header_.fields.at(static_cast<size_t>(field));
  return decodeField(f, record().substr(f.offset, f.width));
}

// A view of the record's own bytes without decoding. It holds until the next move or change of the
// record.
std::string_view Table::raw(int field) const {
  const Field& f = header_.fields.at(static_cast<size_t>(field));
  return record().substr(f.offset, f.width);
}

// The conditions for a change: an open, writable table, a current record and, in a shared table, a
// lock on that record.
Status Table::requireWritable() const {
  if (closed_) return Status(ErrorCode::Invalid, path_ + ": table is closed");
  if (options_.readOnly) return Status(ErrorCode::Invalid, path_ + ": table is open read-only");
  if (eof_) return Status(ErrorCode::Invalid, path_ + ": no current record (end of file)");
  if (!options_.exclusive && !isLocked(recno_))
    return Status(ErrorCode::Locked, path_ + ": record " + std::to_string(recno_) + " is not locked");
  return {};
}

Status Table::widthError(int field) const {
  return Status(ErrorCode::Width, "Data width error: " + header_.fields[static_cast<size_t>(field)].name +
                                        " in " + path_);
}

Status Table::put(int field, const Value& value) {
  // Fields are numbered from 0 here, while the message counts from 1.
  if (field < 0 || field >= fieldCount())
    return Status(ErrorCode::Invalid, path_ + ": no field number " + std::to_string(field + 1));
  if (Status s = requireWritable(); !s) return s;
  const Field& f = header_.fields[static_cast<size_t>(field)];
  // Float fields take Numeric values; the other types must match exactly.
  FieldType want = f.type == FieldType::Float ? FieldType::Numeric : f.type;
  if (f.type == FieldType::Memo)
    return Status(ErrorCode::Invalid, path_ + ": memo field " + f.name + " is not supported");
  if (value.type != want) return Status(ErrorCode::Invalid, "Data type error: " + f.name + " in " + path_);
  own();
  // Set before encoding, so a value that does not fit also leaves the record marked as changed,
  // and what encodeField left in the field goes out with the next flush.
  dirty_ = true;
  if (!encodeField(f, value, buffer_.data() + f.offset)) return widthError(field);
  return {};
}

Status Table::put(std::string_view name, const Value& value) {
  int i = fieldIndex(name);
  if (i < 0) return Status(ErrorCode::Invalid, path_ + ": no field " + std::string(name));
  return put(i, value);
}

// Changes the flag alone. The record keeps its place, number and contents until a pack, so it can
// be recalled.
Status Table::setDeleted(bool deleted) {
  if (Status s = requireWritable(); !s) return s;
  own();
  buffer_[0] = deleted ? kDeletedMark : kLive;
  dirty_ = true;
  return {};
}

// Stamps the count and today's date into the kept header bytes, then writes them through the
// mapping if there is one, else to the file.
Status Table::writeHeader(uint32_t count) {
  stampHeader(header_.raw.data(), count, today());
  header_.storedCount = count;
  if (head_) {
    std::memcpy(head_, header_.raw.data(), kHeaderSize);
    return {};
  }
  return file_->write(0, header_.raw);
}

// Adds a blank record and makes it current and locked, ready for put(). An exclusive table just
// extends the pending block; a shared one writes the record and the header at once, under the
// header lock.
Status Table::append(bool releaseLocks) {
  aheadCount_ = 0;
  if (closed_) return Status(ErrorCode::Invalid, path_ + ": table is closed");
  if (options_.readOnly) return Status(ErrorCode::Invalid, path_ + ": table is open read-only");
  if (Status s = flushRecord(); !s) return s;
  const std::string& blank = blank_;
  if (options_.exclusive) {
    if (releaseLocks) (void)unlockAll();
    // The first record of a new block fixes where the block will be written.
    if (pendingFirst_ == 0) pendingFirst_ = count_ + 1;
    pending_ += blank;
    ++count_;
    headerDirty_ = true;
    if (pending_.size() >= kPendingBytes) {
      if (Status s = flushPending(); !s) return s;
    }
    recno_ = count_;
    eof_ = bof_ = false;
    view_ = nullptr;
    buffer_ = blank;
    appended_ = true;
    // No byte is locked in an exclusive table; the number is noted so that the record counts as
    // locked, as in a shared one.
    locks_.insert(recno_);
    return {};
  }
  if (releaseLocks) {
    if (Status s = unlockAll(); !s) return s;
  }
  // The sequence other xBase programs expect: header lock, count from size, lock N + 1, blank record,
  // header, unlock. Never wait for the record lock while the header lock is held.
  if (Status s = lockHeader(); !s) return s;
  Status result;
  uint32_t n = 0;
  if (auto count = recordCount(); !count) {
    result = count.status();
  } else {
    n = *count;
    result = file_->lock(options_.lockScheme.base + n + 1, 1, os::LockType::Write, false);
    if (result) {
      locks_.insert(n + 1);
      result = file_->write(recordOffset(n + 1), blank);
      if (result) result = writeHeader(n + 1);
      if (!result) {
        // Under the header lock no one else appends: take back what part of the record was written.
        (void)file_->truncate(recordOffset(n + 1));
        (void)file_->unlock(options_.lockScheme.base + n + 1, 1);
        locks_.erase(n + 1);
      }
    } else if (result.code() == ErrorCode::Locked) {
      result = Status(ErrorCode::Locked, path_ + ": append refused, record " + std::to_string(n + 1) + " is locked");
    }
  }
  // The header lock is released whether or not the append worked, or other workstations could not
  // append. The append's own error is reported first.
  Status u = unlockHeader();
  if (!result) return result;
  if (!u) return u;
  count_ = n + 1;
  recno_ = n + 1;
  eof_ = bof_ = false;
  view_ = nullptr;
  buffer_ = blank;
  appended_ = true;
  return {};
}

Status Table::setLockScheme(const LockScheme& scheme) {
  // A held lock would later be released at the new scheme's bytes, leaving the old ones locked.
  if (!locks_.empty() || fileLocked_)
    return Status(ErrorCode::Invalid, path_ + ": lock scheme changed while locks are held");
  options_.lockScheme = scheme;
  return {};
}

// The header's lock is the byte at the scheme's base, and record r has the byte at base + r, so
// the two never meet. Unlike the record and file locks, this one waits.
Status Table::lockHeader() {
  if (options_.exclusive || closed_) return {};
  return os::lockWaiting(*file_, options_.lockScheme.base, 1,
                         options_.readOnly ? os::LockType::Read : os::LockType::Write, path_);
}

Status Table::unlockHeader() {
  if (options_.exclusive || closed_) return {};
  return file_->unlock(options_.lockScheme.base, 1);
}

// Tries once and returns Locked if another holds the record. A record already held succeeds at
// once, without being read again.
Status Table::lockRecord(uint32_t recno) {
  if (closed_) return Status(ErrorCode::Invalid, path_ + ": table is closed");
  if (isLocked(recno)) return {};
  if (!options_.exclusive) {
    Status s = file_->lock(options_.lockScheme.base + recno, 1,
                           options_.readOnly ? os::LockType::Read : os::LockType::Write, false);
    if (!s) {
      if (s.code() == ErrorCode::Locked)
        return Status(ErrorCode::Locked, path_ + ": record " + std::to_string(recno) + " is locked");
      return s;
    }
  }
  locks_.insert(recno);
  // What we hold may be older than what the last holder wrote.
  if (recno == recno_ && !eof_ && !dirty_) return reread();
  return {};
}

Status Table::unlockRecord(uint32_t recno) {
  if (closed_ || locks_.count(recno) == 0) return {};
  // Written before the lock goes, so that the next holder reads the new contents. If the write
  // fails, the lock is kept.
  if (Status s = flushRecord(); !s) return s;
  locks_.erase(recno);
  // While the whole file is locked, releasing one byte would open a gap in that range.
  if (options_.exclusive || fileLocked_) return {};
  return file_->unlock(options_.lockScheme.base + recno, 1);
}

Status Table::lockFile() {
  if (closed_) return Status(ErrorCode::Invalid, path_ + ": table is closed");
  if (fileLocked_) return {};
  if (!options_.exclusive) {
    // The range starts after the header's byte, so the header lock remains separate.
    Status s = file_->lock(options_.lockScheme.base + 1, options_.lockScheme.fileLength,
                           options_.readOnly ? os::LockType::Read : os::LockType::Write, false);
    if (!s) {
      if (s.code() == ErrorCode::Locked) return Status(ErrorCode::Locked, path_ + ": table is locked");
      return s;
    }
  }
  // The range lock took over the record locks' bytes.
  locks_.clear();
  fileLocked_ = true;
  if (!eof_ && !dirty_) return reread();
  return {};
}

// Writes the changed record, then releases the record locks and the file lock with one call over
// the whole range. The locks go even if the write fails, and that error is the one returned.
Status Table::unlockAll() {
  if (closed_ || (locks_.empty() && !fileLocked_)) return {};
  Status s = flushRecord();
  locks_.clear();
  fileLocked_ = false;
  if (options_.exclusive) return s;
  Status u = file_->unlock(options_.lockScheme.base + 1, options_.lockScheme.fileLength);
  return s ? u : s;
}

// Copies the records that are neither deleted nor chosen by leftOut into a new file, closing the
// gaps. Of records 1 to 5 with 2 and 4 deleted, 3 and 5 become 2 and 3. The temporaries of the
// files in alongside must be written and synced before the call.
Status Table::pack(const std::vector<std::string>& alongside, const RecordFilter& leftOut) {
  if (closed_) return Status(ErrorCode::Invalid, path_ + ": table is closed");
  if (!options_.exclusive || options_.readOnly)
    return Status(ErrorCode::Invalid, path_ + ": pack needs the table open exclusively");
  // The copy is made from the file, so changes and appended records still in memory must reach it
  // first.
  if (Status s = commit(); !s) return s;
  // The live records go to a new file beside the table, which replaces the table only once it is
  // whole and on disk: a crash at any moment leaves the old table or the new one, never records
  // moved half way. The new file is opened exclusively before it takes the table's name, so no
  // other program can slip in between.
  os::FileSystem& fs = fileSystem();
  const std::string temp = packTempPath(path_);
  const size_t rl = header_.recordLength;
  std::string head(header_.headerLength, '\0');
  auto got = file_->read(0, std::span<char>(head.data(), head.size()));
  if (!got) return got.status();
  if (*got != head.size()) return Status(ErrorCode::Io, path_ + ": short read of the header while packing");
  auto out = fs.open(temp, {.write = true, .create = true, .truncate = true, .share = os::ShareMode::Exclusive});
  if (!out) return out.status();
  // Undoes an attempt that has not been committed: the new file is closed, then removed, and the
  // table stays as it was.
  auto fail = [&](Status s) {
    out->reset();
    (void)fs.remove(temp);
    return s;
  };
  uint32_t kept = 0;
  std::string chunk;
  uint64_t at = header_.headerLength;
  constexpr size_t kChunk = 1024 * 1024;
  for (uint32_t r = 1; r <= count_;) {
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(std::max<size_t>(1, kChunk / rl), count_ - r + 1));
    std::string block(n * rl, '\0');
    auto read = file_->read(recordOffset(r), std::span<char>(block.data(), block.size()));
    if (!read) return fail(read.status());
    if (*read != block.size()) return fail(Status(ErrorCode::Io, path_ + ": short read while packing"));
    for (uint32_t i = 0; i < n; ++i) {
      // leftOut is asked with the record's old number, and not at all for a record already marked
      // as deleted.
      if (block[i * rl] == kDeletedMark || (leftOut && leftOut(r + i))) continue;
      chunk.append(block, i * rl, rl);
      ++kept;
    }
    r += n;
    if (chunk.size() >= kChunk || r > count_) {
      // The last chunk carries the end-of-file byte, even when no record was kept.
      if (r > count_) chunk.push_back(kEndOfFile);
      if (Status s = (*out)->write(at, chunk); !s) return fail(s);
      at += chunk.size();
      chunk.clear();
    }
  }
  // The loop does not run for an empty table, so the end-of-file byte is written here.
  if (count_ == 0) {
    char eof = kEndOfFile;
    if (Status s = (*out)->write(at, std::span<const char>(&eof, 1)); !s) return fail(s);
  }
  stampHeader(head.data(), kept, today());
  if (Status s = (*out)->write(0, head); !s) return fail(s);
  // The new file must be on disk before a rename puts it in the table's place.
  if (Status s = (*out)->sync(); !s) return fail(s);
  bool committed = false;
  // Once committed, the temporaries belong to the journal and the next open finishes the renames,
  // so they must not be removed.
  if (Status s = replacePacked(fs, path_, alongside, committed); !s) return committed ? s : fail(s);
  file_ = std::move(*out);
  header_.raw.assign(head, 0, kHeaderSize);
  header_.storedCount = kept;
  // The window and the recent records go by the old numbers, which now mean other records.
  windowCount_ = 0;
  forgetRecent();
  count_ = kept;
  headerDirty_ = false;
  return goTop();
}

Status Table::zap() {
  if (closed_) return Status(ErrorCode::Invalid, path_ + ": table is closed");
  if (!options_.exclusive || options_.readOnly)
    return Status(ErrorCode::Invalid, path_ + ": zap needs the table open exclusively");
  // Cleared without writing: the records are going away, and the goTop() at the end would
  // otherwise write the changed one back into the emptied file.
  dirty_ = false;
  pendingFirst_ = 0;
  pending_.clear();
  windowCount_ = 0;
  forgetRecent();
  count_ = 0;
  return zapTail();
}

Status Table::zapTail() {
  // The header with the new count, 0x1A after the last record and nothing beyond it.
  if (Status s = writeHeader(count_); !s) return s;
  uint64_t end = recordOffset(count_ + 1);
  char eof = kEndOfFile;
  if (Status s = file_->write(end, std::span<const char>(&eof, 1)); !s) return s;
  if (Status s = file_->truncate(end + 1); !s) return s;
  headerDirty_ = false;
  return goTop();
}

// Compares the file with its header and lists the differences as faults. An error status means
// that the check itself could not be done.
Result<TableCheck> Table::check() {
  if (closed_) return Status(ErrorCode::Invalid, path_ + ": table is closed");
  if (Status s = commit(); !s) return s;
  auto size = file_->size();
  if (!size) return size.status();
  TableCheck c;
  const uint64_t rl = header_.recordLength;
  uint64_t data = *size - header_.headerLength;
  c.records = static_cast<uint32_t>(data / rl);
  uint64_t rest = data % rl;
  // One byte over may be the end-of-file mark and is looked at below; more is part of a record.
  // Records of 10 bytes and 31 bytes of data give 3 records and one byte to look at.
  if (rest > 1) {
    c.faults.push_back(path_ + ": partial record at the end (" + std::to_string(rest) + " bytes after record " +
                       std::to_string(c.records) + ")");
  } else if (rest == 1) {
    char last = 0;
    auto got = file_->read(*size - 1, std::span<char>(&last, 1));
    if (!got) return got.status();
    if (last != kEndOfFile)
      c.faults.push_back(path_ + ": partial record at the end (1 byte after record " + std::to_string(c.records) + ")");
  }
  if (header_.storedRecordLength != rl)
    c.faults.push_back(path_ + ": header record length " + std::to_string(header_.storedRecordLength) +
                       " differs from the field list's " + std::to_string(rl));
  // Re-read the count: another workstation may have appended since the open.
  char head[kHeaderSize];
  auto got = file_->read(0, std::span<char>(head, kHeaderSize));
  if (!got) return got.status();
  uint32_t stored = storedCountOf(head);
  // After exclusive appends the header is known to lag until close, so that difference is not a
  // fault.
  if (stored != c.records && !(options_.exclusive && headerDirty_))
    c.faults.push_back(path_ + ": header says " + std::to_string(stored) + " records, the file holds " +
                       std::to_string(c.records));
  return c;
}

// Returns another record's bytes and leaves the current position as it was. The current record is
// saved and written first because load() replaces it, then put back whether or not the load
// worked.
Result<std::string> Table::readRecord(uint32_t recno) {
  if (closed_) return Status(ErrorCode::Invalid, path_ + ": table is closed");
  uint32_t keep = recno_;
  bool e = eof_, b = bof_;
  own();
  std::string saved = buffer_;
  bool wasAppended = appended_;
  if (Status s = flushRecord(); !s) return s;
  Status s = load(recno);
  std::string out(record());
  bool past = eof_;
  recno_ = keep;
  eof_ = e;
  bof_ = b;
  view_ = nullptr;
  buffer_ = std::move(saved);
  appended_ = wasAppended;
  if (!s) return s;
  if (past) return Status(ErrorCode::NotFound, path_ + ": no record " + std::to_string(recno));
  return out;
}

// Adds a record given as its raw bytes, deletion flag included. append() puts a blank one in place
// first; these bytes follow with the next flush, as a change to it.
Status Table::appendRaw(std::string_view record) {
  if (record.size() != header_.recordLength)
    return Status(ErrorCode::Invalid, path_ + ": record of the wrong length");
  if (Status s = append(true); !s) return s;
  view_ = nullptr;
  buffer_.assign(record);
  dirty_ = true;
  return {};
}

}  // namespace quiln::dbf
