#pragma once
// The index file behind ntx::Index, one concern per source file: format.cpp (header and page
// bytes), page_store.cpp (cached pages, the index lock and the read and write sessions), cursor.cpp
// (positioning and upkeep), bulk_build.cpp, verify.cpp, counting.cpp (key counts and places);
// index.cpp is the public face.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/coarse_clock.h"
#include "runtime/base/little_endian.h"
#include "runtime/ntx/ntx.h"

namespace quiln::ntx {

inline constexpr size_t kHeaderWords = 12;  // signature, version, root, free head: rewritten per session
inline constexpr size_t kCacheLimit = 16384;  // pages kept before clean ones are dropped
inline constexpr size_t kMaxDepth = 40;       // deeper than any sound tree: a cycle
inline constexpr size_t kMaxFaultLines = 200;
inline constexpr size_t kBuildChunk = 256 * kPageSize;

// The page code's short names for the one little-endian codec.
inline uint16_t rd16(const char* p) { return le16(p); }
inline uint32_t rd32(const char* p) { return le32(p); }
inline void wr16(char* p, uint16_t v) { putLe16(p, v); }
inline void wr32(char* p, uint32_t v) { putLe32(p, v); }

inline std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

struct Page {
  char data[kPageSize];
  bool dirty = false;
};

// Cached pages by page number: one array index per look-up on the way down the tree. Page buffers
// come from slabs and go back to a spare list when dropped, so neither reading pages again after
// another process's change nor growing the tree calls the allocator each time.
class PageCache {
 public:
  Page* find(uint32_t off) const {
    size_t n = off / kPageSize;
    return n < pages_.size() ? pages_[n] : nullptr;
  }
  // A buffer to fill before insert(), or to hand back with giveBack().
  Page* spare() {
    if (spare_.empty()) {
      slabs_.push_back(std::make_unique_for_overwrite<Page[]>(kSlabPages));
      for (size_t i = 0; i < kSlabPages; ++i) spare_.push_back(&slabs_.back()[i]);
    }
    Page* pg = spare_.back();
    spare_.pop_back();
    pg->dirty = false;
    return pg;
  }
  void giveBack(Page* pg) { spare_.push_back(pg); }
  Page* insert(uint32_t off, Page* pg) {
    size_t n = off / kPageSize;
    if (n >= pages_.size()) pages_.resize(n + 1, nullptr);
    if (pages_[n])
      spare_.push_back(pages_[n]);
    else
      used_.push_back(uint32_t(n));
    pages_[n] = pg;
    return pg;
  }
  size_t size() const { return used_.size(); }
  void clear() {
    for (uint32_t n : used_) {
      spare_.push_back(pages_[n]);
      pages_[n] = nullptr;
    }
    used_.clear();
  }
  // Drops clean pages until at most `target` remain.
  void trim(size_t target) {
    size_t kept = 0;
    for (size_t i = 0; i < used_.size(); ++i) {
      uint32_t n = used_[i];
      if (used_.size() - (i - kept) > target && !pages_[n]->dirty) {
        spare_.push_back(pages_[n]);
        pages_[n] = nullptr;
      } else {
        used_[kept++] = n;
      }
    }
    used_.resize(kept);
  }
  void release() {
    std::vector<Page*>().swap(pages_);
    std::vector<uint32_t>().swap(used_);
    std::vector<Page*>().swap(spare_);
    std::vector<std::unique_ptr<Page[]>>().swap(slabs_);
  }

 private:
  static constexpr size_t kSlabPages = 32;
  std::vector<Page*> pages_;
  std::vector<uint32_t> used_;
  std::vector<Page*> spare_;
  std::vector<std::unique_ptr<Page[]>> slabs_;
};

class Index::Impl {
 public:
  os::FileSystem* fs = nullptr;
  std::unique_ptr<os::File> file;
  std::string path;
  IndexInfo info;
  os::ShareMode share = os::ShareMode::None;
  bool readOnly = false;

  uint16_t sig = 0, version = 0;
  uint32_t root = 0, freeHead = 0;
  uint16_t keySize = 0, itemSize = 0, maxItem = 0;
  uint32_t slotBase = 0;  // offset of item slot 0 in a fresh page
  uint64_t fileEnd = 0;
  bool headerChanged = false;  // exclusive: header to write at flush
  bool sizeChecked = false;    // shared: fileEnd read from the file in this write session
  Status broken;               // a failed change left the cached tree unusable
  char* head = nullptr;        // shared: the header page mapped (os::File::mapHead), or nullptr

