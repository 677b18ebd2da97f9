#include "data/site.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <span>
#include <unistd.h>

#include "runtime/dbf/table.h"
#include "runtime/ntx/ntx.h"
#include "runtime/os/file.h"
#include "runtime/os/path.h"
#include "runtime/rdd/upkeep_journal.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/blanks.h"
#include "runtime/text/tis620.h"
#include "runtime/text/casefold.h"
#include "runtime/xbase/session.h"

namespace quiln::data {

namespace {

// A status message already names the file more often than not; say it once.
std::string faultLine(const std::string& path, const std::string& message) {
  if (message.find(path) != std::string::npos) return message;
  return path + ": " + message;
}

// A broken index can be wrong at every record; a screenful says enough.
constexpr size_t kFaultsPerIndex = 20;

std::string squeezeLower(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += text::lowerAscii(c);
  return out;
}

std::string printable(std::string_view bytes) {
  std::string clean;
  for (unsigned char c : bytes) {
    if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      clean += buf;
    } else {
      clean += static_cast<char>(c);
    }
  }
  return text::tis620ToUtf8(clean);
}

// The key bytes the catalogue's key expression gives for every record, in record order.
Result<ntx::KeyList> expectedKeys(rdd::WorkArea& area, const TableDef& def) {
  auto key = area.workspace().keyCompiler()(area, def.key);
  if (!key) return key.status();
  auto count = area.recordCount();
  if (!count) return count.status();
  // The key size is that of the blank record, as an index build takes it.
  if (Status s = area.goTo(*count + 1); !s) return s;
  auto blank = (*key)->evaluate(area);
  if (!blank) return blank.status();
  const size_t size = std::clamp<size_t>(blank->text.size(), 1, ntx::kMaxKeySize);
  ntx::KeyList keys(size);
  keys.reserve(*count);
  for (uint32_t r = 1; r <= *count; ++r) {
    if (Status s = area.goTo(r); !s) return s;
    auto v = (*key)->evaluate(area);
    if (!v) return v.status();
    keys.add(ntx::characterKey(v->text, size), r);
  }
  return keys;
}

// One comparison of the index with the records; stable when the record count did not change while
// it ran (workstations appending meanwhile make a comparison that proves nothing).
struct IndexComparison {
  std::vector<std::string> faults;
  bool stable = true;
};

IndexComparison compareIndex(const std::string& path, const TableDef& def, rdd::WorkArea& area, ntx::Index& index) {
  IndexComparison out;
  auto before = area.recordCount();
  auto expected = expectedKeys(area, def);
  if (!expected) {
    out.faults.push_back(faultLine(path, expected.status().message()));
    return out;
  }
  if (index.info().keySize != expected->keySize()) {
    out.faults.push_back(path + ": key size " + std::to_string(index.info().keySize) + ", the key gives " +
                         std::to_string(expected->keySize()));
    return out;
  }
  auto verified = index.verify();
  if (!verified) {
    out.faults.push_back(faultLine(path, verified.status().message()));
    return out;
  }
  auto after = area.recordCount();
  out.stable = before && after && *before == *after && *after == expected->size();
  size_t shown = 0, hidden = 0;
  auto fault = [&](std::string line) {
    if (shown < kFaultsPerIndex) {
      out.faults.push_back(path + ": " + line);
      ++shown;
    } else {
      ++hidden;
    }
  };
  for (const std::string& f : verified->faults) fault(f);
  const ntx::KeyList& entries = verified->entries;
  const uint32_t count = static_cast<uint32_t>(expected->size());
  std::vector<uint8_t> seen(count + 1, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint32_t r = entries.recno(i);
    if (i > 0 && entries.key(i) < entries.key(i - 1))
      fault("entry " + std::to_string(i + 1) + " (record " + std::to_string(r) + ") out of key order");
    if (r == 0 || r > count) {
      fault("entry for record " + std::to_string(r) + ", which the table does not hold");
      continue;
    }
    if (seen[r]++) {
      fault("record " + std::to_string(r) + " indexed more than once");
      continue;
    }
    if (entries.key(i) != expected->key(r - 1))
      fault("record " + std::to_string(r) + " indexed under \"" + printable(entries.key(i)) + "\", its key is \"" +
            printable(expected->key(r - 1)) + "\"");
  }
  for (uint32_t r = 1; r <= count; ++r)
    if (!seen[r]) fault("record " + std::to_string(r) + " missing from the index");
  if (hidden) out.faults.push_back(path + ": and " + std::to_string(hidden) + " more faults");
  return out;
}

void checkIndex(const SiteFolders& folders, const TableDef& def, rdd::WorkArea& area, TableReport& report) {
  const std::string path = indexPath(folders, def);
  auto& fs = area.workspace().fileSystem();
  if (!fs.exists(path)) {
    report.faults.push_back(path + ": index file missing");
    return;
  }
  auto index = ntx::Index::open(fs, path, os::ShareMode::Shared, true);
  if (!index) {
    report.faults.push_back(faultLine(path, index.status().message()));
    return;
  }
  if (squeezeLower((*index)->info().expression) != squeezeLower(def.key))
    report.faults.push_back(path + ": key expression \"" + (*index)->info().expression + "\", expected \"" + def.key + "\"");
  auto listed = rdd::journaledIndexes(fs, tablePath(folders, def));
  if (!listed)
    report.faults.push_back(faultLine(rdd::upkeepJournalPath(tablePath(folders, def)), listed.status().message()));
  else if (rdd::listsIndex(*listed, path))
    report.faults.push_back(path + ": not brought up to date after an exclusive write was cut short");
  // A comparison that finds faults while records are being added is made again: what a busy site
  // shows for a moment is no fault of the index.
  constexpr int kTries = 3;
  for (int attempt = 1;; ++attempt) {
    IndexComparison c = compareIndex(path, def, area, **index);
    if (c.faults.empty() || c.stable) {
      report.faults.insert(report.faults.end(), c.faults.begin(), c.faults.end());
      return;
    }
    if (attempt == kTries) {
      report.notes.push_back(path + ": records were added while it was compared with the table, " +
                             std::to_string(kTries) + " times; not compared (run check again when the site is quiet)");
      return;
    }
  }
}

}  // namespace

