// Bulk build: sorted keys written bottom-up, level by level, in large sequential writes.
#include "runtime/ntx/index_impl.h"

#include <algorithm>

namespace quiln::ntx {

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
    for (size_t i = 0; i < 8; ++i) v = v << 8 | (from + i < ks ? uint8_t(k[from + i]) : 0);
    return desc ? ~v : v;
  };
  // Tickets are appended in date order: keys that lead with the date often come already in index
  // order (key, then record number). Then the entries are taken as they stand, without the sort
  // records (a fifth of a build was the kernel clearing their fresh pages).
  const bool inOrder = [&] {
    for (size_t i = 1; i < entries.size(); ++i) {
      int c = std::memcmp(entries.key(i - 1).data(), entries.key(i).data(), ks);
      if (desc) c = -c;
      if (c > 0 || (c == 0 && entries.recno(i - 1) > entries.recno(i))) return false;
    }
    return true;
  }();
  std::vector<Rec, BulkAllocator<Rec>> recs;
  if (!inOrder) {
    recs.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      std::string_view k = entries.key(i);
      recs.push_back({prefix(k, 0), prefix(k, 8), uint32_t(i)});
    }
  }
  auto less = [&](const Rec& x, const Rec& y) {
    if (x.a != y.a) return x.a < y.a;
    if (x.b != y.b) return x.b < y.b;
    if (ks > 16) {
      int c = std::memcmp(entries.key(x.idx).data() + 16, entries.key(y.idx).data() + 16, ks - 16);
      if (desc) c = -c;
      if (c != 0) return c < 0;
    }
    return entries.recno(x.idx) < entries.recno(y.idx);
  };
  if (!inOrder && !std::is_sorted(recs.begin(), recs.end(), less)) std::sort(recs.begin(), recs.end(), less);

  struct LevelState {
    std::vector<char> items;  // maxItem + 1 slots
    int n = 0;
    bool hasPrev = false;
    uint32_t prevOff = 0;
    std::vector<char> prevItems;
    int prevN = 0;
  };
  std::vector<LevelState> levels;
  std::string chunk;
  uint64_t chunkStart = kPageSize;
  uint32_t nextOff = kPageSize;
  char pageBuf[kPageSize];
  Status err;

  auto level = [&](size_t l) -> LevelState& {
    while (levels.size() <= l) {
      levels.emplace_back();
      levels.back().items.assign(size_t(maxItem + 1) * itemSize, 0);
    }
    return levels[l];
  };
  auto flushChunk = [&]() -> Status {
    if (chunk.empty()) return {};
    if (auto s = file->write(chunkStart, chunk); !s) return ioError(s);
    // A new file is synced before it replaces the old one: its pages go to the disk while the
    // next ones are made rather than all at the end.
    file->startWriteback(chunkStart, chunk.size());
    chunkStart += chunk.size();
    chunk.clear();
    return {};
  };
  // Completes the current page of a level; returns its offset.
  auto finish = [&](LevelState& L) -> uint32_t {
    uint32_t off = nextOff;
    nextOff += kPageSize;
    const size_t at = chunk.size();
    chunk.resize(at + kPageSize);
    storeItems(chunk.data() + at, L.items.data(), L.n);
    L.hasPrev = true;
    L.prevOff = off;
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
      wr32(L.items.data() + size_t(L.n) * itemSize, childOff);
      childOff = finish(L);
      ++l;
    }
  };

  std::vector<char> rk(itemSize - 4);
  const char* lastKey = nullptr;
  int64_t written = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t idx = inOrder ? i : recs[i].idx;
    std::string_view k = entries.key(idx);
    if (info.unique && lastKey && std::memcmp(lastKey, k.data(), ks) == 0) continue;
    lastKey = k.data();
    ++written;
    wr32(rk.data(), entries.recno(idx));
    std::memcpy(rk.data() + 4, k.data(), ks);
    add(0, rk.data(), 0);
    if (chunk.size() >= kBuildChunk)
      if (err = flushChunk(); !err) return err;
  }
  std::vector<Rec, BulkAllocator<Rec>>().swap(recs);

  // Close each level bottom-up; a short last page borrows from its left neighbour through the
  // separator, which is the last key of the lowest higher level holding one.
  level(0);
  std::vector<std::pair<uint32_t, std::vector<char>>> rewrites;
  uint32_t below = 0;
  for (size_t l = 0; l < levels.size(); ++l) {
    LevelState& L = levels[l];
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
        int a = total / 2;
        std::vector<char> left(pool.begin(), pool.begin() + ptrdiff_t(a + 1) * itemSize);
        std::memset(left.data() + size_t(a) * itemSize + 4, 0, itemSize - 4);
        storeItems(pageBuf, left.data(), a);
        rewrites.emplace_back(L.prevOff, std::vector<char>(pageBuf, pageBuf + kPageSize));
        std::memcpy(sep + 4, pool.data() + size_t(a) * itemSize + 4, itemSize - 4);
        std::copy(pool.begin() + ptrdiff_t(a + 1) * itemSize, pool.end(), L.items.begin());
        L.n = total - a - 1;
      }
    }
    below = finish(L);
  }
  root = below;
  if (err = flushChunk(); !err) return err;
  for (auto& [off, bytes] : rewrites)
    if (auto s = file->write(off, bytes); !s) return ioError(s);
  fileEnd = nextOff;
  if (auto s = file->write(0, fullHeader()); !s) return ioError(s);
  knownKeys = written;
  return {};
}

}  // namespace quiln::ntx
