// NTX index files: header, pages, bulk build, upkeep and the cursor (formats.md sections 2 and 3).
#include "runtime/ntx/ntx.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/little_endian.h"
#include "runtime/os/wait.h"
#include "runtime/text/casefold.h"

namespace quiln::ntx {

namespace {

// Keeps a B-tree of fixed-size pages in an index file and covers its header, page cache, cursor,
// key upkeep, bulk build and checking. Searches and single-key changes run in a session: beginRead
// or beginWrite takes the index lock on a shared open and refreshes the header, the Impl method
// works through page(), and endRead or endWrite lets the lock go. Changes edit cached pages and
// mark them dirty; these are written before the header words carry a new version. That version,
// with treeSerial in memory, tells whether cached pages and the remembered cursor path still hold.
constexpr size_t kHeaderWords = 12;          // signature, version, root, free head: rewritten per session
constexpr size_t kCacheLimit = 16384;        // pages kept before clean ones are dropped
constexpr size_t kMaxDepth = 40;             // deeper than any sound tree: a cycle
constexpr size_t kMaxFaultLines = 200;
// Bounds the bytes gathered for one write. writeDirtyPages joins at most 256 neighbouring pages;
// bulkBuild tests the size after each key, so its chunk can run a few pages over.
constexpr size_t kBuildChunk = 256 * kPageSize;

// The page code's short names for the one little-endian codec.
inline uint16_t rd16(const char* p) { return le16(p); }
inline uint32_t rd32(const char* p) { return le32(p); }
inline void wr16(char* p, uint16_t v) { putLe16(p, v); }
inline void wr32(char* p, uint32_t v) { putLe32(p, v); }

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

struct Page {
  // Not initialised when a slab is made, so whoever takes a spare page must fill it: page() reads
  // a whole page into it and allocPage() zeroes it.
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
    // Null means not cached, also for a page number beyond the table's present size.
    return n < pages_.size() ? pages_[n] : nullptr;
  }
  // A buffer to fill before insert(), or to hand back with giveBack().
  Page* spare() {
    if (spare_.empty()) {
      // The slab's array does not move when slabs_ grows, so the Page pointers held in pages_ and
      // spare_ stay valid until release().
      slabs_.push_back(std::make_unique_for_overwrite<Page[]>(kSlabPages));
      for (size_t i = 0; i < kSlabPages; ++i) spare_.push_back(&slabs_.back()[i]);
    }
    Page* pg = spare_.back();
    spare_.pop_back();
    // clear() hands buffers back without looking at the flag, so a reused one may still carry
    // dirty from its earlier page.
    pg->dirty = false;
    return pg;
  }
  void giveBack(Page* pg) { spare_.push_back(pg); }
  // Takes over pg as the buffer for the page at off. If that page was cached already, the old
  // buffer goes to the spare list and used_ is left alone, so used_ names each cached page exactly
  // once; clear(), trim() and size() rely on that.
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
  // Walks used_ rather than pages_, so the cost follows the number of cached pages and not the
  // size of the file. Unwritten changes are lost, and the buffers may be handed out again.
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
      // i - kept is the number dropped so far. With five unmodified pages and a target of 2, the
      // first three go and the last two stay; if the first is dirty, it stays and the next three
      // go. Dirty pages are kept even when that leaves more than target.
      if (used_.size() - (i - kept) > target && !pages_[n]->dirty) {
        spare_.push_back(pages_[n]);
        pages_[n] = nullptr;
      } else {
        used_[kept++] = n;
      }
    }
    used_.resize(kept);
  }
  // Swapping with empty vectors gives the memory back, which clear() on a vector would not. Page
  // pointers obtained earlier are dead after this.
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

// Release the index byte lock on every path out of an operation.
class LockRelease {
 public:
  // A null file stands for an open that took no lock.
  explicit LockRelease(os::File* f) : f_(f) {}
  ~LockRelease() {
    if (f_) (void)f_->unlock(kIndexLockOffset, 1);
  }
  LockRelease(const LockRelease&) = delete;
  LockRelease& operator=(const LockRelease&) = delete;

 private:
  os::File* f_;
};

}  // namespace

class Index::Impl {
 public:
  os::FileSystem* fs = nullptr;
  std::unique_ptr<os::File> file;
  std::string path;
  IndexInfo info;
  os::ShareMode share = os::ShareMode::None;
  bool readOnly = false;

  uint16_t sig = 0, version = 0;
  // Together with sig and version these are the words refreshHeader() compares with the file.
  // freeHead 0 means that no page is free.
  uint32_t root = 0, freeHead = 0;
  uint16_t keySize = 0, itemSize = 0, maxItem = 0;
  uint32_t slotBase = 0;  // offset of item slot 0 in a fresh page
  // End of the last whole page, the limit for validPointer(). During a write session it can lie
  // beyond the real file, since allocPage() raises it before the new page is written.
  uint64_t fileEnd = 0;
  bool headerChanged = false;  // exclusive: header to write at flush
  bool sizeChecked = false;    // shared: fileEnd read from the file in this write session
  Status broken;               // a failed change left the cached tree unusable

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
  // Starts at a value different from treeSerial, so no path counts as current until loadCurrent()
  // stamps it.
  uint64_t stackSerial = ~uint64_t(0);
  std::string curKey;
  uint32_t curRecno = 0;
  bool atEof = true, atBof = false;

  std::string emptyKey;
  // Shared by insertAt(), remove() and rebalance(); a loadItems() into it replaces what the step
  // before left there.
  std::vector<char> scratch;  // item buffers for page edits

  bool shared() const { return share == os::ShareMode::Shared; }
  Status fault(const std::string& what) const { return Status(ErrorCode::Corrupt, path + ": " + what); }
  Status ioError(const Status& s) const {
    // Puts the path in front only when the message does not already name it, so an error passed up
    // through several calls is not prefixed twice.
    return s.message().find(path) == std::string::npos ? Status(s.code(), path + ": " + s.message()) : s;
  }
  Status closedError() const { return Status(ErrorCode::Invalid, path + ": index is closed"); }

  // Reversing the sign for a descending index lets the search and check code treat every tree as
  // ascending. n may be shorter than the key, which is how seek() matches on a prefix.
  int cmp(const char* a, const char* b, size_t n) const {
    int c = std::memcmp(a, b, n);
    return info.descending ? -c : c;
  }

  // ---- header -------------------------------------------------------------------------------

  Status parseHeader(const char* h, uint64_t size) {
    sig = rd16(h);
    if (sig & kSigCompound) return fault("compound multi-tag index files are not supported");
    // No bit outside 0x87FF may be set, and the rest must either contain kSigDefault in full or be
    // exactly 0x0003.
    if ((sig & ~uint16_t(0x87FF)) != 0 || ((sig & kSigDefault) != kSigDefault && sig != 0x0003))
      return fault("bad signature " + hex(sig));
    if (sig & kSigLargeFile) return fault("large-file index (page numbers as pointers) is not supported");
    version = rd16(h + 2);
    root = rd32(h + 4);
    freeHead = rd32(h + 8);
    itemSize = rd16(h + 12);
    keySize = rd16(h + 14);
    if (keySize == 0 || keySize > kMaxKeySize) return fault("bad key size " + std::to_string(keySize));
    if (itemSize != keySize + 8) return fault("item size does not match the key size");
    maxItem = rd16(h + 18);
    // The count word and maxItem + 1 slot entries take 2 * (maxItem + 2) bytes, followed by
    // maxItem + 1 items, the extra one for the right pointer. Two keys is the least that can be
    // split: with a limit of 1, splitting 2 keys would put 1 in the lower page, send 1 up and
    // leave none above.
    if (maxItem < 2 || 2u * (maxItem + 2) + uint32_t(maxItem + 1) * itemSize > kPageSize)
      return fault("bad keys-per-page value " + std::to_string(maxItem));
    slotBase = 2u * (maxItem + 2);
    if (uint8_t(h[22]) < 0x20 || uint8_t(h[22]) == 0x7F) return fault("key expression missing");
    info.keySize = keySize;
    info.keyDecimals = rd16(h + 16);
    // The length is bounded because the field need not end in a zero byte.
    info.expression.assign(h + 22, strnlen(h + 22, 256));
    info.unique = h[278] != 0;
    info.descending = h[280] != 0;
    info.forExpression.assign(h + 282, strnlen(h + 282, 256));
    info.tagName.assign(h + 538, strnlen(h + 538, 12));
    fileEnd = size;
    return checkHeaderPointers();
  }