Status createOwnTable(const std::string& folder, const std::string& name, const std::vector<dbf::FieldSpec>& fields) {
  const std::string path = os::locate(folder + name + ".DBF");
  os::FileSystem& fs = os::localFileSystem();
  if (fs.exists(path)) return {};
  auto target = fs.open(path, {.write = true, .create = true, .share = os::ShareMode::Exclusive});
  if (!target) return target.status().code() == ErrorCode::Sharing ? Status() : target.status();
  auto size = (*target)->size();
  if (!size) return size.status();
  if (*size > 0) return {};
  const std::string fresh = os::locate(folder + text::upper(name) + "." + std::to_string(::getpid()) + ".NEW");
  if (Status s = dbf::Table::create(fresh, fields); !s) return s;
  std::string bytes;
  {
    auto made = fs.open(fresh, {.write = false});
    if (!made) return made.status();
    auto n = (*made)->size();
    if (!n) return n.status();
    bytes.resize(*n);
    auto got = (*made)->read(0, std::span<char>(bytes.data(), bytes.size()));
    if (!got) return got.status();
  }
  (void)fs.remove(fresh);
  return (*target)->write(0, std::span<const char>(bytes.data(), bytes.size()));
}

Status createPermanentTables(const SiteFolders& folders, const std::string& nextTicket) {
  auto& fs = os::localFileSystem();
  for (const TableDef& def : permanentTables()) {
    const std::string path = tablePath(folders, def);
    if (fs.exists(path)) return Status(ErrorCode::Invalid, path + ": already exists");
    if (Status s = dbf::Table::create(path, def.fields); !s) return s;
    xbase::Session session;  // keys by the expression engine, as the program computes them
    rdd::Workspace& ws = session.tables();
    rdd::WorkArea& area = ws.area(1);
    rdd::OpenOptions exclusive;
    exclusive.exclusive = true;
    if (Status s = area.use(path, {}, exclusive); !s) return s;
    if (def.hasIndex()) {
      if (Status s = area.createIndex(indexPath(folders, def), def.key); !s) return s;
    }
    if (def.name == "consec") {
      if (Status s = area.append(); !s) return s;
      if (Status s = area.put("CODE", dbf::Value::character(nextTicket)); !s) return s;
    }
    if (Status s = area.close(); !s) return s;
  }
  return {};
}

