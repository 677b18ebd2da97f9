#pragma once
// What the expressions held in data see besides the tables: the settings, the current user and the
// system's own functions, all by name without regard to case.
#include "core/rights.h"
#include "core/settings.h"
#include "runtime/expr/environment.h"

namespace quiln::data {
struct TableContext;
}

namespace quiln::core {

// Binds every settings variable to its member, so expressions read and assign the live value.
void bindSettings(expr::Environment& env, Settings& settings);
// CUSER, CSTAFF and cTrustee.
void bindCurrentUser(expr::Environment& env, CurrentUser& user);
// BAHT, SPLIT, XROUND, ZERO and SELCOLOR.
void registerProgramFunctions(expr::Environment& env);
// TSOUND(nSound [, nWait]) -> L, played through sounds (which must outlive the registration).
class EventSounds;
void registerSoundFunctions(expr::Environment& env, EventSounds& sounds);
// OPEN, NET_USE, REC_LOCK, FIL_LOCK, ADD_REC and E_SEEK on the tables of ctx, as templates and
// report definitions may call them. ctx must outlive the registration.
//   OPEN(cFolder, cTable, cKey, lExclusive, cDisplayName, cIndex [, cAlias])  -> L
//   NET_USE(cFile, lExclusive, nSeconds [, cAlias])                           -> L
//   REC_LOCK(nSeconds) / FIL_LOCK(nSeconds) / ADD_REC(nSeconds)               -> L
//   E_SEEK(cPrefix)                                                           -> .T.
// An argument of the wrong type is an argument error; an omitted alias is none.
void registerTableFunctions(expr::Environment& env, data::TableContext& ctx);
// VEHTARE(cPlate) -> N: the tare stored for the plate among the vehicles of the data folder (CDRV2
// as it is at the call); 0 for a blank plate, one not stored or one marked for deletion, so that a
// [Condition] Tare such as IIF(cdTare = 0, VEHTARE(cRemark1), cdTare) weighs a known truck once.
// ctx and settings must outlive the registration.
void registerVehicleFunctions(expr::Environment& env, data::TableContext& ctx, const Settings& settings);

}  // namespace quiln::core