  bool validPointer(uint32_t off) const {
    // Page 0 is the header, so a tree or free page starts at kPageSize or later. The sum is taken
    // in 64 bits, since an offset near 4 GiB would wrap in 32.
    return off >= kPageSize && off % kPageSize == 0 && uint64_t(off) + kPageSize <= fileEnd;
  }

  Status checkHeaderPointers() const {
    if (!validPointer(root)) return fault("root page pointer " + hex(root) + " out of range");
    if (freeHead != 0 && !validPointer(freeHead)) return fault("free list pointer " + hex(freeHead) + " out of range");
    return {};
  }

  // growOnly: keep pages this write session allocated but has not written yet.
  Status refreshSize(bool growOnly = false) {
    auto size = file->size();
    if (!size) return ioError(size.status());
    uint64_t end = *size / kPageSize * kPageSize;
    // Pages allocated in this session are in the cache but not in the file, so taking the file's
    // size alone would make pointers to them look out of range.
    fileEnd = growOnly ? std::max(fileEnd, end) : end;
    return {};
  }

  // Under the index lock of a shared open: re-read the changeable header words and drop what was
  // cached when another process wrote since.
  Status refreshHeader() {
    char h[kHeaderWords];
    auto got = file->read(0, h);
    if (!got) return ioError(got.status());
    if (*got < kHeaderWords) return fault("header truncated");
    // With the four words as remembered, no other process has finished a change since, and the
    // cached pages and cursor path are kept. This costs one short read per session.
    if (rd16(h) == sig && rd16(h + 2) == version && rd32(h + 4) == root && rd32(h + 8) == freeHead) return {};
    uint16_t newSig = rd16(h);
    if (newSig & kSigCompound) return fault("compound multi-tag index files are not supported");
    sig = newSig;
    version = rd16(h + 2);
    root = rd32(h + 4);
    freeHead = rd32(h + 8);
    // Dropping the cache also raises treeSerial, so a cursor placed earlier searches for its key
    // again before it moves.
    dropCache();
    if (auto s = refreshSize(); !s) return s;
    // Saves allocPage() a second look at the size. beginWrite() clears the flag before it calls
    // here, not after.
    sizeChecked = true;
    return checkHeaderPointers();
  }

  // Writes just the changeable start of the header. Callers write the dirty pages first, because a
  // new version tells other processes that the tree behind it can be read.
  Status writeHeaderWords() {
    char h[kHeaderWords];
    wr16(h, sig);
    wr16(h + 2, version);
    wr32(h + 4, root);
    wr32(h + 8, freeHead);
    if (auto s = file->write(0, h); !s) return ioError(s);
    return {};
  }

  // Builds the whole header page, at the offsets parseHeader() reads. Bulk builds need it;
  // single-key changes write only the first words.
  std::string fullHeader() const {
    std::string h(kPageSize, '\0');
    char* p = h.data();
    wr16(p, sig);
    wr16(p + 2, version);
    wr32(p + 4, root);
    wr32(p + 8, freeHead);
    wr16(p + 12, itemSize);
    wr16(p + 14, keySize);
    wr16(p + 16, info.keyDecimals);
    wr16(p + 18, maxItem);
    // The same half that rebalance() uses as the least number of keys outside the root.
    wr16(p + 20, maxItem / 2);
    // Stops at 255 of 256 bytes, which leaves a zero to end the text; the tag name below likewise
    // stops at 11 of 12.
    std::memcpy(p + 22, info.expression.data(), std::min<size_t>(info.expression.size(), 255));
    p[278] = info.unique ? 1 : 0;
    p[280] = info.descending ? 1 : 0;
    std::memcpy(p + 282, info.forExpression.data(), std::min<size_t>(info.forExpression.size(), 255));
    for (size_t i = 0; i < std::min<size_t>(info.tagName.size(), 11); ++i)
      p[538 + i] = text::upperAscii(info.tagName[i]);
    return h;
  }

  // ---- pages --------------------------------------------------------------------------------

  static uint16_t count(const char* p) { return rd16(p); }
  // Entry i of the slot table holds the byte offset of item i, so logical order comes from the
  // table and not from where the items lie. i may equal the key count: that item carries only the
  // right pointer. The offsets are followed unchecked, so the page must have passed pageFault().
  const char* item(const char* p, int i) const { return p + rd16(p + 2 + 2 * i); }
  char* item(char* p, int i) const { return p + rd16(p + 2 + 2 * i); }
  // Child i leads to the keys before key i, and child n to those after the last key. It is 0 in a
  // leaf.
  uint32_t child(const char* p, int i) const { return rd32(item(p, i)); }
  uint32_t recnoAt(const char* p, int i) const { return rd32(item(p, i) + 4); }
  const char* keyAt(const char* p, int i) const { return item(p, i) + 8; }

  // What a reader needs to trust a page; strict = also what a writer must keep (verify).
  std::string pageFault(const char* p, bool strict) const {
    uint16_t n = count(p);
    if (n > maxItem) return "key count " + std::to_string(n) + " above " + std::to_string(maxItem);
    // The loose check covers only the entries in use, the right pointer's included. The strict one
    // covers the whole table and also wants each entry to point at an item of its own.
    int last = strict ? maxItem : n;
    uint64_t seen[5] = {};  // up to 257 slots
    for (int i = 0; i <= last; ++i) {
      uint32_t s = rd16(p + 2 + 2 * i);
      if (s < slotBase || s + itemSize > kPageSize) return "slot table entry " + std::to_string(i) + " out of range";
      if (strict) {
        if ((s - slotBase) % itemSize != 0) return "slot table entry " + std::to_string(i) + " not on an item";
        // k is the physical item number, noted as one bit in seen: 70 is bit 6 of word 1.
        uint32_t k = (s - slotBase) / itemSize;
        if (seen[k / 64] & (uint64_t(1) << (k % 64))) return "slot table entry " + std::to_string(i) + " repeated";
        seen[k / 64] |= uint64_t(1) << (k % 64);
      }
    }
    return {};
  }

  // Raw page bytes: the cached copy when there is one (it may be newer than the file).
  Status readRaw(uint32_t off, char* out) {
    if (Page* pg = cache.find(off)) {
      // verify() reads through here so that it sees unwritten changes, yet adds nothing to the
      // cache while it walks the whole file.
      std::memcpy(out, pg->data, kPageSize);
      return {};
    }
    auto got = file->read(off, std::span<char>(out, kPageSize));
    if (!got) return ioError(got.status());
    if (*got < kPageSize) return fault("page " + hex(off) + " truncated");
    return {};
  }

  // Returns the cached page or reads and checks it first, so callers can follow its slot table.
  // The pointer lasts for the operation, because the cache is trimmed only when a session begins.
  // On a shared open the file may have grown since fileEnd was taken, so an aligned pointer beyond
  // it gets one fresh look at the size before it is refused.
  Result<Page*> page(uint32_t off) {
    if (Page* pg = cache.find(off)) return pg;
    if (!validPointer(off)) {
      if (shared() && off >= kPageSize && off % kPageSize == 0)
        if (auto s = refreshSize(true); !s) return s;
      if (!validPointer(off)) return fault("page pointer " + hex(off) + " out of range");
    }
    Page* pg = cache.spare();
    auto got = file->read(off, pg->data);
    // Failures are collected here so that each of them hands the buffer back to the cache.
    Status bad;
    if (!got)
      bad = ioError(got.status());
    else if (*got < kPageSize)
      bad = fault("page " + hex(off) + " truncated");
    else if (auto f = pageFault(pg->data, false); !f.empty())
      bad = fault("page " + hex(off) + ": " + f);
    if (!bad.ok()) {
      cache.giveBack(pg);
      return bad;
    }
    return cache.insert(off, pg);
  }

  // The flag keeps a page from being listed twice in dirtyPages, however often it is edited before
  // the next write.
  void markDirty(Page* pg, uint32_t off) {
    if (!pg->dirty) {
      ++dirtyCount;
      dirtyPages.push_back(off);
    }
    pg->dirty = true;
  }

  // Forgets all that was derived from the tree, unwritten pages included. The key count goes with
  // it, and the raised serial sends ensurePath() back to the root.
  void dropCache() {
    cache.clear();
    dirtyCount = 0;
    dirtyPages.clear();
    knownKeys = -1;
    ++treeSerial;
  }