  PageCache cache;
  size_t dirtyCount = 0;
  std::vector<uint32_t> dirtyPages;  // offsets, so writing them does not scan the cache
  std::vector<uint32_t> writeOrder;  // dirtyPages sorted for writing; kept to reuse its buffer
  std::string runBuffer;             // neighbouring dirty pages joined into one write
  uint64_t treeSerial = 0;  // bumped on every change of the tree, ours or another process's
  // Keys in the tree, -1 when unknown. Counted once, then kept by our own inserts and removes; it
  // goes with the cached pages whenever another process's header words differ from ours.
  int64_t knownKeys = -1;

  // Cursor: path from the root; at the last level pos is the current key, above it the child taken.
  struct Level {
    uint32_t page;
    int pos;
  };
  std::vector<Level> stack;
  uint64_t stackSerial = ~uint64_t(0);
  std::string curKey;
  uint32_t curRecno = 0;
  bool atEof = true, atBof = false;

  std::string emptyKey;
  std::vector<char> scratch;  // item buffers for page edits

  bool shared() const { return share == os::ShareMode::Shared; }
  Status fault(const std::string& what) const { return Status(ErrorCode::Corrupt, path + ": " + what); }
  Status ioError(const Status& s) const {
    return s.message().find(path) == std::string::npos ? Status(s.code(), path + ": " + s.message()) : s;
  }
  Status closedError() const { return Status(ErrorCode::Invalid, path + ": index is closed"); }

  int cmp(const char* a, const char* b, size_t n) const {
    int c = std::memcmp(a, b, n);
    return info.descending ? -c : c;
  }

  // ---- header -------------------------------------------------------------------------------

  Status parseHeader(const char* h, uint64_t size);
  bool validPointer(uint32_t off) const {
    return off >= kPageSize && off % kPageSize == 0 && uint64_t(off) + kPageSize <= fileEnd;
  }

  Status checkHeaderPointers() const;

  // growOnly: keep pages this write session allocated but has not written yet.
  Status refreshSize(bool growOnly = false);
  // Under the index lock of a shared open: re-read the changeable header words and drop what was
  // cached when another process wrote since.
  Status refreshHeader();
  Status writeHeaderWords();
  std::string fullHeader() const;

  // ---- pages --------------------------------------------------------------------------------

  static uint16_t count(const char* p) { return rd16(p); }
  const char* item(const char* p, int i) const { return p + rd16(p + 2 + 2 * i); }
  char* item(char* p, int i) const { return p + rd16(p + 2 + 2 * i); }
  uint32_t child(const char* p, int i) const { return rd32(item(p, i)); }
  uint32_t recnoAt(const char* p, int i) const { return rd32(item(p, i) + 4); }
  const char* keyAt(const char* p, int i) const { return item(p, i) + 8; }

  // What a reader needs to trust a page; strict = also what a writer must keep (verify).
  std::string pageFault(const char* p, bool strict) const;

  // Raw page bytes: the cached copy when there is one (it may be newer than the file).
  Status readRaw(uint32_t off, char* out);
  Result<Page*> page(uint32_t off) {
    if (Page* pg = cache.find(off)) return pg;
    return readPage(off);
  }
  Result<Page*> readPage(uint32_t off);  // a page not in the cache
  void markDirty(Page* pg, uint32_t off) {
    if (!pg->dirty) {
      ++dirtyCount;
      dirtyPages.push_back(off);
    }
    pg->dirty = true;
  }
  void dropCache();
  // Items in logical order, item n (the right pointer) included, as one contiguous buffer.
  void loadItems(const char* p, std::vector<char>& buf) const;

  // Rewrites a page with a fresh, in-order slot table from n keys plus the right pointer item.
  void storeItems(char* p, const char* items, int n) const;

  Result<uint32_t> allocPage();
  Status freePage(uint32_t off);
  // Writes dirty pages in offset order, runs of neighbours in one write.
  Status writeDirtyPages();
  void trimCache() {
    if (cache.size() <= kCacheLimit) return;
    cache.trim(kCacheLimit / 2);
  }

  Status flush();

  // ---- sessions -------------------------------------------------------------------------------

  Status beginRead();
  Status beginWrite();
  // Ends a change: shared opens write pages, then the header words with the version bumped.
  Status endWrite(Status result, bool changed);
  void endRead() {
    if (shared() && !lockHeld) (void)file->unlock(kIndexLockOffset, 1);
  }
  // Writers on other workstations wait for a scan's read lock; poll for it often at first, since a
  // scan lets it go only briefly.
  Status lockForWrite();

