#include "data/catalogue.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <span>

#include "data/access.h"
#include "platform/ports/clock.h"
#include "runtime/os/file.h"
#include "runtime/os/path.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/casefold.h"

namespace quiln::data {

namespace {

using dbf::FieldSpec;

FieldSpec C(const char* name, int width) { return {name, 'C', width, 0}; }
FieldSpec N(const char* name, int width, int decimals) { return {name, 'N', width, decimals}; }
FieldSpec D(const char* name) { return {name, 'D', 8, 0}; }

std::vector<TableDef> makeCatalogue() {
  std::vector<TableDef> t;
  t.push_back({"Data", Folder::Data, {"Head", "Data"}, "Data", "dtos(date)+time+ticket",
               {C("TICKET", kTicketWidth), D("DATE"), C("TIME", 8), C("CARTYPE", 10), C("COMPANY", 10),
                C("SUBCON", 10), C("REMARK1", 40), C("REMARK2", 40), C("REMARK3", 40), N("GROSS", 10, 3),
                N("TARE", 10, 3), C("INDENT", kLinkKeyWidth), N("PRINT", 2, 0), C("STAFF", 6)}});
  t.push_back({"WData", Folder::Data, {"Detail", "WData"}, "WData", "indent+record",
               {C("INDENT", kLinkKeyWidth), C("RECORD", kLinkKeyWidth), C("ITEM", 4), D("DATE"),
                C("PRODUCT", 20), C("REMARK1", 20), C("REMARK2", 20), N("GROSS", 10, 3), N("TARE", 10, 3),
                N("PRINT", 2, 0)}});
  // Audit texts: a setting label is at most 30 characters and a remark 40; room for both.
  t.push_back({"Audit", Folder::Data, {"Audit"}, "Audit", "dtos(date)+time",
               {D("DATE"), C("TIME", 8), C("TICKET", kTicketWidth), C("STAFF", 6), C("DESCRIP", 40),
                C("OLDDATA", 40), C("NEWDATA", 40)}});
  t.push_back({"Company", Folder::Table, {"Company"}, "Company", "code",
               {C("CODE", 10), C("NAME", 50), C("ADDR1", 60), C("ADDR2", 60), C("PLACE1", 60), C("PLACE2", 60),
                C("REMARKS", 60)}});
  t.push_back({"Product", Folder::Table, {"Product"}, "Product", "code", {C("CODE", 20), C("NAME", 50)}});
  t.push_back({"Cartype", Folder::Table, {"Cartype"}, "Cartype", "code",
               {C("CODE", 10), C("NAME", 40), N("QIN", 10, 0)}});
  t.push_back({"Subcon", Folder::Table, {"Subcon"}, "Subcon", "code",
               {C("CODE", 10), C("NAME", 50), C("DESCRIP", 60), C("REMARKS", 60)}});
  t.push_back({"Userlist", Folder::Table, {"Userlist"}, "Userlist", "code",
               {C("CODE", 6), C("NAME", 30), C("PASS_W", 6), C("TRUSTEE", kTrusteeWidth),
                C("PASSHASH", kPassHashWidth)}});
  t.push_back({"RepList", Folder::Table, {"RepList"}, "RepList", "code", {C("CODE", 8), C("NAME", 60)}});
  t.push_back({"consec", Folder::Table, {"consec"}, "", "", {C("CODE", 10)}});
  return t;
}

bool sameName(std::string_view a, std::string_view b) { return text::equalsNoCase(a, b); }

}  // namespace

const std::string& SiteFolders::of(Folder f) const {
  switch (f) {
    case Folder::Table: return table;
    case Folder::Data: return data;
    case Folder::Backup: return backup;
    case Folder::Work: return work;
  }
  return table;
}

const std::vector<TableDef>& permanentTables() {
  static const std::vector<TableDef> list = makeCatalogue();
  return list;
}

const TableDef* findTable(std::string_view name) {
  for (const TableDef& d : permanentTables())
    if (sameName(d.name, name)) return &d;
  return nullptr;
}

const std::vector<dbf::FieldSpec>& reportWorkFields() {
  static const std::vector<FieldSpec> list = {
      C("INDENT", kLinkKeyWidth), C("TICKET", kTicketWidth), C("CARTYPE", 10), C("COMPANY", 10),
      C("SUBCON", 10), C("REMARK1", 40), C("REMARK2", 40), C("REMARK3", 40), C("REMARK4", 20),
      C("REMARK5", 20), D("DATE"), C("TIME", 8), C("ITEM", 4), C("PRODUCT", 20), N("TARE", 10, 3),
      N("GROSS", 10, 3), C("STAFF", 6)};
  return list;
}

const std::vector<dbf::FieldSpec>& templateWorkFields() {
  static const std::vector<FieldSpec> list = {C("CODE", 200)};
  return list;
}

std::string tablePath(const SiteFolders& folders, const TableDef& def) {
  return os::locate(folders.of(def.folder) + def.name + ".DBF");
}

std::string indexPath(const SiteFolders& folders, const TableDef& def) {
  return os::locate(folders.of(def.folder) + def.index + ".NTX");
}

std::string linkKeyAt(text::Date date, int secondsOfDay, int hundredths) {
  char tail[16];
  std::snprintf(tail, sizeof tail, "%05d%02d", std::clamp(secondsOfDay, 0, 99999), std::clamp(hundredths, 0, 99));
  return text::dtos(date) + tail;
}

namespace {

// Two workstations can read the same hundredth of a second, and a ticket's key reaches the line table
// only with its first line, so the look-up in the lines alone cannot keep two new tickets apart. Keys
// are therefore also reserved in a small file beside the line table, under a byte lock: a ring of the
// last keys handed out ("NNNN" the next slot, then the slots). Only a key already in the ring is
// refused: a workstation whose clock runs ahead, or a date set forward and back, must not make the
// others wait for its time to come.
constexpr int kRingSlots = 64;
constexpr size_t kRingHead = 4;
constexpr size_t kRingBytes = kRingHead + kRingSlots * kLinkKeyWidth;
constexpr int kLockTries = 200;      // 2 s of 10 ms pauses for the reservation file's lock
constexpr int kClockReadings = 100;  // 1 s of waiting for the clock before stepping on by hand
constexpr int kStepsAhead = 20;      // hundredths a key may run ahead of the clock without a wait
constexpr int kMaxCandidates = 100000;

class KeyReservation {
 public:
  KeyReservation(rdd::WorkArea& wdata, platform::Clock& clock) : clock_(clock) {
    if (!wdata.used()) return;
    os::FileSystem& fs = wdata.workspace().fileSystem();
    std::string folder = std::filesystem::path(wdata.path()).parent_path().string();
    auto f = fs.open(fs.resolveNoCase(folder + "/" + kLinkKeyFile), {.write = true, .create = true});
    if (f.ok()) file_ = std::move(*f);
  }