  // Items in logical order, item n (the right pointer) included, as one contiguous buffer.
  void loadItems(const char* p, std::vector<char>& buf) const {
    int n = count(p);
    // One item more than the key count, for the right pointer; callers insert and erase whole
    // items in this buffer.
    buf.resize(size_t(n + 1) * itemSize);
    for (int i = 0; i <= n; ++i) std::memcpy(buf.data() + size_t(i) * itemSize, item(p, i), itemSize);
  }

  // Rewrites a page with a fresh, in-order slot table from n keys plus the right pointer item.
  void storeItems(char* p, const char* items, int n) const {
    // The page is cleared before the copy, so items must not point into it. It must hold n + 1
    // items.
    std::memset(p, 0, kPageSize);
    wr16(p, uint16_t(n));
    // Every entry gets its own item, even those beyond n. With key size 10 and maxItem 50, item 0
    // lies at 104 and item 1 at 122.
    for (int i = 0; i <= maxItem; ++i) wr16(p + 2 + 2 * i, uint16_t(slotBase + i * itemSize));
    std::memcpy(p + slotBase, items, size_t(n + 1) * itemSize);
  }

  // Takes the head of the free list, or else extends the file. Either way the page comes back
  // zeroed, cached and dirty, and the caller has to give it items.
  Result<uint32_t> allocPage() {
    if (freeHead != 0) {
      uint32_t off = freeHead;
      auto pg = page(off);
      if (!pg) return pg.status();
      // A free page holds no keys; one that does is still in the tree, and reusing it would
      // overwrite live keys.
      if (off == root || count((*pg)->data) != 0) return fault("free list page " + hex(off) + " is still in use");
      // The link to the next free page sits where child 0 would be, as freePage() puts it.
      uint32_t next = child((*pg)->data, 0);
      if (next == off || (next != 0 && !validPointer(next))) return fault("free list broken at " + hex(off));
      freeHead = next;
      std::memset((*pg)->data, 0, kPageSize);
      markDirty(*pg, off);
      return off;
    }
    // Shared: the file end as it is now, under our write lock, once per write session (pages
    // allocated earlier in the session are not written yet); only needed when growing the file.
    if (shared() && !sizeChecked) {
      if (auto s = refreshSize(); !s) return s;
      sizeChecked = true;
    }
    uint32_t off = uint32_t(fileEnd);
    // Page pointers are 32 bits wide, so the new page must end below 4 GiB.
    if (fileEnd + kPageSize > 0xFFFFFFFFull) return Status(ErrorCode::Invalid, path + ": index file too large");
    fileEnd += kPageSize;
    // The page exists only in the cache until writeDirtyPages(), so a later page() call must find
    // it there and not in the file.
    Page* pg = cache.insert(off, cache.spare());
    std::memset(pg->data, 0, kPageSize);
    markDirty(pg, off);
    return off;
  }

  // Pushes the page on the free list: no keys, and the old head as its child 0. The zero key count
  // is what allocPage() tests before reuse. The caller has to take the page out of the tree
  // itself.
  Status freePage(uint32_t off) {
    auto pg = page(off);
    if (!pg) return pg.status();
    std::vector<char> one(itemSize, 0);
    wr32(one.data(), freeHead);
    storeItems((*pg)->data, one.data(), 0);
    markDirty(*pg, off);
    freeHead = off;
    return {};
  }

  // Writes dirty pages in offset order, runs of neighbours in one write.
  Status writeDirtyPages() {
    if (dirtyCount == 0) return {};
    std::vector<uint32_t>& offs = writeOrder;
    offs.swap(dirtyPages);
    dirtyPages.clear();
    // Sorting brings neighbours together. Pages 3, 4, 5 and 9 become one write of three pages and
    // one of a single page.
    std::sort(offs.begin(), offs.end());
    size_t i = 0;
    while (i < offs.size()) {
      Page* first = cache.find(offs[i]);
      size_t j = i + 1;
      while (j < offs.size() && offs[j] == offs[i] + (j - i) * kPageSize && (j - i) * kPageSize < kBuildChunk) ++j;
      Status s;
      if (j == i + 1) {
        s = file->write(offs[i], std::span<const char>(first->data, kPageSize));
      } else {
        runBuffer.clear();
        for (size_t k = i; k < j; ++k) runBuffer.append(cache.find(offs[k])->data, kPageSize);
        s = file->write(offs[i], runBuffer);
      }
      if (!s) {
        offs.clear();
        return ioError(s);
      }
      // The flags are cleared only after the write has succeeded.
      first->dirty = false;
      for (size_t k = i + 1; k < j; ++k) cache.find(offs[k])->dirty = false;
      i = j;
    }
    offs.clear();
    dirtyCount = 0;
    return {};
  }

  void trimCache() {
    if (cache.size() <= kCacheLimit) return;
    cache.trim(kCacheLimit / 2);
  }

  // Shared opens have nothing to do here, since endWrite() writes each change before it lets the
  // lock go. For the others the pages go first; if they fail, the header on disk keeps its old
  // version and root.
  Status flush() {
    if (!file) return closedError();
    if (shared() || readOnly || (!headerChanged && dirtyCount == 0)) return {};
    if (auto s = writeDirtyPages(); !s) return s;
    version = uint16_t(version + 1);
    if (auto s = writeHeaderWords(); !s) return s;
    headerChanged = false;
    return {};
  }

  // ---- sessions -------------------------------------------------------------------------------

  Status beginRead() {
    if (!file) return closedError();
    if (!broken.ok()) return broken;
    if (!shared()) {
      // Trimming happens between operations, never inside one, which keeps the Page pointers an
      // operation holds valid.
      trimCache();
      return {};
    }
    if (auto s = os::lockWaiting(*file, kIndexLockOffset, 1, os::LockType::Read, path); !s) return ioError(s);
    if (auto s = refreshHeader(); !s) {
      (void)file->unlock(kIndexLockOffset, 1);
      return s;
    }
    trimCache();
    return {};
  }

  Status beginWrite() {
    if (!file) return closedError();
    if (readOnly) return Status(ErrorCode::Invalid, path + ": index opened read-only");
    if (!broken.ok()) return broken;
    // Without sharing, changes gather in the cache. Dirty pages cannot be trimmed, so beyond half
    // the cache limit, 8192 pages, they are written out here; the header waits for flush().
    if (!shared()) {
      if (dirtyCount > kCacheLimit / 2)
        if (auto s = writeDirtyPages(); !s) return s;
      trimCache();
      return {};
    }
    if (auto s = os::lockWaiting(*file, kIndexLockOffset, 1, os::LockType::Write, path); !s) return ioError(s);
    // Other processes may have extended the file since the last write session, so allocPage() must
    // look at its size again.
    sizeChecked = false;
    Status s = refreshHeader();
    if (!s) {
      (void)file->unlock(kIndexLockOffset, 1);
      return s;
    }
    trimCache();
    return {};
  }

  // Ends a change: shared opens write pages, then the header words with the version bumped.
  Status endWrite(Status result, bool changed) {
    // Raised after a failure as well, because pages may have been edited before it; the caller's
    // saved path is then no longer used.
    if (changed) ++treeSerial;
    if (!result.ok() && changed) knownKeys = -1;
    if (!shared()) {
      // The half-made change lives in cached pages that the file cannot replace, so later sessions
      // and close() return this error and write nothing more.
      if (!result.ok() && changed) broken = result;
      if (changed) headerChanged = true;
      return result;
    }
    if (result.ok() && changed) {
      result = writeDirtyPages();
      if (result.ok()) {
        // Wraps from 65535 to 0; refreshHeader() only tests whether it differs.
        version = uint16_t(version + 1);
        result = writeHeaderWords();
      }
    }
    if (!result.ok()) {
      // Nothing half-done stays cached: the next session re-reads the file.
      dropCache();
      // Zeroed words will not match the file, so the next refreshHeader() loads them again. A
      // remove() that found no key passes here too and costs a fresh read of the pages.
      sig = version = 0;
      root = freeHead = 0;
    }
    (void)file->unlock(kIndexLockOffset, 1);
    return result;
  }

  void endRead() {
    if (shared()) (void)file->unlock(kIndexLockOffset, 1);
  }

  // ---- cursor ---------------------------------------------------------------------------------

  void setEof() {
    stack.clear();
    atEof = true;
    curKey.clear();
    curRecno = 0;
  }

  // Copies the key under the top entry, whose pos must name a real key, so currentKey() needs no
  // page. The stamp marks the path as valid for the present tree.
  Status loadCurrent() {
    auto& top = stack.back();
    auto pg = page(top.page);
    if (!pg) return pg.status();
    curKey.assign(keyAt((*pg)->data, top.pos), keySize);
    curRecno = recnoAt((*pg)->data, top.pos);
    atEof = false;
    stackSerial = treeSerial;
    return {};
  }

