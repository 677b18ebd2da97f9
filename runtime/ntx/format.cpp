// NTX bytes: the header page and the page layout (formats.md section 2).
#include "runtime/ntx/index_impl.h"

#include <algorithm>

#include "runtime/text/casefold.h"

namespace quiln::ntx {

// Converts between the index's in-memory state and the bytes of its header page and tree pages.
// parseHeader fills the fields the page code depends on (itemSize, maxItem and slotBase) and
// refuses values whose pages would not fit; fullHeader writes the same fields back at the same
// offsets. pageFault checks a page's slot table, and an edit takes the items out with loadItems,
// changes that buffer and puts them back with storeItems.
Status Index::Impl::parseHeader(const char* h, uint64_t size) {
  sig = rd16(h);
  if (sig & kSigCompound) return fault("compound multi-tag index files are not supported");
  if ((sig & ~uint16_t(0x87FF)) != 0 || ((sig & kSigDefault) != kSigDefault && sig != 0x0003))
    return fault("bad signature " + hex(sig));
  if (sig & kSigLargeFile) return fault("large-file index (page numbers as pointers) is not supported");
  version = rd16(h + 2);
  root = rd32(h + 4);
  freeHead = rd32(h + 8);
  itemSize = rd16(h + 12);
  keySize = rd16(h + 14);
  if (keySize == 0 || keySize > kMaxKeySize) return fault("bad key size " + std::to_string(keySize));
  // The 8 bytes ahead of the key are the child pointer and the record number, 4 each.
  if (itemSize != keySize + 8) return fault("item size does not match the key size");
  maxItem = rd16(h + 18);
  // maxItem + 1 items must fit, because item n holds the right pointer. With key size 10 and
  // maxItem 50, the count and slot table take 104 bytes and 51 items of 18 bytes take 918, 1022 in
  // all.
  if (maxItem < 2 || 2u * (maxItem + 2) + uint32_t(maxItem + 1) * itemSize > kPageSize)
    return fault("bad keys-per-page value " + std::to_string(maxItem));
  slotBase = 2u * (maxItem + 2);
  if (uint8_t(h[22]) < 0x20 || uint8_t(h[22]) == 0x7F) return fault("key expression missing");
  info.keySize = keySize;
  info.keyDecimals = rd16(h + 16);
  info.expression.assign(h + 22, strnlen(h + 22, 256));
  info.unique = h[278] != 0;
  info.descending = h[280] != 0;
  info.forExpression.assign(h + 282, strnlen(h + 282, 256));
  info.tagName.assign(h + 538, strnlen(h + 538, 12));
  // Set before the pointer check, which measures root and freeHead against it.
  fileEnd = size;
  return checkHeaderPointers();
}

Status Index::Impl::checkHeaderPointers() const {
  if (!validPointer(root)) return fault("root page pointer " + hex(root) + " out of range");
  if (freeHead != 0 && !validPointer(freeHead)) return fault("free list pointer " + hex(freeHead) + " out of range");
  return {};
}

std::string Index::Impl::fullHeader() const {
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
  wr16(p + 20, maxItem / 2);
  // At most 255 of the 256 bytes are filled, so a zero remains to end the text for strnlen.
  std::memcpy(p + 22, info.expression.data(), std::min<size_t>(info.expression.size(), 255));
  p[278] = info.unique ? 1 : 0;
  p[280] = info.descending ? 1 : 0;
  std::memcpy(p + 282, info.forExpression.data(), std::min<size_t>(info.forExpression.size(), 255));
  for (size_t i = 0; i < std::min<size_t>(info.tagName.size(), 11); ++i)
    p[538 + i] = text::upperAscii(info.tagName[i]);
  return h;
}

// What a reader needs to trust a page; strict = also what a writer must keep (verify).
std::string Index::Impl::pageFault(const char* p, bool strict) const {
  uint16_t n = count(p);
  if (n > maxItem) return "key count " + std::to_string(n) + " above " + std::to_string(maxItem);
  int last = strict ? maxItem : n;
  uint64_t seen[5] = {};  // up to 257 slots
  for (int i = 0; i <= last; ++i) {
    uint32_t s = rd16(p + 2 + 2 * i);
    if (s < slotBase || s + itemSize > kPageSize) return "slot table entry " + std::to_string(i) + " out of range";
    if (strict) {
      if ((s - slotBase) % itemSize != 0) return "slot table entry " + std::to_string(i) + " not on an item";
      // k is the item's physical place; its bit in seen shows whether an earlier entry pointed
      // there, k = 70 being bit 6 of word 1.
      uint32_t k = (s - slotBase) / itemSize;
      if (seen[k / 64] & (uint64_t(1) << (k % 64))) return "slot table entry " + std::to_string(i) + " repeated";
      seen[k / 64] |= uint64_t(1) << (k % 64);
    }
  }
  return {};
}

// Items in logical order, item n (the right pointer) included, as one contiguous buffer.
void Index::Impl::loadItems(const char* p, std::vector<char>& buf) const {
  int n = count(p);
  buf.resize(size_t(n + 1) * itemSize);
  for (int i = 0; i <= n; ++i) std::memcpy(buf.data() + size_t(i) * itemSize, item(p, i), itemSize);
}

// Rewrites a page with a fresh, in-order slot table from n keys plus the right pointer item.
void Index::Impl::storeItems(char* p, const char* items, int n) const {
  // Clears the page first, so items must not point into it; loadItems gives a separate copy.
  std::memset(p, 0, kPageSize);
  wr16(p, uint16_t(n));
  // Sets all maxItem + 1 entries, not just the n + 1 in use, as the strict pageFault requires.
  for (int i = 0; i <= maxItem; ++i) wr16(p + 2 + 2 * i, uint16_t(slotBase + i * itemSize));
  std::memcpy(p + slotBase, items, size_t(n + 1) * itemSize);
}

}  // namespace quiln::ntx
