#pragma once
// The vehicles: a code table of the site's own in the data folder (Vehicle.DBF, indexed on CODE in
// Vehicle.NTX), one record a truck: its plate as CODE, the owner or carrier as NAME, its stored
// empty weight TARE and the DATE that weight was taken. Other xBase programs never open it, so it is
// made when missing rather than by the site tool. The code-table screen maintains it; VEHTARE gives
// a plate's stored tare to [Condition] Tare, so a truck whose tare is known is weighed once; the
// line dialog stores a line's tare for the ticket's plate.
//
// Plates are matched as the code field stores them: surrounding blanks removed, Latin letters in
// upper case. A record marked for deletion is a truck no longer in use: it gives no tare.
//
// Texts are TIS-620 bytes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/catalogue.h"
#include "runtime/base/status.h"
#include "runtime/text/date.h"

namespace quiln::rdd {
class WorkArea;
}

namespace quiln::data {

struct TableContext;

inline constexpr const char* kVehicleTable = "Vehicle";

// The table's definition (folder Data, alias and index Vehicle, key "code"); not a permanent table.
const TableDef& vehicleTable();
// Creates the empty table in the data folder prefix unless it exists; never replaces one another
// workstation made meanwhile. The index is built by the first open that misses it.
Status createVehicles(const std::string& dataFolder);

// The CODE a plate is stored under, padded to the field; nothing for a blank plate or one longer
// than the field.
std::optional<std::string> plateKey(std::string_view plate);

// The plate of the ticket on which head (a Data area) stands: the bytes of the field plateField
// names, blank when it names no field.
std::string ticketPlate(rdd::WorkArea& head, std::string_view plateField);

struct StoredTare {
  std::string name;
  double tare = 0;
  text::Date date = text::kEmptyDate;
  bool deleted = false;
};

// The vehicle of a plate, read through the workstation's workspace: the table is opened shared for
// the moment of the read (an area already open under the alias Vehicle is used and put back where
// it stood), and the selected area is selected again. Nothing when the plate is blank or unknown,
// or the table is missing.
std::optional<StoredTare> findVehicle(TableContext& ctx, const std::string& dataFolder, std::string_view plate);

// VEHTARE: the stored tare of a plate; 0 when the plate is blank, unknown or marked for deletion.
double vehicleTare(TableContext& ctx, const std::string& dataFolder, std::string_view plate);

// Stores tare and its date for a plate under the table's lock (the table is created when missing):
// the plate's record is changed, or added with name. A blank plate, or one marked for deletion, is
// refused, as is a plate too long for the field; Busy: the table is held exclusively elsewhere (an
// index rebuild) for longer than the open waits.
enum class TareStore { Stored, Added, NoPlate, Marked, Busy };
TareStore storeVehicleTare(TableContext& ctx, const std::string& dataFolder, std::string_view plate, double tare,
                           text::Date date, const std::string& name);

}  // namespace quiln::data