  Status pushPage(uint32_t off, int pos) {
    // A path cannot have more levels than the file has pages, so in a small damaged file a cycle
    // is caught well before kMaxDepth.
    if (stack.size() >= kMaxDepth || stack.size() > fileEnd / kPageSize)
      return fault("page chain too deep at " + hex(off) + " (cycle)");
    stack.push_back({off, pos});
    return {};
  }

  // From the top entry, climb until a page has a key at the stacked position.
  Status settleForward() {
    for (;;) {
      auto pg = page(stack.back().page);
      if (!pg) return pg.status();
      if (stack.back().pos < count((*pg)->data)) return loadCurrent();
      // The parent's pos is the child just left, and the key of the same number is the next one in
      // order, so pos needs no change.
      stack.pop_back();
      if (stack.empty()) {
        setEof();
        return {};
      }
    }
  }

  // Returns false (in *moved) when there is no earlier key.
  Status settleBackward(bool* moved) {
    for (;;) {
      auto pg = page(stack.back().page);
      if (!pg) return pg.status();
      if (stack.back().pos >= 0 && stack.back().pos < count((*pg)->data)) {
        *moved = true;
        return loadCurrent();
      }
      stack.pop_back();
      if (stack.empty()) {
        *moved = false;
        return {};
      }
      // Backwards, the key before child i is key i - 1. For child 0 this gives -1 and the climb
      // goes on.
      stack.back().pos -= 1;
    }
  }

  // Adds to the stack the path to the leftmost leaf under off, at position 0. It loads no key,
  // since the leaf may be empty; the caller settles afterwards.
  Status descendLeft(uint32_t off) {
    for (;;) {
      if (auto s = pushPage(off, 0); !s) return s;
      auto pg = page(off);
      if (!pg) return pg.status();
      uint32_t c = child((*pg)->data, 0);
      if (c == 0) return {};
      off = c;
    }
  }

  Status descendRight(uint32_t off) {
    for (;;) {
      auto pg = page(off);
      if (!pg) return pg.status();
      int n = count((*pg)->data);
      // Above the leaf the position is n, the right pointer taken. In the leaf it becomes n - 1,
      // the last key, or -1 when there is none.
      if (auto s = pushPage(off, n); !s) return s;
      uint32_t c = child((*pg)->data, n);
      if (c == 0) {
        stack.back().pos = n - 1;
        return {};
      }
      off = c;
    }
  }

  Status goTop() {
    // The descend helpers add to the stack, so a walk from the root starts with an empty one.
    stack.clear();
    atBof = false;
    if (auto s = descendLeft(root); !s) return s;
    if (auto s = settleForward(); !s) return s;
    // An empty index is at EOF and BOF at once.
    if (atEof) atBof = true;
    return {};
  }

  Status goBottom() {
    stack.clear();
    atBof = false;
    if (auto s = descendRight(root); !s) return s;
    bool moved = false;
    if (auto s = settleBackward(&moved); !s) return s;
    if (!moved) {
      setEof();
      atBof = true;
    }
    return {};
  }

