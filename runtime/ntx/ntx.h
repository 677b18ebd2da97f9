#pragma once
// NTX single-key index files, byte compatible with Clipper/Harbour DBFNTX (see formats.md next to
// the runtime). The index knows nothing of tables or expressions: it keeps key bytes and record
// numbers in a B-tree of 1024-byte pages, and one cursor per open.
//
// Sharing: an index opened Shared takes the index byte lock (read lock for every positioning, write
// lock for every change) and re-reads the header each time, dropping cached pages when another
// process changed it. Exclusive (and None) opens take no byte locks, cache freely and write changed
// pages only at flush(), at close, or when the cache grows large.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/status.h"
#include "runtime/os/file.h"

namespace quiln::ntx {

constexpr uint32_t kPageSize = 1024;
constexpr uint64_t kIndexLockOffset = 1000000000;  // one byte: read lock to read, write lock to change
constexpr uint16_t kMaxKeySize = 256;

// Signature bits of header word 0.
constexpr uint16_t kSigForCondition = 0x0001;
constexpr uint16_t kSigDefault = 0x0006;
constexpr uint16_t kSigNtxLock2 = 0x0010;  // table must use the Clipper NTXLOCK2 record lock scheme
constexpr uint16_t kSigLargeFile = 0x0200;
constexpr uint16_t kSigCompound = 0x8000;

enum class KeyType { Character, Numeric, Date, Logical };

struct IndexInfo {
  std::string expression;     // key expression text as typed, stored in the header
  std::string forExpression;  // "" when none; sets signature bit 0x0001
  uint16_t keySize = 0;
  uint16_t keyDecimals = 0;
  bool unique = false;
  bool descending = false;
  std::string tagName;  // usually empty
};

// Key bytes exactly as the file holds them.
std::string characterKey(std::string_view bytes, size_t size);  // cut or blank padded
// Formatted like an N(size, decimals) field, leading blanks as '0', negatives complemented;
// a value that does not fit gives size '*' bytes.
std::string numericKey(double value, size_t size, size_t decimals);
std::string dateKey(int32_t julian);  // "YYYYMMDD", 8 blanks for the empty date (0)
std::string logicalKey(bool value);   // "T" / "F"
// Keys per page for a key size, as the header's max_item.
uint16_t maxItemsFor(size_t keySize);

// Memory for the large arrays of a bulk build: from 2 MB up in huge pages where the system offers
// them, so that filling millions of keys does not fault in every 4 KB page one by one.
void* bulkAllocate(size_t bytes);
void bulkFree(void* p);

template <class T>
struct BulkAllocator {
  using value_type = T;
  BulkAllocator() = default;
  template <class U>
  BulkAllocator(const BulkAllocator<U>&) {}  // NOLINT: rebinding
  T* allocate(size_t n) { return static_cast<T*>(bulkAllocate(n * sizeof(T))); }
  void deallocate(T* p, size_t) { bulkFree(p); }
  template <class U>
  bool operator==(const BulkAllocator<U>&) const { return true; }
};

// (key, record number) pairs with fixed-size keys, stored compactly.
class KeyList {
 public:
  explicit KeyList(size_t keySize = 0) : keySize_(keySize) {}
  size_t keySize() const { return keySize_; }
  size_t size() const { return recnos_.size(); }
  bool empty() const { return recnos_.empty(); }
  void reserve(size_t n) {
    keys_.reserve(n * keySize_);
    recnos_.reserve(n);
  }
  // A key of another length is cut or blank padded to the key size.
  void add(std::string_view key, uint32_t recno);
  std::string_view key(size_t i) const { return {keys_.data() + i * keySize_, keySize_}; }
  uint32_t recno(size_t i) const { return recnos_[i]; }
  void clear() {
    keys_.clear();
    recnos_.clear();
  }

