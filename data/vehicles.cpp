#include "data/vehicles.h"

#include "data/access.h"
#include "data/site.h"
#include "platform/ports/clock.h"
#include "runtime/os/path.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/casefold.h"

namespace quiln::data {

namespace {

// Vehicle open in the workspace for the moment of one read or write. An area a screen or an
// expression opened under the alias is used and put back where it stood; otherwise a free area is
// taken and closed again. The area selected before is selected again.
class VehicleArea {
 public:
  VehicleArea(TableContext& ctx, const std::string& folder) : ctx_(ctx), previous_(ctx.workspace.currentNumber()) {
    rdd::Workspace& ws = ctx.workspace;
    os::FileSystem& fs = ws.fileSystem();
    if (rdd::WorkArea* same = ws.find(kVehicleTable)) {
      area_ = same;
      remembered_ = same->recno();
      wasEof_ = same->eof();
      check(ws.select(same->number()), "SELECT");
      return;
    }
    const std::string file = fs.resolveNoCase(os::nativePath(folder + kVehicleTable + ".DBF"));
    if (!fs.exists(file)) return;
    check(ws.select(0), "SELECT");
    if (!NET_USE(ctx, folder + kVehicleTable, false, 10, kVehicleTable)) {
      (void)ws.select(previous_);
      return;
    }
    area_ = &ws.current();
    ours_ = true;
    const std::string index = fs.resolveNoCase(os::nativePath(folder + vehicleTable().index + ".NTX"));
    Status s = fs.exists(index) ? area_->openIndex(index) : area_->createIndex(index, vehicleTable().key);
    if (!s) {
      (void)area_->close();
      (void)ws.select(previous_);
      raiseTableError(s, "DBSETINDEX");
    }
  }
  ~VehicleArea() {
    if (area_ && ours_) {
      (void)area_->close();
    } else if (area_) {
      if (wasEof_ || remembered_ == 0) {
        (void)area_->goBottom();
        if (!area_->eof()) (void)area_->skip(1);
      } else {
        (void)area_->goTo(remembered_);
      }
    }
    (void)ctx_.workspace.select(previous_);
  }
  VehicleArea(const VehicleArea&) = delete;
  VehicleArea& operator=(const VehicleArea&) = delete;

  rdd::WorkArea* area() { return area_; }

  bool seek(const std::string& key) {
    auto found = area_->seek(key);
    if (!found) raiseTableError(found.status(), "DBSEEK");
    return *found;
  }

 private:
  TableContext& ctx_;
  int previous_;
  rdd::WorkArea* area_ = nullptr;
  bool ours_ = false;
  uint32_t remembered_ = 0;
  bool wasEof_ = true;
};

}  // namespace

const TableDef& vehicleTable() {
  static const TableDef def{kVehicleTable,
                            Folder::Data,
                            {kVehicleTable},
                            kVehicleTable,
                            "code",
                            {{"CODE", 'C', kPlateWidth, 0}, {"NAME", 'C', 50, 0}, {"TARE", 'N', 10, 3}, {"DATE", 'D', 8, 0}}};
  return def;
}

Status createVehicles(const std::string& dataFolder) {
  return createOwnTable(dataFolder, kVehicleTable, vehicleTable().fields);
}

std::optional<std::string> plateKey(std::string_view plate) {
  const size_t b = plate.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::nullopt;
  const size_t e = plate.find_last_not_of(' ');
  std::string key = text::upper(plate.substr(b, e - b + 1));
  if (key.size() > size_t(kPlateWidth)) return std::nullopt;
  key.resize(kPlateWidth, ' ');
  return key;
}

std::string ticketPlate(rdd::WorkArea& head, std::string_view plateField) {
  const int field = plateField.empty() ? -1 : head.fieldIndex(plateField);
  return field < 0 ? std::string() : std::string(head.raw(field));
}

std::optional<StoredTare> findVehicle(TableContext& ctx, const std::string& dataFolder, std::string_view plate) {
  const auto key = plateKey(plate);
  if (!key) return std::nullopt;
  VehicleArea v(ctx, dataFolder);
  if (!v.area() || !v.seek(*key)) return std::nullopt;
  rdd::WorkArea& a = *v.area();
  StoredTare t;
  t.name = a.get(a.fieldIndex("NAME")).text;
  t.tare = a.get(a.fieldIndex("TARE")).number;
  t.date = a.get(a.fieldIndex("DATE")).date;
  t.deleted = a.deleted();
  return t;
}

double vehicleTare(TableContext& ctx, const std::string& dataFolder, std::string_view plate) {
  const auto found = findVehicle(ctx, dataFolder, plate);
  return found && !found->deleted ? found->tare : 0;
}

TareStore storeVehicleTare(TableContext& ctx, const std::string& dataFolder, std::string_view plate, double tare,
                           text::Date date, const std::string& name) {
  const auto key = plateKey(plate);
  if (!key) return TareStore::NoPlate;
  if (Status s = createVehicles(dataFolder); !s) raiseTableError(s, "CREATE");
  VehicleArea v(ctx, dataFolder);
  if (!v.area()) return TareStore::Busy;
  rdd::WorkArea& a = *v.area();
  // Under the table's lock, so two workstations storing one new plate add it once.
  (void)FIL_LOCK(ctx, 0);
  TareStore result = TareStore::Stored;
  if (v.seek(*key)) {
    if (a.deleted()) {
      check(a.unlockAll(), "DBUNLOCK");
      return TareStore::Marked;
    }
  } else {
    for (;;) {
      Status s = a.append(false);
      if (s) break;
      if (s.code() != ErrorCode::Locked) raiseTableError(s, "APPEND");
      ctx.clock.sleep(ctx.retryPause);
    }
    check(a.put("CODE", dbf::Value::character(*key)), "REPLACE");
    std::string n = name;
    n.resize(a.fields()[size_t(a.fieldIndex("NAME"))].width, ' ');
    check(a.put("NAME", dbf::Value::character(n)), "REPLACE");
    result = TareStore::Added;
  }
  check(a.put("TARE", dbf::Value::numeric(tare, 10, 3)), "REPLACE");
  check(a.put("DATE", dbf::Value::ofDate(date)), "REPLACE");
  check(a.unlockAll(), "DBUNLOCK");
  check(a.commit(), "DBCOMMIT");
  return result;
}

}  // namespace quiln::data