  // Walks from the root to a leaf along the first key comparing >= (or > when `after`) over the
  // search key's length, stacking the path.
  Status descendPath(std::string_view k, bool after) {
    stack.clear();
    uint32_t off = root;
    for (;;) {
      auto pg = page(off);
      if (!pg) return pg.status();
      const char* p = (*pg)->data;
      // Binary search over the page. For B in A, B, B, C the plain search ends at 1, the first B,
      // and with after at 3, behind the last.
      int lo = 0, hi = count(p);
      while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c = cmp(keyAt(p, mid), k.data(), k.size());
        if (c < 0 || (after && c == 0))
          lo = mid + 1;
        else
          hi = mid;
      }
      // Goes on down even when key lo is equal, because equal keys may also lie in the child
      // before it. If the leaf has none, settleForward() climbs back to this entry.
      if (auto s = pushPage(off, lo); !s) return s;
      uint32_t c = child(p, lo);
      if (c == 0) return {};
      off = c;
    }
  }

  // Positions on the first key comparing >= (or > when `after`) over the search key's length.
  Status descendTo(std::string_view k, bool after) {
    if (auto s = descendPath(k, after); !s) return s;
    return settleForward();
  }

  Status next() {
    if (atEof) return {};
    auto pg = page(stack.back().page);
    if (!pg) return pg.status();
    int i = stack.back().pos;
    // What follows key i is the leftmost key under child i + 1. That item exists even for the last
    // key, as the right pointer. In a leaf the position simply moves on, and settleForward()
    // climbs if it has passed the end.
    uint32_t c = child((*pg)->data, i + 1);
    stack.back().pos = i + 1;
    if (c != 0)
      if (auto s = descendLeft(c); !s) return s;
    return settleForward();
  }

  // At the first key: BOF, staying on it.
  Status prev() {
    // settleBackward() empties the stack when there is no earlier key, so the path is kept to
    // return to the first one. The cursor must be on a key when this is called.
    auto saved = stack;
    auto pg = page(stack.back().page);
    if (!pg) return pg.status();
    int i = stack.back().pos;
    uint32_t c = child((*pg)->data, i);
    // The key before an interior key is the last one in the child to its left; in a leaf it is one
    // position back, or further up if that gives -1.
    if (c != 0) {
      if (auto s = descendRight(c); !s) return s;
    } else {
      stack.back().pos = i - 1;
    }
    bool moved = false;
    if (auto s = settleBackward(&moved); !s) return s;
    if (!moved) {
      stack = std::move(saved);
      atBof = true;
      return loadCurrent();
    }
    return {};
  }

  // Back onto (curKey, curRecno) when the tree changed under the remembered path.
  Status ensurePath() {
    if (atEof || stackSerial == treeSerial) return {};
    bool found = false;
    // A copy, because locate() loads other keys into curKey while it still compares with the one
    // it was given. If the entry is gone, the cursor ends on the first key past its equals, or at
    // EOF.
    std::string key = curKey;
    return locate(key, curRecno, &found);
  }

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
  void saveCursor() {
    savedCursor.stack.swap(stack);
    // The swap brings back the buffer of an earlier save, whose entries mean nothing now.
    stack.clear();
    savedCursor.serial = stackSerial;
    savedCursor.key.swap(curKey);
    savedCursor.recno = curRecno;
    savedCursor.eof = atEof;
    savedCursor.bof = atBof;
  }
  void restoreCursor() {
    stack.swap(savedCursor.stack);
    // The old serial comes back with the old path. Once endWrite() raises treeSerial the two
    // differ, and the next skip() finds the key again from the root.
    stackSerial = savedCursor.serial;
    curKey.swap(savedCursor.key);
    curRecno = savedCursor.recno;
    atEof = savedCursor.eof;
    atBof = savedCursor.bof;
  }

  Status locate(std::string_view key, uint32_t recno, bool* found) {
    *found = false;
    // Lands on the first equal key and then steps through its duplicates one by one until the
    // record number fits. key must be keySize bytes long, since the comparison reads that many.
    if (auto s = descendTo(key, false); !s) return s;
    size_t steps = 0;
    while (!atEof && std::memcmp(curKey.data(), key.data(), keySize) == 0) {
      if (curRecno == recno) {
        *found = true;
        return {};
      }
      // The file has room for no more than this many items, so a longer run of equal keys means
      // the walk is going round.
      if (++steps > fileEnd / kPageSize * (maxItem + 1u)) return fault("key chain longer than the file (cycle)");
      if (auto s = next(); !s) return s;
    }
    return {};
  }

  // Moves n keys, stopping at EOF forwards and on the first key with BOF set backwards. skip(0)
  // only clears BOF and finds the path again if the tree has changed.
  Status skip(int64_t n) {
    if (auto s = ensurePath(); !s) return s;
    atBof = false;
    if (n > 0) {
      for (; n > 0 && !atEof; --n)
        if (auto s = next(); !s) return s;
    } else if (n < 0) {
      if (atEof) {
        if (auto s = goBottom(); !s) return s;
        // The step from EOF to the last key counts as one: skip(-3) from EOF goes to the last key,
        // then two back, and ends third from last.
        ++n;
        if (atEof) return {};
      }
      for (; n < 0 && !atBof; ++n)
        if (auto s = prev(); !s) return s;
    }
    return {};
  }

  Result<bool> seek(std::string_view key, bool soft, bool last) {
    atBof = false;
    if (key.size() > keySize) key = key.substr(0, keySize);
    // Compares over the search key's length only, so a shorter key matches each key that begins
    // with it.
    auto matches = [&] { return !atEof && cmp(curKey.data(), key.data(), key.size()) == 0; };
    if (last) {
      // Goes just past the last match and steps back one. Seeking "A" among "AA", "AB" and "B"
      // lands on "B", and the step back gives "AB"; when nothing follows, the last key of the
      // index is tried.
      if (auto s = descendTo(key, true); !s) return s;
      if (atEof) {
        if (auto s = goBottom(); !s) return s;
      } else {
        if (auto s = prev(); !s) return s;
        // Stepping back from the first key sets BOF, which belongs to walking and must not remain
        // after a search.
        atBof = false;
      }
      if (matches()) return true;
    }
    // After a failed search for the last match this puts the cursor on the first key not before
    // the search key, where a soft seek stays.
    if (auto s = descendTo(key, false); !s) return s;
    if (matches()) return true;
    if (!soft) setEof();
    return false;
  }

  // ---- upkeep ---------------------------------------------------------------------------------

  void setItem(char* it, uint32_t childOff, uint32_t recno, const char* key) const {
    wr32(it, childOff);
    wr32(it + 4, recno);
    std::memcpy(it + 8, key, keySize);
  }

  // Inserts (key, recno) with `leftChild` at stack.back(), splitting upwards as needed.
  std::vector<char> carry;  // the item on its way into a page

  // Puts the item into the page on top of the stack and, when that overflows, carries the middle
  // key to the parent, until a page has room or a new root is made. The stack is used up on the
  // way. leftChild is the page for the keys just before the new one, 0 in a leaf.
  Status insertAt(const char* key, uint32_t recno, uint32_t leftChild) {
    carry.resize(itemSize);
    setItem(carry.data(), leftChild, recno, key);
    for (;;) {
      Level at = stack.back();
      stack.pop_back();
      auto pg = page(at.page);
      if (!pg) return pg.status();
      char* p = (*pg)->data;
      loadItems(p, scratch);
      int n = count(p);
      // The item formerly at this position moves right with its own child pointer, which is what
      // places the carried child in front of it.
      scratch.insert(scratch.begin() + ptrdiff_t(at.pos) * itemSize, carry.begin(), carry.end());
      ++n;
      markDirty(*pg, at.page);
      if (n <= maxItem) {
        storeItems(p, scratch.data(), n);
        return {};
      }
      // Lower half to a new page, the next key up, the upper half stays where the parent points.
      int lower = n / 2;
      auto fresh = allocPage();
      if (!fresh) return fresh.status();
      auto np = page(*fresh);
      if (!np) return np.status();
      pg = page(at.page);  // the allocation may have trimmed nothing, but keep the pointer honest
      if (!pg) return pg.status();
      p = (*pg)->data;
      std::vector<char> left(scratch.begin(), scratch.begin() + ptrdiff_t(lower + 1) * itemSize);
      // The middle item stays in the left page as its right pointer. Only its child counts there,
      // so the record number and key are wiped.
      std::memset(left.data() + size_t(lower) * itemSize + 4, 0, itemSize - 4);
      storeItems((*np)->data, left.data(), lower);
      markDirty(*np, *fresh);
      std::memcpy(carry.data() + 4, scratch.data() + size_t(lower) * itemSize + 4, itemSize - 4);
      // The carried key now points to the new lower page. The parent's existing pointer already
      // names the old page, which keeps the upper half, so it needs no edit.
      wr32(carry.data(), *fresh);
      storeItems(p, scratch.data() + size_t(lower + 1) * itemSize, n - lower - 1);
      // The root itself was split. A new one above it, with one key and two children, makes every
      // leaf one level deeper at once.
      if (stack.empty()) {
        auto newRoot = allocPage();
        if (!newRoot) return newRoot.status();
        auto rp = page(*newRoot);
        if (!rp) return rp.status();
        std::vector<char> items(size_t(2) * itemSize, 0);
        std::memcpy(items.data(), carry.data(), itemSize);
        wr32(items.data() + itemSize, at.page);
        storeItems((*rp)->data, items.data(), 1);
        markDirty(*rp, *newRoot);
        root = *newRoot;
        return {};
      }
    }
  }

  Status insert(std::string_view key, uint32_t recno) {
    if (info.unique) {
      if (auto s = descendTo(key, false); !s) return s;
      // In a unique index a key already present counts as success and nothing is added, whatever
      // its record number.
      if (!atEof && std::memcmp(curKey.data(), key.data(), keySize) == 0) return {};
    }
    // Land on the leaf, after every equal key.
    if (auto s = descendPath(key.substr(0, keySize), true); !s) return s;
    // The path ends in a leaf, so the new key has no child.
    Status s = insertAt(key.data(), recno, 0);
    if (s && knownKeys >= 0) ++knownKeys;
    return s;
  }

  Status remove(std::string_view key, uint32_t recno) {
    bool found = false;
    if (auto s = locate(key, recno, &found); !s) return s;
    if (!found) return Status(ErrorCode::NotFound, path + ": key of record " + std::to_string(recno) + " not in the index");
    // Copied, because descendRight() adds to the stack and may move its entries.
    Level at = stack.back();
    auto pg = page(at.page);
    if (!pg) return pg.status();
    uint32_t leftChild = child((*pg)->data, at.pos);
    if (leftChild != 0) {
      // An interior key gives way to its in-order predecessor, taken from the leaf.
      if (auto s = descendRight(leftChild); !s) return s;
      auto leaf = page(stack.back().page);
      if (!leaf) return leaf.status();
      int lp = stack.back().pos;
      if (lp < 0) return fault("empty page " + hex(stack.back().page) + " inside the tree");
      std::vector<char> pred(itemSize - 4);
      std::memcpy(pred.data(), item((*leaf)->data, lp) + 4, itemSize - 4);
      pg = page(at.page);
      if (!pg) return pg.status();
      // Replaces only the record number and key. The first 4 bytes, the child pointer, still lead
      // to the same subtree.
      std::memcpy(item((*pg)->data, at.pos) + 4, pred.data(), itemSize - 4);
      markDirty(*pg, at.page);
    }
    // Remove the key at the leaf position.
    Level leafAt = stack.back();
    auto leaf = page(leafAt.page);
    if (!leaf) return leaf.status();
    loadItems((*leaf)->data, scratch);
    int n = count((*leaf)->data);
    // Leaf items have no children, so a whole item can go without losing a pointer.
    scratch.erase(scratch.begin() + ptrdiff_t(leafAt.pos) * itemSize,
                  scratch.begin() + ptrdiff_t(leafAt.pos + 1) * itemSize);
    storeItems((*leaf)->data, scratch.data(), n - 1);
    markDirty(*leaf, leafAt.page);
    Status s = rebalance();
    if (s && knownKeys >= 0) --knownKeys;
    return s;
  }

  // Walks up the stack fixing pages left with fewer than half the keys.
  Status rebalance() {
    while (!stack.empty()) {
      Level at = stack.back();
      stack.pop_back();
      auto pg = page(at.page);
      if (!pg) return pg.status();
      int n = count((*pg)->data);
      // The root may fall below half. Only when it has no key but still a child does that child
      // become the root, which makes the tree one level lower.
      if (stack.empty()) {
        uint32_t only = child((*pg)->data, 0);
        if (n == 0 && only != 0) {
          root = only;
          return freePage(at.page);
        }
        return {};
      }
      // With maxItem 50 a page of 25 keys is left alone and one of 24 is mended.
      if (n >= maxItem / 2) return {};
      Level& parentAt = stack.back();
      auto par = page(parentAt.page);
      if (!par) return par.status();
      int pn = count((*par)->data);
      int j = parentAt.pos;
      // Uses the left neighbour where there is one, so the short page is the right of the pair;
      // child 0 pairs with child 1. sep is the parent's key between the two.
      int sep = j > 0 ? j - 1 : j;
      if (sep >= pn) return fault("page " + hex(parentAt.page) + " has no neighbour to balance with");
      uint32_t leftOff = child((*par)->data, sep), rightOff = child((*par)->data, sep + 1);
      auto lp = page(leftOff);
      if (!lp) return lp.status();
      auto rp = page(rightOff);
      if (!rp) return rp.status();
      par = page(parentAt.page);
      if (!par) return par.status();
      int ln = count((*lp)->data), rn = count((*rp)->data);
      // Pool: left items, separator (left's right pointer as its child), right items and right pointer.
      std::vector<char> pool;
      loadItems((*lp)->data, pool);
      // The left page's last item has a child but no key. Giving it the separator's makes one run
      // of ln + 1 + rn keys plus the right page's right pointer.
      std::memcpy(pool.data() + size_t(ln) * itemSize + 4, item((*par)->data, sep) + 4, itemSize - 4);
      std::vector<char> right;
      loadItems((*rp)->data, right);
      pool.insert(pool.end(), right.begin(), right.end());
      int total = ln + 1 + rn;
      if (total <= maxItem) {
        // Merges into the right page, because the parent's item sep + 1 points there already.
        // Erasing item sep then removes the separator and the pointer to the left page in one
        // step.
        storeItems((*rp)->data, pool.data(), total);
        markDirty(*rp, rightOff);
        if (auto s = freePage(leftOff); !s) return s;
        par = page(parentAt.page);
        if (!par) return par.status();
        pn = count((*par)->data);
        if (sep >= pn) return fault("page " + hex(parentAt.page) + " is also its own child");
        loadItems((*par)->data, scratch);
        scratch.erase(scratch.begin() + ptrdiff_t(sep) * itemSize, scratch.begin() + ptrdiff_t(sep + 1) * itemSize);
        storeItems((*par)->data, scratch.data(), pn - 1);
        markDirty(*par, parentAt.page);
        continue;  // the parent lost a key
      }
      // The pair is too full for one page, so it is shared out. With maxItem 40, 10 and 30 keys
      // and the separator make 41: 20 go left, key 20 becomes the separator and 20 go right.
      int a = total / 2;
      std::vector<char> leftItems(pool.begin(), pool.begin() + ptrdiff_t(a + 1) * itemSize);
      std::memset(leftItems.data() + size_t(a) * itemSize + 4, 0, itemSize - 4);
      storeItems((*lp)->data, leftItems.data(), a);
      storeItems((*rp)->data, pool.data() + size_t(a + 1) * itemSize, total - a - 1);
      // The parent swaps one key for another and keeps its count, so nothing above it needs
      // mending.
      std::memcpy(item((*par)->data, sep) + 4, pool.data() + size_t(a) * itemSize + 4, itemSize - 4);
      markDirty(*lp, leftOff);
      markDirty(*rp, rightOff);
      markDirty(*par, parentAt.page);
      return {};
    }
    return {};
  }

  // ---- bulk build -----------------------------------------------------------------------------

  Status bulkBuild(const KeyList& entries);

  // ---- verify ---------------------------------------------------------------------------------

  struct Walk {
    VerifyReport* report;
    std::vector<uint8_t> seen;  // 1 = tree, 2 = free list
    // Depth of the first leaf met, -1 before that; the other leaves must match it.
    int leafDepth = -1;
    // The last key visited in tree order, carried across pages so that order is checked between
    // them as well as inside them.
    std::string prevKey;
    bool hasPrev = false;
  };

  void addFault(VerifyReport& r, const std::string& what) const {
    // After 200 faults one closing line is added; from then on the size fits neither test and
    // further faults are dropped.
    if (r.faults.size() < kMaxFaultLines)
      r.faults.push_back(path + ": " + what);
    else if (r.faults.size() == kMaxFaultLines)
      r.faults.push_back(path + ": more faults not listed");
  }

  // Visits a subtree in key order. Damage goes into the report and ends the walk of that page
  // only, so the rest is still checked; an error status comes back only for failures other than
  // Corrupt.
  Status walk(Walk& w, uint32_t off, int depth) {
    VerifyReport& r = *w.report;
    if (!validPointer(off)) {
      addFault(r, "page pointer " + hex(off) + " out of range");
      return {};
    }
    uint8_t& mark = w.seen[off / kPageSize];
    if (mark != 0) {
      addFault(r, "page " + hex(off) + " reached twice (cycle or shared page)");
      return {};
    }
    mark = 1;
    ++r.pages;
    if (depth >= int(kMaxDepth)) {
      addFault(r, "tree deeper than " + std::to_string(kMaxDepth) + " levels at " + hex(off));
      return {};
    }
    char p[kPageSize];
    if (auto s = readRaw(off, p); !s) {
      if (s.code() != ErrorCode::Corrupt) return s;
      addFault(r, s.message());
      return {};
    }
    if (auto f = pageFault(p, true); !f.empty()) {
      addFault(r, "page " + hex(off) + ": " + f);
      // A page that fails only the strict check can still be read, so its keys and children are
      // visited all the same.
      if (!pageFault(p, false).empty()) return {};
    }
    int n = count(p);
    if (n == 0 && off != root) addFault(r, "page " + hex(off) + " holds no key");
    int children = 0;
    for (int i = 0; i <= n; ++i) children += child(p, i) != 0;
    // A leaf has no child and a branch has one in each of its n + 1 items, the right pointer
    // included.
    if (children != 0 && children != n + 1)
      addFault(r, "page " + hex(off) + " mixes leaf and branch items");
    if (children == 0) {
      if (w.leafDepth < 0) w.leafDepth = depth;
      if (w.leafDepth != depth) addFault(r, "leaf page " + hex(off) + " at depth " + std::to_string(depth) +
                                                ", others at " + std::to_string(w.leafDepth));
    }
    if (off == root && n == 0 && children != 0) addFault(r, "empty root page has a child");
    for (int i = 0; i <= n; ++i) {
      uint32_t c = child(p, i);
      if (c != 0)
        if (auto s = walk(w, c, depth + 1); !s) return s;
      // Item n has a child but no key.
      if (i == n) break;
      const char* k = keyAt(p, i);
      if (w.hasPrev) {
        int c2 = cmp(w.prevKey.data(), k, keySize);
        // Equal neighbours are in order; they are a fault only in a unique index.
        if (c2 > 0) addFault(r, "key out of order in page " + hex(off) + " item " + std::to_string(i));
        if (c2 == 0 && info.unique) addFault(r, "repeated key in a unique index, page " + hex(off));
      }
      w.prevKey.assign(k, keySize);
      w.hasPrev = true;
      r.entries.add(w.prevKey, recnoAt(p, i));
    }
    return {};
  }

  Result<VerifyReport> verify() {
    VerifyReport r;
    r.entries = KeyList(keySize);
    Walk w;
    w.report = &r;
    w.seen.assign(fileEnd / kPageSize + 1, 0);
    if (auto s = walk(w, root, 0); !s) return s;
    // Gives 0 when the walk reached no leaf.
    r.depth = uint32_t(w.leafDepth + 1);
    uint32_t off = freeHead;
    // Each turn marks a page not marked before or stops, so the loop ends even when the list is
    // circular. It runs after the tree walk, whose marks show pages that are in both.
    while (off != 0) {
      if (!validPointer(off)) {
        addFault(r, "free list pointer " + hex(off) + " out of range");
        break;
      }
      uint8_t& mark = w.seen[off / kPageSize];
      if (mark == 1) {
        addFault(r, "free page " + hex(off) + " is also in the tree");
        break;
      }
      if (mark == 2) {
        addFault(r, "free list cycle at " + hex(off));
        break;
      }
      mark = 2;
      ++r.freePages;
      char p[kPageSize];
      if (auto s = readRaw(off, p); !s) {
        if (s.code() != ErrorCode::Corrupt) return s;
        addFault(r, s.message());
        break;
      }
      if (!pageFault(p, false).empty()) {
        addFault(r, "free page " + hex(off) + " has a bad slot table");
        break;
      }
      off = child(p, 0);
    }
    return r;
  }

  // Counts by visiting each page, then remembers the total, which insert() and remove() keep up to
  // date. Damage gives an error instead of a partial count.
  Result<uint64_t> keyCount() {
    if (knownKeys >= 0) return uint64_t(knownKeys);
    uint64_t total = 0;
    std::vector<uint8_t> seen(fileEnd / kPageSize + 1, 0);
    std::vector<std::pair<uint32_t, int>> todo{{root, 0}};
    while (!todo.empty()) {
      auto [off, depth] = todo.back();
      todo.pop_back();
      // The range test must come before the look into seen, which has room only for pages inside
      // the file.
      if (depth >= int(kMaxDepth) || !validPointer(off) || seen[off / kPageSize])
        return fault("page " + hex(off) + " reached twice or out of range (cycle)");
      seen[off / kPageSize] = 1;
      auto pg = page(off);
      if (!pg) return pg.status();
      int n = count((*pg)->data);
      total += n;
      for (int i = 0; i <= n; ++i)
        if (uint32_t c = child((*pg)->data, i); c != 0) todo.push_back({c, depth + 1});
    }
    knownKeys = int64_t(total);
    return total;
  }
};