TableReport checkTable(const SiteFolders& folders, const TableDef& def) {
  TableReport report;
  report.table = def.name;
  const std::string path = tablePath(folders, def);
  xbase::Session session;  // keys by the expression engine, as the program computes them
  rdd::Workspace& ws = session.tables();
  rdd::WorkArea& area = ws.area(1);
  if (!ws.fileSystem().exists(path)) {
    report.faults.push_back(path + ": table file missing");
    return report;
  }
  rdd::OpenOptions shared;
  shared.readOnly = true;
  if (Status s = area.use(path, "CHECK", shared); !s) {
    report.faults.push_back(faultLine(path, s.message()));
    return report;
  }
  auto check = area.check();
  if (!check) {
    report.faults.push_back(faultLine(path, check.status().message()));
    return report;
  }
  report.records = check->records;
  report.faults = check->faults;
  for (const dbf::FieldSpec& want : def.fields) {
    const int i = area.fieldIndex(want.name);
    if (i < 0) {
      if (def.name == "Userlist" && want.name == "PASSHASH")
        report.notes.push_back(path + ": no PASSHASH field, passwords only in the old form (quiln-admin upgrade adds it)");
      else
        report.faults.push_back(path + ": field " + want.name + " missing");
      continue;
    }
    const dbf::Field& have = area.fields()[static_cast<size_t>(i)];
    if (static_cast<char>(have.type) != want.type)
      report.faults.push_back(path + ": field " + want.name + " is of type " + std::string(1, static_cast<char>(have.type)) +
                              ", expected " + std::string(1, want.type));
  }
  if (def.hasIndex()) checkIndex(folders, def, area, report);
  if (def.name == "consec" && report.records == 0) report.faults.push_back(path + ": no counter record");
  (void)area.close();
  return report;
}

Status reindexTable(const SiteFolders& folders, const TableDef& def) {
  if (!def.hasIndex()) return {};
  xbase::Session session;  // keys by the expression engine, as the program computes them
  rdd::Workspace& ws = session.tables();
  rdd::WorkArea& area = ws.area(1);
  rdd::OpenOptions exclusive;
  exclusive.exclusive = true;
  if (Status s = area.use(tablePath(folders, def), {}, exclusive); !s) return s;
  if (Status s = area.createIndex(indexPath(folders, def), def.key); !s) return s;
  return area.close();
}

