// Positioning in the tree, and upkeep (insert, remove, rebalance) with the same machinery.
#include "runtime/ntx/index_impl.h"

namespace quiln::ntx {

// Leaves no position at all: an empty stack, key and recno 0. atBof is not touched, so goTop and
// goBottom can report BOF and EOF together on an empty index.
void Index::Impl::setEof() {
  stack.clear();
  atEof = true;
  curKey.clear();
  curRecno = 0;
}

// Copies the key and record number under the top entry out of the page, and stamps the stack with
// treeSerial, which ensurePath later compares. The top position must already be a valid key index.
Status Index::Impl::loadCurrent() {
  auto& top = stack.back();
  auto pg = page(top.page);
  if (!pg) return pg.status();
  curKey.assign(keyAt((*pg)->data, top.pos), keySize);
  curRecno = recnoAt((*pg)->data, top.pos);
  atEof = false;
  stackSerial = treeSerial;
  return {};
}

// Each entry below the top holds the index of the child taken, while the top holds a key index
// once settled. A path with more entries than the file has pages must repeat one, so a looping
// pointer ends in a fault instead of an endless descent.
Status Index::Impl::pushPage(uint32_t off, int pos) {
  if (stack.size() >= kMaxDepth || stack.size() > fileEnd / kPageSize)
    return fault("page chain too deep at " + hex(off) + " (cycle)");
  stack.push_back({off, pos});
  return {};
}

// From the top entry, climb until a page has a key at the stacked position.
Status Index::Impl::settleForward() {
  for (;;) {
    auto pg = page(stack.back().page);
    if (!pg) return pg.status();
    // On a page climbed back to, pos is the child just finished, and the key with the same index
    // comes right after that child. If child 2 is exhausted, key 2 is next; if the page has only 2
    // keys (0 and 1), the climb goes on.
    if (stack.back().pos < count((*pg)->data)) return loadCurrent();
    stack.pop_back();
    if (stack.empty()) {
      setEof();
      return {};
    }
  }
}

// Returns false (in *moved) when there is no earlier key.
Status Index::Impl::settleBackward(bool* moved) {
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
    // The key before child i is key i - 1. Coming up from child 0 gives -1, which fails the range
    // test and climbs once more.
    stack.back().pos -= 1;
  }
}

// Stops at the leaf with position 0, which need not be a key if the page is empty, so callers
// follow it with settleForward.
Status Index::Impl::descendLeft(uint32_t off) {
  for (;;) {
    if (auto s = pushPage(off, 0); !s) return s;
    auto pg = page(off);
    if (!pg) return pg.status();
    uint32_t c = child((*pg)->data, 0);
    if (c == 0) return {};
    off = c;
  }
}

Status Index::Impl::descendRight(uint32_t off) {
  for (;;) {
    auto pg = page(off);
    if (!pg) return pg.status();
    int n = count((*pg)->data);
    if (auto s = pushPage(off, n); !s) return s;
    uint32_t c = child((*pg)->data, n);
    if (c == 0) {
      // A leaf has no child to the right, so the position moves from the pointer slot n to the
      // last key. An empty page gives -1, which settleBackward climbs past and remove reports as a
      // fault.
      stack.back().pos = n - 1;
      return {};
    }
    off = c;
  }
}

Status Index::Impl::goTop() {
  stack.clear();
  atBof = false;
  if (auto s = descendLeft(root); !s) return s;
  if (auto s = settleForward(); !s) return s;
  // Running into EOF from the top means the index holds no key, so both flags are set.
  if (atEof) atBof = true;
  return {};
}

Status Index::Impl::goBottom() {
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
Status Index::Impl::descendPath(std::string_view k, bool after) {
  stack.clear();
  uint32_t off = root;
  for (;;) {
    auto pg = page(off);
    if (!pg) return pg.status();
    const char* p = (*pg)->data;
    int lo = 0, hi = count(p);
    // Finds the first slot that qualifies: among keys 10, 20, 20, 30 a search for 20 gives 1, or 3
    // with `after`. An equal key on an interior page does not end the descent, since the subtree
    // to its left may hold earlier duplicates.
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      int c = cmp(keyAt(p, mid), k.data(), k.size());
      if (c < 0 || (after && c == 0))
        lo = mid + 1;
      else
        hi = mid;
    }
    if (auto s = pushPage(off, lo); !s) return s;
    uint32_t c = child(p, lo);
    if (c == 0) return {};
    off = c;
  }
}

Status Index::Impl::next() {
  if (atEof) return {};
  auto pg = page(stack.back().page);
  if (!pg) return pg.status();
  int i = stack.back().pos;
  uint32_t c = child((*pg)->data, i + 1);
  // Set before descending into child i + 1, so that when that subtree is exhausted settleForward
  // climbs back to key i + 1.
  stack.back().pos = i + 1;
  if (c != 0)
    if (auto s = descendLeft(c); !s) return s;
  return settleForward();
}