// ---- bulk build -------------------------------------------------------------------------------

Status Index::Impl::bulkBuild(const KeyList& entries) {
  // Sort compact records: the first 16 key bytes as big-endian integers, then the rest, then recno.
  struct Rec {
    uint64_t a, b;
    uint32_t idx;
  };
  const size_t ks = keySize;
  const bool desc = info.descending;
  auto prefix = [&](std::string_view k, size_t from) {
    uint64_t v = 0;
    // Packs 8 bytes with the first on top, so that comparing integers gives the byte order of the
    // keys. "AB" with key size 2 becomes 0x4142 followed by six zero bytes. For a descending index
    // the bits are inverted.
    for (size_t i = 0; i < 8; ++i) v = v << 8 | (from + i < ks ? uint8_t(k[from + i]) : 0);
    return desc ? ~v : v;
  };
  std::vector<Rec> recs;
  recs.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string_view k = entries.key(i);
    recs.push_back({prefix(k, 0), prefix(k, 8), uint32_t(i)});
  }
  std::sort(recs.begin(), recs.end(), [&](const Rec& x, const Rec& y) {
    if (x.a != y.a) return x.a < y.a;
    if (x.b != y.b) return x.b < y.b;
    // Up to 16 bytes are settled by a and b; only longer keys go back to the list for the rest.
    if (ks > 16) {
      int c = std::memcmp(entries.key(x.idx).data() + 16, entries.key(y.idx).data() + 16, ks - 16);
      if (desc) c = -c;
      if (c != 0) return c < 0;
    }
    // Equal keys stand in ascending record order in a descending index too. In a unique index the
    // lowest record number is therefore the one kept.
    return entries.recno(x.idx) < entries.recno(y.idx);
  });

  struct LevelState {
    std::vector<char> items;  // maxItem + 1 slots
    int n = 0;
    bool hasPrev = false;
    uint32_t prevOff = 0;
    // The last finished page of the level stays in memory, because a short final page may have to
    // borrow from it.
    std::vector<char> prevItems;
    int prevN = 0;
  };
  std::vector<LevelState> levels;
  std::string chunk;
  // nextOff is chunkStart plus the bytes waiting in chunk, which is why pages must be appended in
  // the order they get their offsets.
  uint64_t chunkStart = kPageSize;
  uint32_t nextOff = kPageSize;
  char pageBuf[kPageSize];
  Status err;

  auto level = [&](size_t l) -> LevelState& {
    while (levels.size() <= l) {
      // Adding a level can move the others, so a LevelState reference taken before this call must
      // be fetched again; add() does so on each turn.
      levels.emplace_back();
      levels.back().items.assign(size_t(maxItem + 1) * itemSize, 0);
    }
    return levels[l];
  };
  auto flushChunk = [&]() -> Status {
    if (chunk.empty()) return {};
    if (auto s = file->write(chunkStart, chunk); !s) return ioError(s);
    chunkStart += chunk.size();
    chunk.clear();
    return {};
  };
  // Completes the current page of a level; returns its offset.
  auto finish = [&](LevelState& L) -> uint32_t {
    uint32_t off = nextOff;
    nextOff += kPageSize;
    storeItems(pageBuf, L.items.data(), L.n);
    chunk.append(pageBuf, kPageSize);
    L.hasPrev = true;
    L.prevOff = off;
    // item n, the right pointer, must be set before the page is finished, as it is copied and
    // written with the keys.
    L.prevItems.assign(L.items.begin(), L.items.begin() + ptrdiff_t(L.n + 1) * itemSize);
    L.prevN = L.n;
    std::fill(L.items.begin(), L.items.end(), 0);
    L.n = 0;
    return off;
  };
  auto add = [&](size_t l, const char* recnoKey, uint32_t childOff) {
    for (;;) {
      LevelState& L = level(l);
      if (L.n < maxItem) {
        char* it = L.items.data() + size_t(L.n) * itemSize;
        wr32(it, childOff);
        std::memcpy(it + 4, recnoKey, itemSize - 4);
        ++L.n;
        return;
      }
      // A full page takes childOff as its right pointer and is finished; the key itself goes one
      // level up with that page as its child. With maxItem 2, keys 1 and 2 fill a leaf, 3 goes up
      // pointing to it, and 4 starts the next leaf.
      wr32(L.items.data() + size_t(L.n) * itemSize, childOff);
      childOff = finish(L);
      ++l;
    }
  };

  std::vector<char> rk(itemSize - 4);
  const char* lastKey = nullptr;
  int64_t written = 0;
  for (const Rec& r : recs) {
    std::string_view k = entries.key(r.idx);
    // Sorting has put equal keys together, so comparing with the last one kept is enough.
    if (info.unique && lastKey && std::memcmp(lastKey, k.data(), ks) == 0) continue;
    lastKey = k.data();
    ++written;
    wr32(rk.data(), entries.recno(r.idx));
    std::memcpy(rk.data() + 4, k.data(), ks);
    add(0, rk.data(), 0);
    if (chunk.size() >= kBuildChunk)
      if (err = flushChunk(); !err) return err;
  }
  std::vector<Rec>().swap(recs);

  // Close each level bottom-up; a short last page borrows from its left neighbour through the
  // separator, which is the last key of the lowest higher level holding one.
  level(0);
  std::vector<std::pair<uint32_t, std::vector<char>>> rewrites;
  uint32_t below = 0;
  for (size_t l = 0; l < levels.size(); ++l) {
    LevelState& L = levels[l];
    // The page finished on the level below becomes the right pointer here; for the leaves it is 0.
    wr32(L.items.data() + size_t(L.n) * itemSize, below);
    bool top = l + 1 == levels.size();
    if (!top && L.n < maxItem / 2 && L.hasPrev) {
      char* sep = nullptr;
      for (size_t m = l + 1; m < levels.size() && !sep; ++m)
        if (levels[m].n > 0) sep = levels[m].items.data() + size_t(levels[m].n - 1) * itemSize;
      if (sep) {
        std::vector<char> pool = L.prevItems;
        std::memcpy(pool.data() + size_t(L.prevN) * itemSize + 4, sep + 4, itemSize - 4);
        pool.insert(pool.end(), L.items.begin(), L.items.begin() + ptrdiff_t(L.n + 1) * itemSize);
        int total = L.prevN + 1 + L.n;
        // With maxItem 4 and keys 1 to 5, the leaf holds 1 to 4, key 5 has gone up and the last
        // leaf is empty. The pool is 5 keys and a = 2: 1 and 2 stay left, 3 becomes the separator,
        // 4 and 5 fill the last leaf.
        int a = total / 2;
        std::vector<char> left(pool.begin(), pool.begin() + ptrdiff_t(a + 1) * itemSize);
        std::memset(left.data() + size_t(a) * itemSize + 4, 0, itemSize - 4);
        storeItems(pageBuf, left.data(), a);
        // The left page already has its offset and may already be written, so the corrected bytes
        // are kept for later.
        rewrites.emplace_back(L.prevOff, std::vector<char>(pageBuf, pageBuf + kPageSize));
        std::memcpy(sep + 4, pool.data() + size_t(a) * itemSize + 4, itemSize - 4);
        std::copy(pool.begin() + ptrdiff_t(a + 1) * itemSize, pool.end(), L.items.begin());
        L.n = total - a - 1;
      }
    }
    below = finish(L);
  }
  root = below;
  // Must come before the rewrites: a page waiting in the chunk would otherwise overwrite its
  // corrected copy.
  if (err = flushChunk(); !err) return err;
  for (auto& [off, bytes] : rewrites)
    if (auto s = file->write(off, bytes); !s) return ioError(s);
  fileEnd = nextOff;
  // Written last, so that during the build no header names the new root before its pages are in
  // the file.
  if (auto s = file->write(0, fullHeader()); !s) return ioError(s);
  // Counts the keys kept, without the repeats passed over for a unique index.
  knownKeys = written;
  return {};
}