  // A hold (Index::beginHold): the read lock kept from one read session to the next.
  int holdDepth = 0;
  bool lockHeld = false;
  uint64_t holdEpoch = 0;
  uint32_t holdReads = 0;
  HoldLimits holdLimits;
  CoarseClock::time_point holdTaken;  // checked at every read of a hold
  std::chrono::steady_clock::time_point holdLeft;
  void releaseHold();
  void endAllHolds();
  // One read session around op: on a shared open the index read lock and the header check, the
  // lock released on every path.
  template <class Op>
  auto reading(Op&& op) -> decltype(op()) {
    if (auto s = beginRead(); !s) return s;
    auto r = op();
    endRead();
    return r;
  }
  // One change: op(changed) runs in a write session with the caller's cursor kept; it clears
  // changed when it left the tree as it was.
  template <class Op>
  Status writing(Op&& op) {
    if (auto s = beginWrite(); !s) return s;
    saveCursor();
    bool changed = true;
    Status s = op(changed);
    restoreCursor();
    return endWrite(std::move(s), changed);
  }

  // ---- cursor ---------------------------------------------------------------------------------

  void setEof();
  Status loadCurrent();
  Status pushPage(uint32_t off, int pos);
  // From the top entry, climb until a page has a key at the stacked position.
  Status settleForward();
  // Returns false (in *moved) when there is no earlier key.
  Status settleBackward(bool* moved);
  Status descendLeft(uint32_t off);
  Status descendRight(uint32_t off);
  Status goTop();
  Status goBottom();
  // Walks from the root to a leaf along the first key comparing >= (or > when `after`) over the
  // search key's length, stacking the path.
  Status descendPath(std::string_view k, bool after);
  // Positions on the first key comparing >= (or > when `after`) over the search key's length.
  Status descendTo(std::string_view k, bool after) {
    if (auto s = descendPath(k, after); !s) return s;
    return settleForward();
  }

  Status next();
  // At the first key: BOF, staying on it.
  Status prev();
  // Back onto (curKey, curRecno) when the tree changed under the remembered path.
  Status ensurePath();
  // Upkeep walks the tree with the cursor's machinery; the caller's position survives it. Swapped
  // rather than copied, so that upkeep allocates nothing once the buffers have grown.
  struct CursorState {
    std::vector<Level> stack;
    uint64_t serial = 0;
    std::string key;
    uint32_t recno = 0;
    bool eof = true, bof = false;
  };
  CursorState savedCursor;
  void saveCursor();
  void restoreCursor();
  Status locate(std::string_view key, uint32_t recno, bool* found);
  Status skip(int64_t n);
  Result<bool> seek(std::string_view key, bool soft, bool last);

  // ---- upkeep ---------------------------------------------------------------------------------

  void setItem(char* it, uint32_t childOff, uint32_t recno, const char* key) const;

  // Inserts (key, recno) with `leftChild` at stack.back(), splitting upwards as needed.
  std::vector<char> carry;  // the item on its way into a page

  Status insertAt(const char* key, uint32_t recno, uint32_t leftChild);
  Status insert(std::string_view key, uint32_t recno);
  Status remove(std::string_view key, uint32_t recno);
  // Walks up the stack fixing pages left with fewer than half the keys.
  Status rebalance();

  // ---- bulk build -----------------------------------------------------------------------------

  Status bulkBuild(const KeyList& entries);

  // ---- verify ---------------------------------------------------------------------------------

  struct Walk {
    VerifyReport* report;
    std::vector<uint8_t> seen;  // 1 = tree, 2 = free list
    int leafDepth = -1;
    std::string prevKey;
    bool hasPrev = false;
  };

  void addFault(VerifyReport& r, const std::string& what) const;

  Status walk(Walk& w, uint32_t off, int depth);
  Result<VerifyReport> verify();

  // ---- counting (counting.cpp) ------------------------------------------------------------------

  // Keys under each page (by page number), for the tree as it stood at countsSerial.
  std::vector<uint32_t> subtreeKeys;
  uint64_t countsSerial = ~uint64_t(0);
  Status countSubtrees();
  Result<uint64_t> walkCount();  // page by page through the cache: the path that names a fault
  Result<uint64_t> keyCount();
  Result<uint64_t> keyNumber(std::string_view key, uint32_t recno);
  Result<bool> gotoNumber(uint64_t number);
};

}  // namespace quiln::ntx