Status dumpTable(const SiteFolders& folders, const TableDef& def, const std::function<void(const std::string&)>& out) {
  const std::string path = tablePath(folders, def);
  dbf::TableOptions options;
  options.readOnly = true;
  auto table = dbf::Table::open(path, options);
  if (!table) return table.status();
  dbf::Table& t = **table;
  auto count = t.recordCount();
  if (!count) return count.status();
  for (uint32_t r = 1; r <= *count; ++r) {
    if (Status s = t.goTo(r); !s) return s;
    std::string line = std::to_string(r) + (t.deleted() ? "\t*" : "\t ");
    for (int f = 0; f < t.fieldCount(); ++f) {
      const dbf::Field& field = t.fields()[static_cast<size_t>(f)];
      std::string value;
      if (field.type == dbf::FieldType::Date) {
        const dbf::Value v = t.get(f);
        value = v.date == text::kEmptyDate ? std::string() : text::dtoc(v.date);
      } else {
        std::string_view raw = t.raw(f);
        if (field.type != dbf::FieldType::Character) {
          while (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
        }
        value = printable(text::trimTrailingBlanks(raw));
      }
      line += "\t" + field.name + "=" + value;
    }
    out(line);
  }
  return t.close();
}

Result<bool> upgradeUserlist(const SiteFolders& folders) {
  const TableDef& def = *findTable("Userlist");
  const std::string path = tablePath(folders, def);
  auto& fs = os::localFileSystem();
  dbf::TableOptions exclusive;
  exclusive.exclusive = true;
  // Held exclusively until the new file is in place, so no workstation sees a half-made table.
  auto opened = dbf::Table::open(path, exclusive);
  if (!opened) return opened.status();
  dbf::Table& old = **opened;
  if (old.fieldIndex("PASSHASH") >= 0) return false;

  std::vector<dbf::FieldSpec> fields;
  for (const dbf::Field& f : old.fields())
    fields.push_back({f.name, static_cast<char>(f.type), static_cast<int>(f.width), static_cast<int>(f.decimals)});
  fields.push_back({"PASSHASH", 'C', kPassHashWidth, 0});

  const std::string folder = path.substr(0, path.find_last_of('/') + 1);
  const std::string fresh = folder + "USERLIST.NEW";
  const std::string backup = folder + "USERLIST.BAK";
  auto fail = [&](Status s) -> Result<bool> {
    (void)fs.remove(fresh);
    return s;
  };
  auto count = old.recordCount();
  if (!count) return count.status();
  if (Status s = dbf::Table::create(fresh, fields); !s) return fail(s);
  {
    auto made = dbf::Table::open(fresh, exclusive);
    if (!made) return fail(made.status());
    dbf::Table& t = **made;
    const std::string blankHash(kPassHashWidth, ' ');
    for (uint32_t r = 1; r <= *count; ++r) {
      auto rec = old.readRecord(r);
      if (!rec) return fail(rec.status());
      if (Status s = t.appendRaw(*rec + blankHash); !s) return fail(s);
    }
    if (Status s = t.close(); !s) return fail(s);
  }
  // Read the copy back: every record as the original holds it, PASSHASH blank.
  {
    dbf::TableOptions readOnly;
    readOnly.readOnly = true;
    auto copy = dbf::Table::open(fresh, readOnly);
    if (!copy) return fail(copy.status());
    auto n = (*copy)->recordCount();
    if (!n) return fail(n.status());
    if (*n != *count) return fail(Status(ErrorCode::Corrupt, fresh + ": copy holds " + std::to_string(*n) + " records of " + std::to_string(*count)));
    for (uint32_t r = 1; r <= *count; ++r) {
      auto a = old.readRecord(r);
      auto b = (*copy)->readRecord(r);
      if (!a || !b) return fail(!a ? a.status() : b.status());
      if (b->compare(0, a->size(), *a) != 0 || b->find_first_not_of(' ', a->size()) != std::string::npos)
        return fail(Status(ErrorCode::Corrupt, fresh + ": record " + std::to_string(r) + " differs from the original"));
    }
    (void)(*copy)->close();
  }
  (void)fs.remove(backup);
  if (Status s = fs.rename(path, backup); !s) return fail(s);
  if (Status s = fs.rename(fresh, path); !s) {
    (void)fs.rename(backup, path);
    return fail(s);
  }
  (void)old.close();
  if (Status s = reindexTable(folders, def); !s) return s;
  return true;
}

std::string trusteeWith(std::initializer_list<int> positions) {
  std::string t(kTrusteeWidth, ' ');
  for (int p : positions)
    if (p >= 1 && p <= 9) t[static_cast<size_t>(p - 1)] = '\x02';
  return t;
}

std::string allRights() { return trusteeWith({1, 2, 3, 4, 5, 6, 7, 8, 9}); }

Status addUsers(const SiteFolders& folders, const std::vector<NewUser>& users) {
  const TableDef& def = *findTable("Userlist");
  xbase::Session session;
  rdd::WorkArea& area = session.tables().area(1);
  rdd::OpenOptions exclusive;
  exclusive.exclusive = true;
  if (Status s = area.use(tablePath(folders, def), {}, exclusive); !s) return s;
  Status status = area.openIndex(indexPath(folders, def));
  for (const NewUser& u : users) {
    if (!status) break;
    status = area.append();
    for (auto [field, value] : {std::pair<const char*, const std::string*>{"CODE", &u.code}, {"NAME", &u.name},
                                {"TRUSTEE", &u.trustee}, {"PASSHASH", &u.passHash}}) {
      if (status) status = area.put(field, dbf::Value::character(*value));
    }
    if (status) status = area.put("PASS_W", dbf::Value::character("      "));
  }
  Status closed = area.close();
  return status ? closed : status;
}

}  // namespace quiln::data