// ---- Index ------------------------------------------------------------------------------------

Index::Index(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

Index::~Index() {
  // Closes an index still open; its result cannot be returned, so callers who need to know of a
  // failed flush call close() themselves.
  if (d_ && d_->file) (void)close();
}

namespace {

os::ShareMode buildShare(os::ShareMode share) {
  return share == os::ShareMode::None ? os::ShareMode::None : os::ShareMode::Exclusive;
}

}  // namespace

Result<std::unique_ptr<Index>> Index::create(os::FileSystem& fs, const std::string& path, const IndexInfo& info,
                                             const KeyList& entries, os::ShareMode share) {
  if (info.keySize == 0 || info.keySize > kMaxKeySize)
    return Status(ErrorCode::Invalid, path + ": key size must be 1 to 256");
  if (entries.keySize() != info.keySize && !entries.empty())
    return Status(ErrorCode::Invalid, path + ": keys are not of the index's key size");
  // The last of the argument checks, which come before the open because the open empties an
  // existing file.
  if (info.expression.empty()) return Status(ErrorCode::Invalid, path + ": key expression missing");
  {
    os::OpenOptions o;
    o.create = true;
    o.truncate = true;
    o.share = buildShare(share);
    auto f = fs.open(path, o);
    if (!f) return f.status();
    auto d = std::make_unique<Impl>();
    d->fs = &fs;
    d->file = std::move(*f);
    d->path = path;
    d->info = info;
    d->share = o.share;
    d->keySize = info.keySize;
    d->itemSize = uint16_t(info.keySize + 8);
    d->maxItem = maxItemsFor(info.keySize);
    // The items start behind the count word and maxItem + 1 slot entries.
    d->slotBase = 2u * (d->maxItem + 2);
    d->sig = uint16_t(kSigDefault | (info.forExpression.empty() ? 0 : kSigForCondition));
    d->version = 1;
    if (auto s = d->bulkBuild(entries); !s) return s;
    // The building handle can serve any mode but Shared. For that one it closes at the end of this
    // block, before open() asks for the file again.
    if (share != os::ShareMode::Shared) return std::unique_ptr<Index>(new Index(std::move(d)));
  }
  return open(fs, path, share);
}

Result<std::unique_ptr<Index>> Index::open(os::FileSystem& fs, const std::string& path, os::ShareMode share,
                                           bool readOnly) {
  os::OpenOptions o;
  o.write = !readOnly;
  o.share = share;
  auto f = fs.open(path, o);
  if (!f) return f.status();
  auto d = std::make_unique<Impl>();
  d->fs = &fs;
  d->file = std::move(*f);
  d->path = path;
  d->share = share;
  d->readOnly = readOnly;
  if (share == os::ShareMode::Shared)
    if (auto s = os::lockWaiting(*d->file, kIndexLockOffset, 1, os::LockType::Read, d->path); !s) return d->ioError(s);
  // Runs before d is destroyed on an error return, so the unlock still has an open file.
  LockRelease release(share == os::ShareMode::Shared ? d->file.get() : nullptr);
  auto size = d->file->size();
  if (!size) return d->ioError(size.status());
  char h[kPageSize];
  auto got = d->file->read(0, h);
  if (!got) return d->ioError(got.status());
  if (*got < kPageSize) return d->fault("file too short for an index header");
  if (auto s = d->parseHeader(h, *size / kPageSize * kPageSize); !s) return s;
  return std::unique_ptr<Index>(new Index(std::move(d)));
}

// The file is closed whatever the flush returns. The cache goes after the flush, which writes from
// it, and the closed file makes later sessions fail in beginRead() or beginWrite().
Status Index::close() {
  if (!d_->file) return d_->closedError();
  // A broken index writes nothing more, and says so.
  Status s = d_->broken.ok() ? d_->flush() : d_->broken;
  d_->file.reset();
  d_->cache.release();
  d_->setEof();
  return s;
}

Status Index::flush() { return d_->flush(); }
const std::string& Index::path() const { return d_->path; }
const IndexInfo& Index::info() const { return d_->info; }
uint16_t Index::signature() const { return d_->sig; }
os::ShareMode Index::share() const { return d_->share; }

Status Index::rebuild(const KeyList& entries) {
  if (!d_->file) return d_->closedError();
  if (d_->share == os::ShareMode::Shared || d_->readOnly)
    return Status(ErrorCode::Invalid, d_->path + ": rebuilding an index needs an exclusive open");
  if (entries.keySize() != d_->keySize && !entries.empty())
    return Status(ErrorCode::Invalid, d_->path + ": keys are not of the index's key size");
  d_->dropCache();
  d_->setEof();
  // The old free pages vanish with the truncation, and bulkBuild() writes freeHead into the new
  // header as it stands.
  d_->freeHead = 0;
  d_->headerChanged = false;
  d_->broken = {};
  // From here the file holds no usable tree until the build ends: a failure leaves it broken.
  Status s = d_->file->truncate(kPageSize);
  if (!s) s = d_->ioError(s);
  if (s) {
    // Raised before the build, which puts it in the header.
    d_->version = uint16_t(d_->version + 1);
    s = d_->bulkBuild(entries);
  }
  if (!s) d_->broken = s;
  return s;
}

Status Index::insert(std::string_view key, uint32_t recno) {
  // For a closed index the size test is passed over and beginWrite() reports the real cause.
  if (key.size() != d_->keySize && d_->file) return Status(ErrorCode::Invalid, d_->path + ": key of the wrong size");
  if (auto s = d_->beginWrite(); !s) return s;
  d_->saveCursor();
  Status s = d_->insert(key, recno);
  // The cursor is restored on failure too, and before endWrite() raises the serial that makes its
  // path count as old.
  d_->restoreCursor();
  return d_->endWrite(s, true);
}

Status Index::remove(std::string_view key, uint32_t recno) {
  if (key.size() != d_->keySize && d_->file) return Status(ErrorCode::Invalid, d_->path + ": key of the wrong size");
  if (auto s = d_->beginWrite(); !s) return s;
  d_->saveCursor();
  Status s = d_->remove(key, recno);
  d_->restoreCursor();
  // Any failure but NotFound may have come after pages were edited, so it has to be treated as a
  // change.
  bool changed = s.ok() || s.code() != ErrorCode::NotFound;
  return d_->endWrite(s, changed);
}

Status Index::update(std::string_view oldKey, std::string_view newKey, uint32_t recno) {
  if ((oldKey.size() != d_->keySize || newKey.size() != d_->keySize) && d_->file)
    return Status(ErrorCode::Invalid, d_->path + ": key of the wrong size");
  if (oldKey == newKey) return {};
  if (auto s = d_->beginWrite(); !s) return s;
  d_->saveCursor();
  Status s = d_->remove(oldKey, recno);
  bool changed = s.code() != ErrorCode::NotFound;
  // Runs only if the old key was removed. Both steps share one session, so the new version is
  // written once, with both changes in place.
  if (s) s = d_->insert(newKey, recno);
  d_->restoreCursor();
  if (!changed) return d_->endWrite(s, false);
  return d_->endWrite(s, true);
}

Result<bool> Index::seek(std::string_view key, bool soft, bool last) {
  if (auto s = d_->beginRead(); !s) return s;
  auto r = d_->seek(key, soft, last);
  d_->endRead();
  return r;
}

Status Index::goTop() {
  if (auto s = d_->beginRead(); !s) return s;
  Status s = d_->goTop();
  d_->endRead();
  return s;
}

Status Index::goBottom() {
  if (auto s = d_->beginRead(); !s) return s;
  Status s = d_->goBottom();
  d_->endRead();
  return s;
}

Status Index::skip(int64_t n) {
  if (auto s = d_->beginRead(); !s) return s;
  Status s = d_->skip(n);
  d_->endRead();
  return s;
}

Result<bool> Index::gotoKey(std::string_view key, uint32_t recno) {
  if (key.size() != d_->keySize && d_->file) return Status(ErrorCode::Invalid, d_->path + ": key of the wrong size");
  if (auto s = d_->beginRead(); !s) return s;
  d_->atBof = false;
  bool found = false;
  Status s = d_->locate(key, recno, &found);
  // Ends the session before looking at the status, so the lock is released on failure as well.
  d_->endRead();
  if (!s) return s;
  return found;
}

bool Index::eof() const { return d_->atEof; }
bool Index::bof() const { return d_->atBof; }
const std::string& Index::currentKey() const { return d_->atEof ? d_->emptyKey : d_->curKey; }
uint32_t Index::currentRecno() const { return d_->atEof ? 0 : d_->curRecno; }

Result<uint64_t> Index::keyCount() {
  if (auto s = d_->beginRead(); !s) return s;
  auto r = d_->keyCount();
  d_->endRead();
  return r;
}

// Damage is listed in the report of a successful result; an error result means that the check
// itself could not be carried out.
Result<VerifyReport> Index::verify() {
  if (auto s = d_->beginRead(); !s) return s;
  auto r = d_->verify();
  d_->endRead();
  return r;
}

}  // namespace quiln::ntx
