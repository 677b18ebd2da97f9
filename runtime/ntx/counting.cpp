// Key counts and a key's place in the order, from the pages' key counts. A page-by-page walk costs
// a read per page once the tree outgrows the cache (a million keys: some 36,000 reads); reading the
// file in large blocks and adding the counts up in memory costs a few dozen.
#include <algorithm>

#include "runtime/ntx/index_impl.h"

namespace quiln::ntx {

namespace {
constexpr size_t kCountChunkPages = 256;
constexpr uint32_t kUnreadable = ~uint32_t(0);
}  // namespace

Result<uint64_t> Index::Impl::walkCount() {
  uint64_t total = 0;
  std::vector<uint8_t> seen(fileEnd / kPageSize + 1, 0);
  std::vector<std::pair<uint32_t, int>> todo{{root, 0}};
  while (!todo.empty()) {
    auto [off, depth] = todo.back();
    todo.pop_back();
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
  return total;
}

// Fills subtreeKeys for the tree as it stands. Anything odd on the way (a page that does not read
// back whole, a bad slot table, a pointer out of range, a cycle) leaves it empty: the caller then
// walks page by page, which names the fault.
Status Index::Impl::countSubtrees() {
  if (countsSerial == treeSerial && !subtreeKeys.empty()) return {};
  subtreeKeys.clear();
  const size_t pages = size_t(fileEnd / kPageSize);
  if (!validPointer(root)) return {};
  // Each page's own key count and where its children start in `children` (pages with none add
  // nothing: leaves are most of the tree).
  std::vector<uint16_t> own(pages, 0);
  std::vector<uint32_t> firstChild(pages + 1, 0);
  std::vector<uint32_t> children;
  std::vector<char> chunk(kCountChunkPages * kPageSize);
  for (size_t first = 1; first < pages; first += kCountChunkPages) {
    const size_t n = std::min(kCountChunkPages, pages - first);
    auto got = file->read(uint64_t(first) * kPageSize, std::span<char>(chunk.data(), n * kPageSize));
    if (!got) return ioError(got.status());
    for (size_t i = 0; i < n; ++i) {
      const size_t number = first + i;
      firstChild[number] = uint32_t(children.size());
      const char* p = chunk.data() + i * kPageSize;
      if (Page* cached = cache.find(uint32_t(number * kPageSize)))
        p = cached->data;  // newer than the file (deferred writes)
      else if ((i + 1) * kPageSize > *got)
        p = nullptr;
      if (!p || !pageFault(p, false).empty()) {
        own[number] = uint16_t(~0u);
        continue;
      }
      const int keys = count(p);
      own[number] = uint16_t(keys);
      for (int k = 0; k <= keys; ++k) {
        const uint32_t c = child(p, k);
        if (c == 0) continue;
        children.push_back(validPointer(c) ? c / uint32_t(kPageSize) : kUnreadable);
      }
    }
  }
  firstChild[pages] = uint32_t(children.size());

  // Post-order from the root; a page met again before it is done is a cycle.
  std::vector<uint32_t> keys(pages, 0);
  std::vector<uint8_t> state(pages, 0);  // 1 on the path, 2 counted
  struct Frame {
    uint32_t page;
    uint32_t next;
  };
  std::vector<Frame> path{{root / uint32_t(kPageSize), 0}};
  state[path.back().page] = 1;
  while (!path.empty()) {
    Frame& f = path.back();
    if (own[f.page] == uint16_t(~0u)) return {};
    const uint32_t at = firstChild[f.page] + f.next;
    if (at < firstChild[f.page + 1]) {
      ++f.next;
      const uint32_t c = children[at];
      if (c == kUnreadable || state[c] != 0 || path.size() >= kMaxDepth) return {};
      state[c] = 1;
      path.push_back({c, 0});
      continue;
    }
    uint64_t total = own[f.page];
    for (uint32_t i = firstChild[f.page]; i < firstChild[f.page + 1]; ++i) total += keys[children[i]];
    if (total > kUnreadable - 1) return {};
    keys[f.page] = uint32_t(total);
    state[f.page] = 2;
    path.pop_back();
  }
  subtreeKeys = std::move(keys);
  countsSerial = treeSerial;
  return {};
}

Result<uint64_t> Index::Impl::keyCount() {
  if (knownKeys >= 0) return uint64_t(knownKeys);
  if (auto s = countSubtrees(); !s) return s;
  auto total = subtreeKeys.empty() ? walkCount() : Result<uint64_t>(uint64_t(subtreeKeys[root / kPageSize]));
  if (total) knownKeys = int64_t(*total);
  return total;
}

Result<uint64_t> Index::Impl::keyNumber(std::string_view key, uint32_t recno) {
  bool found = false;
  if (auto s = locate(key, recno, &found); !s) return s;
  if (!found) return uint64_t(0);
  if (auto s = countSubtrees(); !s) return s;
  if (subtreeKeys.empty()) {
    // Counting in blocks failed: the page-by-page count names a fault; without one (a page past
    // the end we knew of), step back from the pair to the top.
    if (auto total = walkCount(); !total) return total.status();
    uint64_t before = 0;
    while (true) {
      if (auto s = prev(); !s) return s;
      if (atBof) break;
      ++before;
    }
    bool again = false;
    if (auto s = locate(key, recno, &again); !s) return s;
    return before + 1;
  }
  // Keys before the pair: at each level the keys left of the path with the subtrees under them,
  // and on the pair's own page the subtree to its left too.
  uint64_t before = 0;
  for (size_t level = 0; level < stack.size(); ++level) {
    auto pg = page(stack[level].page);
    if (!pg) return pg.status();
    const char* p = (*pg)->data;
    const int pos = stack[level].pos;
    const bool last = level + 1 == stack.size();
    for (int i = 0; i < pos + (last ? 1 : 0); ++i) {
      if (uint32_t c = child(p, i); c != 0) before += subtreeKeys[c / kPageSize];
      if (i < pos) ++before;
    }
  }
  return before + 1;
}

Result<bool> Index::Impl::gotoNumber(uint64_t number) {
  if (number == 0) {
    setEof();
    return false;
  }
  if (auto s = countSubtrees(); !s) return s;
  if (subtreeKeys.empty()) {
    if (auto total = walkCount(); !total) return total.status();
    if (auto s = goTop(); !s) return s;
    if (atEof) return false;
    if (auto s = skip(int64_t(number - 1)); !s) return s;
    return !atEof;
  }
  if (number > subtreeKeys[root / kPageSize]) {
    setEof();
    return false;
  }
  // Down from the root: into the child whose subtree holds the place, or onto a key of the page.
  uint64_t left = number;
  uint32_t off = root;
  for (size_t depth = 0; depth < kMaxDepth; ++depth) {
    auto pg = page(off);
    if (!pg) return pg.status();
    const char* p = (*pg)->data;
    const int n = count(p);
    uint32_t down = 0;
    for (int i = 0; i <= n && down == 0; ++i) {
      const uint32_t c = child(p, i);
      const uint64_t under = c != 0 ? subtreeKeys[c / kPageSize] : 0;
      if (left <= under) {
        down = c;
      } else if (i < n && left == under + 1) {
        bool found = false;
        const std::string key(keyAt(p, i), keySize);
        if (auto s = locate(key, recnoAt(p, i), &found); !s) return s;
        return found;
      } else {
        left -= under + (i < n ? 1 : 0);
      }
    }
    if (down == 0) break;
    off = down;
  }
  return fault("key counts do not add up under page " + hex(off));
}

}  // namespace quiln::ntx
