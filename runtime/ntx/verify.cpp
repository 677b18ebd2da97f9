// A walk over the whole tree and the free list.
#include "runtime/ntx/index_impl.h"

namespace quiln::ntx {

void Index::Impl::addFault(VerifyReport& r, const std::string& what) const {
  if (r.faults.size() < kMaxFaultLines)
    r.faults.push_back(path + ": " + what);
  else if (r.faults.size() == kMaxFaultLines)
    r.faults.push_back(path + ": more faults not listed");
}

Status Index::Impl::walk(Walk& w, uint32_t off, int depth) {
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
    if (!pageFault(p, false).empty()) return {};
  }
  int n = count(p);
  if (n == 0 && off != root) addFault(r, "page " + hex(off) + " holds no key");
  int children = 0;
  for (int i = 0; i <= n; ++i) children += child(p, i) != 0;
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
    if (i == n) break;
    const char* k = keyAt(p, i);
    if (w.hasPrev) {
      int c2 = cmp(w.prevKey.data(), k, keySize);
      if (c2 > 0) addFault(r, "key out of order in page " + hex(off) + " item " + std::to_string(i));
      if (c2 == 0 && info.unique) addFault(r, "repeated key in a unique index, page " + hex(off));
    }
    w.prevKey.assign(k, keySize);
    w.hasPrev = true;
    r.entries.add(w.prevKey, recnoAt(p, i));
  }
  return {};
}

Result<VerifyReport> Index::Impl::verify() {
  VerifyReport r;
  r.entries = KeyList(keySize);
  Walk w;
  w.report = &r;
  w.seen.assign(fileEnd / kPageSize + 1, 0);
  if (auto s = walk(w, root, 0); !s) return s;
  r.depth = uint32_t(w.leafDepth + 1);
  uint32_t off = freeHead;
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

}  // namespace quiln::ntx
