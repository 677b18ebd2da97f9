// Input: byte 0 gives the number of records (1 to 200); then three-byte edits up to a 0xFF byte,
// each setting one record's code to another value without telling the index (what a writer killed
// between the record and the index leaves); then three-byte changes of index bytes (offset high,
// offset low, value) after the header page.
#include "fuzz/table_walk/table_walk_target.h"

#include <set>
#include <string>

#include "runtime/os/testing/memory_file_system.h"
#include "runtime/rdd/workarea.h"

namespace quiln::rdd::fuzz {

namespace {

std::string code(unsigned n) {
  std::string s = std::to_string(n % 1000);
  return std::string(4 - s.size(), '0') + s;
}

}  // namespace

bool runTableWalkInput(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  const unsigned records = 1 + data[0] % 200;
  os::MemoryFileSystem fs;
  Workspace ws(&fs);
  WorkArea& a = ws.current();
  if (!dbf::Table::create("/t/CODES.DBF", {{"CODE", 'C', 4, 0}}, {.fileSystem = &fs})) return true;
  if (!a.use("/t/CODES.DBF", "", {.exclusive = true})) return true;
  for (unsigned r = 1; r <= records; ++r) {
    if (!a.append() || !a.put("CODE", dbf::Value::character(code(r * 37 % records)))) return true;
  }
  if (!a.createIndex("/t/CODES.NTX", "CODE") || !a.close()) return true;

  size_t at = 1;
  {
    Workspace raw(&fs);
    WorkArea& w = raw.current();
    if (!w.use("/t/CODES.DBF", "", {.exclusive = true})) return true;
    for (; at + 3 <= size && data[at] != 0xFF; at += 3) {
      if (!w.goTo(1 + data[at] % records)) return true;
      if (!w.put("CODE", dbf::Value::character(code(data[at + 1] * 256u + data[at + 2])))) return true;
    }
    if (!w.close()) return true;
  }
  bool damaged = false;
  std::string index = *fs.contents("/t/CODES.NTX");
  for (++at; at + 3 <= size; at += 3) {
    const size_t offset = 1024 + (data[at] * 256u + data[at + 1]) % (index.size() - 1024 + 1);
    if (offset < index.size()) {
      index[offset] = static_cast<char>(data[at + 2]);
      damaged = true;
    }
  }
  fs.setContents("/t/CODES.NTX", index);

  if (!a.use("/t/CODES.DBF") || !a.openIndex("/t/CODES.NTX")) return true;
  // A page holds under a hundred 4-byte keys: more steps than that means the walk went round.
  const size_t bound = (index.size() / 1024 + 1) * 100;
  for (bool forward : {true, false}) {
    std::set<uint32_t> seen;
    Status s = forward ? a.goTop() : a.goBottom();
    size_t steps = 0;
    for (; s && !(forward ? a.eof() : a.bof() || a.eof()); ++steps) {
      if (steps > bound) return false;
      // Every record at most once, unless the index itself is damaged (it may list one twice).
      if (!seen.insert(a.recno()).second && !damaged) return false;
      s = a.skip(forward ? 1 : -1);
    }
  }
  (void)a.close();
  return true;
}

}  // namespace quiln::rdd::fuzz