  // False when the key is already reserved. Without the file, or when it cannot be locked in time
  // or written, the look-up in the lines alone decides: every key is free here.
  bool reserve(const std::string& key) {
    if (!file_) return true;
    if (!lock()) return true;
    std::string ring(kRingBytes, ' ');
    auto n = file_->read(0, std::span<char>(ring.data(), ring.size()));
    bool unused = true;
    if (n.ok()) {
      for (int i = 0; i < kRingSlots && unused; ++i)
        unused = ring.compare(kRingHead + static_cast<size_t>(i) * kLinkKeyWidth, kLinkKeyWidth, key) != 0;
    }
    if (unused) {
      int next = 0;
      for (size_t i = 0; i < kRingHead; ++i)
        next = next * 10 + (ring[i] >= '0' && ring[i] <= '9' ? ring[i] - '0' : 0);
      next %= kRingSlots;
      ring.replace(kRingHead + static_cast<size_t>(next) * kLinkKeyWidth, kLinkKeyWidth, key);
      char head[kRingHead + 1];
      std::snprintf(head, sizeof head, "%04d", (next + 1) % kRingSlots);
      ring.replace(0, kRingHead, head, kRingHead);
      if (Status s = file_->write(0, std::span<const char>(ring.data(), ring.size())); !s) fileWritable_ = false;
    }
    (void)file_->unlock(0, 1);
    return unused || !fileWritable_;
  }

 private:
  bool lock() {
    for (int i = 0; i < kLockTries; ++i) {
      Status s = file_->lock(0, 1, os::LockType::Write, false);
      if (s) return true;
      if (s.code() != ErrorCode::Locked) return false;
      clock_.sleep(std::chrono::milliseconds(10));
    }
    return false;
  }

  platform::Clock& clock_;
  std::unique_ptr<os::File> file_;
  bool fileWritable_ = true;
};

// The date and the time of one moment: a reading that straddles midnight is taken again.
std::pair<text::Date, platform::TimeOfDay> readMoment(platform::Clock& clock) {
  text::Date day = clock.today();
  platform::TimeOfDay time = clock.now();
  for (int i = 0; i < 3; ++i) {
    const text::Date after = clock.today();
    if (after == day) break;
    day = after;
    time = clock.now();
  }
  return {day, time};
}

}  // namespace

std::string makeLinkKey(rdd::WorkArea& wdata, platform::Clock& clock) {
  KeyReservation reservation(wdata, clock);
  auto [day, time] = readMoment(clock);
  int seconds = time.hour * 3600 + time.minute * 60 + time.second;
  int hundredths = time.hundredths;
  int waits = 0;
  for (int attempt = 0; attempt < kMaxCandidates; ++attempt) {
    std::string key = linkKeyAt(day, seconds, hundredths);
    auto found = wdata.seek(key);
    if (!found) raiseTableError(found.status(), "DBSEEK");
    if (!*found && reservation.reserve(key)) return key;
    // Taken: the next hundredth at once. Keys only ever move forward from the clock's reading, so
    // they keep the order in which they were made; the clock is waited for only when keys run too
    // far ahead of it, or when a reading lands on another day.
    if (++hundredths == 100) {
      hundredths = 0;
      ++seconds;
    }
    while (waits < kClockReadings) {
      auto [d, t] = readMoment(clock);
      const int s = t.hour * 3600 + t.minute * 60 + t.second;
      if (d != day) {  // midnight, or a date set back or forward: that day's own moment
        day = d;
        seconds = s;
        hundredths = t.hundredths;
        break;
      }
      if ((seconds - s) * 100 + (hundredths - t.hundredths) <= kStepsAhead) break;
      clock.sleep(std::chrono::milliseconds(10));
      ++waits;
    }
  }
  raiseTableError(Status(ErrorCode::Locked, "no free link key at " + text::dtos(day)), "LINKKEY");
}

}  // namespace quiln::data