 private:
  size_t keySize_;
  std::vector<char, BulkAllocator<char>> keys_;
  std::vector<uint32_t, BulkAllocator<uint32_t>> recnos_;
};

struct VerifyReport {
  std::vector<std::string> faults;  // one line each, empty when the index is sound
  KeyList entries;                  // every (key, recno) in index order
  uint32_t depth = 0;               // levels from root to leaves
  uint32_t pages = 0;               // pages in the tree
  uint32_t freePages = 0;
};

// How long a hold (Index::beginHold) keeps the read lock before letting writers in.
struct HoldLimits {
  std::chrono::microseconds time{10000};  // the lock is let go after this long...
  uint32_t reads = 4096;                  // ...or after this many read operations
  std::chrono::microseconds gap{300};     // and stays free this long before it is taken again
};

class Index {
 public:
  // Writes a new index (replacing any file) holding the entries: sorted by key, equal keys by record
  // number, a unique index keeps the first of each key.
  static Result<std::unique_ptr<Index>> create(os::FileSystem& fs, const std::string& path, const IndexInfo& info,
                                               const KeyList& entries, os::ShareMode share);
  // Opens and checks the header. A damaged file, or a compound multi-tag file, gives Corrupt.
  static Result<std::unique_ptr<Index>> open(os::FileSystem& fs, const std::string& path, os::ShareMode share,
                                             bool readOnly = false);

  ~Index();  // flushes (errors are lost: call close() to see them)
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  Status close();  // flushes and closes the file; later calls fail
  Status flush();  // writes deferred pages and the header (exclusive opens)

  const std::string& path() const;
  const IndexInfo& info() const;
  uint16_t signature() const;
  bool usesNtxLock2() const { return (signature() & kSigNtxLock2) != 0; }
  os::ShareMode share() const;

  // Empties the file to its header and bulk-builds it again (pack, reindex). Needs an exclusive open.
  Status rebuild(const KeyList& entries);

  // Upkeep. insert puts a key after all equal keys; a unique index ignores a key already present.
  // Keys are given at full key size (build them with the functions above).
  Status insert(std::string_view key, uint32_t recno);
  Status remove(std::string_view key, uint32_t recno);  // NotFound when the pair is absent
  Status update(std::string_view oldKey, std::string_view newKey, uint32_t recno);

  // Cursor. seek compares over the search key's length ("" finds the first key; a longer one is cut
  // to the key size); returns found. Not found: soft -> on the next greater key, else EOF. last ->
  // the last key with that prefix.
  Result<bool> seek(std::string_view key, bool soft = false, bool last = false);
  Status goTop();
  Status goBottom();
  // Moves n keys (negative: back). Before the first key: BOF, staying on the first. After the last: EOF.
  Status skip(int64_t n = 1);
  // Positions on the given pair (after another process changed the index, or after upkeep); when
  // the pair is absent, on the next greater key (EOF if none) and returns false.
  Result<bool> gotoKey(std::string_view key, uint32_t recno);
  bool eof() const;
  bool bof() const;
  const std::string& currentKey() const;  // "" at EOF
  uint32_t currentRecno() const;          // 0 at EOF

  // A hold, for a read-only walk: on a shared open, read operations keep the index read lock from
  // one call to the next instead of locking and checking the header each time; the header is
  // checked (and stale pages dropped) whenever the lock is taken afresh. The lock is let go after
  // the limits (and not taken again before their gap has passed), before any write through this
  // open or through another open of the same file in this thread, and at endHold. Holds nest. An
  // exclusive open ignores them.
  void beginHold(const HoldLimits& limits = {});
  void endHold();
  // Changes each time a hold takes the lock afresh: what was read before may have changed since.
  uint64_t holdEpoch() const;

  Result<uint64_t> keyCount();
  // The place (1-based) of the pair in index order, counted from the pages' key counts rather than
  // key by key; the cursor is left on the pair. 0 when the pair is absent (the cursor as gotoKey
  // leaves it).
  Result<uint64_t> keyNumber(std::string_view key, uint32_t recno);
  // Positions on the key at that place (1-based) the same way; false (EOF) past the last key.
  Result<bool> gotoNumber(uint64_t number);
  // Walks the whole tree and the free list; reports every structural fault found.
  Result<VerifyReport> verify();

  class Impl;

 private:
  explicit Index(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> d_;
};

}  // namespace quiln::ntx
