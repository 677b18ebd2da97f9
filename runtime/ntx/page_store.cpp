// Cached pages, the index byte lock and the read and write sessions (formats.md sections 2 and 3).
#include "runtime/ntx/index_impl.h"

#include <algorithm>
#include <thread>

#include "runtime/os/wait.h"

namespace quiln::ntx {

// growOnly: keep pages this write session allocated but has not written yet.
Status Index::Impl::refreshSize(bool growOnly) {
  auto size = file->size();
  if (!size) return ioError(size.status());
  uint64_t end = *size / kPageSize * kPageSize;
  fileEnd = growOnly ? std::max(fileEnd, end) : end;
  return {};
}

// Under the index lock of a shared open: re-read the changeable header words and drop what was
// cached when another process wrote since.
Status Index::Impl::refreshHeader() {
  char h[kHeaderWords];
  if (head) {
    std::memcpy(h, head, kHeaderWords);
  } else {
    auto got = file->read(0, h);
    if (!got) return ioError(got.status());
    if (*got < kHeaderWords) return fault("header truncated");
  }
  if (rd16(h) == sig && rd16(h + 2) == version && rd32(h + 4) == root && rd32(h + 8) == freeHead) return {};
  uint16_t newSig = rd16(h);
  if (newSig & kSigCompound) return fault("compound multi-tag index files are not supported");
  sig = newSig;
  version = rd16(h + 2);
  root = rd32(h + 4);
  freeHead = rd32(h + 8);
  dropCache();
  if (auto s = refreshSize(); !s) return s;
  sizeChecked = true;
  return checkHeaderPointers();
}

Status Index::Impl::writeHeaderWords() {
  char h[kHeaderWords];
  wr16(h, sig);
  wr16(h + 2, version);
  wr32(h + 4, root);
  wr32(h + 8, freeHead);
  if (head && !readOnly) {
    std::memcpy(head, h, kHeaderWords);
    return {};
  }
  if (auto s = file->write(0, h); !s) return ioError(s);
  return {};
}

// Raw page bytes: the cached copy when there is one (it may be newer than the file).
Status Index::Impl::readRaw(uint32_t off, char* out) {
  if (Page* pg = cache.find(off)) {
    std::memcpy(out, pg->data, kPageSize);
    return {};
  }
  auto got = file->read(off, std::span<char>(out, kPageSize));
  if (!got) return ioError(got.status());
  if (*got < kPageSize) return fault("page " + hex(off) + " truncated");
  return {};
}

Result<Page*> Index::Impl::readPage(uint32_t off) {
  if (!validPointer(off)) {
    if (shared() && off >= kPageSize && off % kPageSize == 0)
      if (auto s = refreshSize(true); !s) return s;
    if (!validPointer(off)) return fault("page pointer " + hex(off) + " out of range");
  }
  Page* pg = cache.spare();
  auto got = file->read(off, pg->data);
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

void Index::Impl::dropCache() {
  cache.clear();
  dirtyCount = 0;
  dirtyPages.clear();
  knownKeys = -1;
  ++treeSerial;
}

Result<uint32_t> Index::Impl::allocPage() {
  if (freeHead != 0) {
    uint32_t off = freeHead;
    auto pg = page(off);
    if (!pg) return pg.status();
    // A free page holds no keys; one that does is still in the tree, and reusing it would
    // overwrite live keys.
    if (off == root || count((*pg)->data) != 0) return fault("free list page " + hex(off) + " is still in use");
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
  if (fileEnd + kPageSize > 0xFFFFFFFFull) return Status(ErrorCode::Invalid, path + ": index file too large");
  fileEnd += kPageSize;
  Page* pg = cache.insert(off, cache.spare());
  std::memset(pg->data, 0, kPageSize);
  markDirty(pg, off);
  return off;
}

Status Index::Impl::freePage(uint32_t off) {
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
Status Index::Impl::writeDirtyPages() {
  if (dirtyCount == 0) return {};
  std::vector<uint32_t>& offs = writeOrder;
  offs.swap(dirtyPages);
  dirtyPages.clear();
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
    first->dirty = false;
    for (size_t k = i + 1; k < j; ++k) cache.find(offs[k])->dirty = false;
    i = j;
  }
  offs.clear();
  dirtyCount = 0;
  return {};
}

Status Index::Impl::flush() {
  if (!file) return closedError();
  if (shared() || readOnly || (!headerChanged && dirtyCount == 0)) return {};
  if (auto s = writeDirtyPages(); !s) return s;
  version = uint16_t(version + 1);
  if (auto s = writeHeaderWords(); !s) return s;
  headerChanged = false;
  return {};
}

namespace {

// The holds of this thread, so that a write through another open of the same file here lets them
// go first instead of waiting on itself.
thread_local std::vector<Index::Impl*> threadHolds;

}  // namespace

void Index::Impl::releaseHold() {
  if (!lockHeld) return;
  lockHeld = false;
  holdLeft = std::chrono::steady_clock::now();
  if (file) (void)file->unlock(kIndexLockOffset, 1);
}

void Index::Impl::endAllHolds() {
  releaseHold();
  if (holdDepth > 0) std::erase(threadHolds, this);
  holdDepth = 0;
}

void Index::beginHold(const HoldLimits& limits) {
  if (d_->holdDepth++ > 0) return;
  d_->holdLimits = limits;
  threadHolds.push_back(d_.get());
}

void Index::endHold() {
  if (d_->holdDepth == 0) return;
  if (--d_->holdDepth > 0) return;
  d_->releaseHold();
  std::erase(threadHolds, d_.get());
}

uint64_t Index::holdEpoch() const { return d_->holdEpoch; }

Status Index::Impl::beginRead() {
  if (!file) return closedError();
  if (!broken.ok()) return broken;
  if (!shared()) {
    trimCache();
    return {};
  }
  if (holdDepth > 0) {
    using Clock = std::chrono::steady_clock;
    if (lockHeld) {
      if (++holdReads < holdLimits.reads && !CoarseClock::passed(holdTaken, holdLimits.time)) return {};
      releaseHold();
    }
    // Let a waiting writer in before the lock is taken again.
    if (auto since = Clock::now() - holdLeft; since < holdLimits.gap) std::this_thread::sleep_for(holdLimits.gap - since);
  }
  if (auto s = os::lockWaiting(*file, kIndexLockOffset, 1, os::LockType::Read, path); !s) return ioError(s);
  if (auto s = refreshHeader(); !s) {
    (void)file->unlock(kIndexLockOffset, 1);
    return s;
  }
  trimCache();
  if (holdDepth > 0) {
    lockHeld = true;
    ++holdEpoch;
    holdReads = 0;
    holdTaken = CoarseClock::now();
  }
  return {};
}

Status Index::Impl::lockForWrite() {
  for (Impl* other : threadHolds)
    if (other->lockHeld && other->path == path) other->releaseHold();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  for (;;) {
    Status s = file->lock(kIndexLockOffset, 1, os::LockType::Write, false);
    if (s.code() != ErrorCode::Locked) return s;
    if (std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return os::lockWaiting(*file, kIndexLockOffset, 1, os::LockType::Write, path);
}

Status Index::Impl::beginWrite() {
  if (!file) return closedError();
  if (readOnly) return Status(ErrorCode::Invalid, path + ": index opened read-only");
  if (!broken.ok()) return broken;
  if (!shared()) {
    if (dirtyCount > kCacheLimit / 2)
      if (auto s = writeDirtyPages(); !s) return s;
    trimCache();
    return {};
  }
  if (auto s = lockForWrite(); !s) return ioError(s);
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
Status Index::Impl::endWrite(Status result, bool changed) {
  if (changed) ++treeSerial;
  if (!result.ok() && changed) knownKeys = -1;
  if (!shared()) {
    if (!result.ok() && changed) broken = result;
    if (changed) headerChanged = true;
    return result;
  }
  if (result.ok() && changed) {
    result = writeDirtyPages();
    if (result.ok()) {
      version = uint16_t(version + 1);
      result = writeHeaderWords();
    }
  }
  if (!result.ok()) {
    // Nothing half-done stays cached: the next session re-reads the file.
    dropCache();
    sig = version = 0;
    root = freeHead = 0;
  }
  (void)file->unlock(kIndexLockOffset, 1);
  return result;
}

}  // namespace quiln::ntx