// At the first key: BOF, staying on it.
Status Index::Impl::prev() {
  // Looking for an earlier key can pop the whole path, so a copy is kept to return to when there
  // is none. The stack must not be empty here: skip and seek go to the bottom first when at EOF.
  auto saved = stack;
  auto pg = page(stack.back().page);
  if (!pg) return pg.status();
  int i = stack.back().pos;
  uint32_t c = child((*pg)->data, i);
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
Status Index::Impl::ensurePath() {
  if (atEof || stackSerial == treeSerial) return {};
  bool found = false;
  // A copy, because locate overwrites curKey while it searches. `found` is ignored: if the pair is
  // gone, the cursor rests on the first entry past the equal keys, or at EOF.
  std::string key = curKey;
  return locate(key, curRecno, &found);
}

// There is a single slot, so a second save before restoreCursor loses the first position. The
// swaps leave curKey with the slot's old contents, not empty.
void Index::Impl::saveCursor() {
  savedCursor.stack.swap(stack);
  stack.clear();
  savedCursor.serial = stackSerial;
  savedCursor.key.swap(curKey);
  savedCursor.recno = curRecno;
  savedCursor.eof = atEof;
  savedCursor.bof = atBof;
}

void Index::Impl::restoreCursor() {
  stack.swap(savedCursor.stack);
  // The old serial comes back with the path, so ensurePath looks the pair up again if the tree has
  // changed in between.
  stackSerial = savedCursor.serial;
  curKey.swap(savedCursor.key);
  curRecno = savedCursor.recno;
  atEof = savedCursor.eof;
  atBof = savedCursor.bof;
}

Status Index::Impl::locate(std::string_view key, uint32_t recno, bool* found) {
  *found = false;
  if (auto s = descendTo(key, false); !s) return s;
  size_t steps = 0;
  // insert puts a new pair after all equal keys whatever its record number, so duplicates are not
  // sorted by recno and have to be stepped through one by one. The key must have at least keySize
  // bytes.
  while (!atEof && std::memcmp(curKey.data(), key.data(), keySize) == 0) {
    if (curRecno == recno) {
      *found = true;
      return {};
    }
    // No sound chain has more entries than every page filled to the limit would hold, so passing
    // that count means the walk is going round.
    if (++steps > fileEnd / kPageSize * (maxItem + 1u)) return fault("key chain longer than the file (cycle)");
    if (auto s = next(); !s) return s;
  }
  return {};
}

Status Index::Impl::skip(int64_t n) {
  if (auto s = ensurePath(); !s) return s;
  atBof = false;
  if (n > 0) {
    for (; n > 0 && !atEof; --n)
      if (auto s = next(); !s) return s;
  } else if (n < 0) {
    if (atEof) {
      if (auto s = goBottom(); !s) return s;
      // Moving from EOF to the last key counts as one step: skip(-3) from EOF goes to the bottom,
      // then back twice. On an empty index goBottom stays at EOF and there is nothing to step
      // over.
      ++n;
      if (atEof) return {};
    }
    for (; n < 0 && !atBof; ++n)
      if (auto s = prev(); !s) return s;
  }
  return {};
}

// A key shorter than keySize matches as a prefix. Without a match the result is false, and `soft`
// decides whether the cursor stays where the search landed or goes to EOF.
Result<bool> Index::Impl::seek(std::string_view key, bool soft, bool last) {
  atBof = false;
  if (key.size() > keySize) key = key.substr(0, keySize);
  auto matches = [&] { return !atEof && cmp(curKey.data(), key.data(), key.size()) == 0; };
  if (last) {
    // Lands just past the matches and steps back one: with AB1, AB2, AC1 a search for AB reaches
    // AC1, then AB2. The BOF that prev sets on the first key is only a by-product and is cleared.
    if (auto s = descendTo(key, true); !s) return s;
    if (atEof) {
      if (auto s = goBottom(); !s) return s;
    } else {
      if (auto s = prev(); !s) return s;
      atBof = false;
    }
    if (matches()) return true;
  }
  if (auto s = descendTo(key, false); !s) return s;
  if (matches()) return true;
  if (!soft) setEof();
  return false;
}

// An item is the child pointer (4 bytes), the record number (4) and the key. Code that copies from
// offset 4 on therefore moves a pair and leaves the slot's child pointer alone.
void Index::Impl::setItem(char* it, uint32_t childOff, uint32_t recno, const char* key) const {
  wr32(it, childOff);
  wr32(it + 4, recno);
  std::memcpy(it + 8, key, keySize);
}

// Expects the stack to end at the leaf slot for the new item. It pops entries as splits move up,
// so the stack is no longer a usable position afterwards.
Status Index::Impl::insertAt(const char* key, uint32_t recno, uint32_t leftChild) {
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
    // One slot more than the keys: the left child of the key moving up becomes the new page's
    // rightmost pointer, so only its record number and key are cleared.
    std::vector<char> left(scratch.begin(), scratch.begin() + ptrdiff_t(lower + 1) * itemSize);
    std::memset(left.data() + size_t(lower) * itemSize + 4, 0, itemSize - 4);
    storeItems((*np)->data, left.data(), lower);
    markDirty(*np, *fresh);
    std::memcpy(carry.data() + 4, scratch.data() + size_t(lower) * itemSize + 4, itemSize - 4);
    wr32(carry.data(), *fresh);
    storeItems(p, scratch.data() + size_t(lower + 1) * itemSize, n - lower - 1);
    // The root itself split, so the tree grows by one level: a new root with one key, the new page
    // on its left and the old root on its right.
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

Status Index::Impl::insert(std::string_view key, uint32_t recno) {
  if (info.unique) {
    if (auto s = descendTo(key, false); !s) return s;
    // In a unique index a key already present is a success that adds nothing, and knownKeys stays
    // as it is.
    if (!atEof && std::memcmp(curKey.data(), key.data(), keySize) == 0) return {};
  }
  // Land on the leaf, after every equal key.
  if (auto s = descendPath(key.substr(0, keySize), true); !s) return s;
  Status s = insertAt(key.data(), recno, 0);
  // A negative knownKeys means the count is not known, and it must stay so until keyCount works it
  // out.
  if (s && knownKeys >= 0) ++knownKeys;
  return s;
}

Status Index::Impl::remove(std::string_view key, uint32_t recno) {
  bool found = false;
  if (auto s = locate(key, recno, &found); !s) return s;
  if (!found) return Status(ErrorCode::NotFound, path + ": key of record " + std::to_string(recno) + " not in the index");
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
    std::memcpy(item((*pg)->data, at.pos) + 4, pred.data(), itemSize - 4);
    markDirty(*pg, at.page);
  }
  // Remove the key at the leaf position.
  Level leafAt = stack.back();
  auto leaf = page(leafAt.page);
  if (!leaf) return leaf.status();
  loadItems((*leaf)->data, scratch);
  int n = count((*leaf)->data);
  scratch.erase(scratch.begin() + ptrdiff_t(leafAt.pos) * itemSize,
                scratch.begin() + ptrdiff_t(leafAt.pos + 1) * itemSize);
  storeItems((*leaf)->data, scratch.data(), n - 1);
  markDirty(*leaf, leafAt.page);
  Status s = rebalance();
  if (s && knownKeys >= 0) --knownKeys;
  return s;
}

// Walks up the stack fixing pages left with fewer than half the keys.
Status Index::Impl::rebalance() {
  while (!stack.empty()) {
    Level at = stack.back();
    stack.pop_back();
    auto pg = page(at.page);
    if (!pg) return pg.status();
    int n = count((*pg)->data);
    if (stack.empty()) {
      uint32_t only = child((*pg)->data, 0);
      // A root may run below half full, but one without keys and with a single child is dropped
      // and the tree loses a level.
      if (n == 0 && only != 0) {
        root = only;
        return freePage(at.page);
      }
      return {};
    }
    if (n >= maxItem / 2) return {};
    Level& parentAt = stack.back();
    auto par = page(parentAt.page);
    if (!par) return par.status();
    int pn = count((*par)->data);
    int j = parentAt.pos;
    // Pairs the page with its left neighbour, or with the right one if it is the first child: j =
    // 3 takes separator 2 between children 2 and 3, j = 0 takes separator 0 between children 0 and
    // 1.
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
    std::memcpy(pool.data() + size_t(ln) * itemSize + 4, item((*par)->data, sep) + 4, itemSize - 4);
    std::vector<char> right;
    loadItems((*rp)->data, right);
    pool.insert(pool.end(), right.begin(), right.end());
    int total = ln + 1 + rn;
    if (total <= maxItem) {
      // Merging into the right page lets the parent simply drop item `sep`, which carries the
      // pointer to the freed left page; the next slot already points to the right one.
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
    // With maxItem 10 and a pool of 12, the left page gets 6 keys, key 6 becomes the separator and
    // the right page gets 5. As the pool exceeds maxItem, neither side falls below half, and the
    // parent keeps its key count, so the climb ends here.
    int a = total / 2;
    std::vector<char> leftItems(pool.begin(), pool.begin() + ptrdiff_t(a + 1) * itemSize);
    std::memset(leftItems.data() + size_t(a) * itemSize + 4, 0, itemSize - 4);
    storeItems((*lp)->data, leftItems.data(), a);
    storeItems((*rp)->data, pool.data() + size_t(a + 1) * itemSize, total - a - 1);
    std::memcpy(item((*par)->data, sep) + 4, pool.data() + size_t(a) * itemSize + 4, itemSize - 4);
    markDirty(*lp, leftOff);
    markDirty(*rp, rightOff);
    markDirty(*par, parentAt.page);
    return {};
  }
  return {};
}

}  // namespace quiln::ntx
