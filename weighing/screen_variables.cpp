/*
 * Binds the members of a ScreenVars by name into the expression environment, fills them from the
 * ticket Head stands on, and takes the names out again. The environment is handed the addresses of
 * the members, so the struct has to outlive the bindings. readTicket needs Head already positioned
 * and walks Detail to the end of the ticket. TicketOnScreen ties these steps together: bind, read,
 * put Detail back on the first line, select Head, then define the condition values.
 */
#include "weighing/screen_variables.h"

#include "data/access.h"
#include "runtime/expr/environment.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"
#include "weighing/conditions.h"

namespace quiln::weighing {

namespace {

// These name arrays pair by position with the pointer arrays in bindScreenVariables, so a name
// added, dropped or moved here needs the same change there. cDate is in none of them and is
// handled by its own line.
const char* const kStrings[] = {"cTicket", "cTime",    "cCarType", "cCarName", "cCompany", "cComName", "cSubcon",
                                "cSubName", "cRemark1", "cRemark2", "cRemark3", "cRecStat", "cDisStat"};
const char* const kNumbers[] = {"cGross", "cTare", "cNet", "nItem", "nPos", "nOldRec"};
// nStep is bound as a logical despite its n prefix.
const char* const kLogicals[] = {"nStep", "lExit"};

dbf::Value fieldOf(rdd::WorkArea& a, const char* field) {
  auto v = a.get(field);
  if (!v) data::raiseTableError(v.status(), "FIELDGET");
  return *v;
}

using data::check;

}  // namespace

void bindScreenVariables(expr::Environment& env, ScreenVars& v) {
  std::string* strings[] = {&v.cTicket, &v.cTime,     &v.cCarType, &v.cCarName, &v.cCompany, &v.cComName, &v.cSubcon,
                            &v.cSubName, &v.cRemark1, &v.cRemark2, &v.cRemark3, &v.cRecStat, &v.cDisStat};
  double* numbers[] = {&v.cGross, &v.cTare, &v.cNet, &v.nItem, &v.nPos, &v.nOldRec};
  bool* logicals[] = {&v.nStep, &v.lExit};
  for (size_t i = 0; i < std::size(kStrings); ++i) env.bindString(kStrings[i], strings[i]);
  env.bindDate("cDate", &v.cDate);
  for (size_t i = 0; i < std::size(kNumbers); ++i) env.bindNumber(kNumbers[i], numbers[i]);
  for (size_t i = 0; i < std::size(kLogicals); ++i) env.bindLogical(kLogicals[i], logicals[i]);
}

void removeScreenVariables(expr::Environment& env) {
  for (const char* name : kStrings) env.remove(name);
  env.remove("cDate");
  for (const char* name : kNumbers) env.remove(name);
  for (const char* name : kLogicals) env.remove(name);
}

void readTicket(rdd::Workspace& ws, ScreenVars& vars,
                const std::function<void(rdd::WorkArea& line, int item)>& eachLine) {
  rdd::WorkArea* head = ws.find("Head");
  rdd::WorkArea* detail = ws.find("Detail");
  // The code below dereferences both pointers, so it relies on this call not returning. With both
  // areas absent, Head is the one reported.
  if (!head || !detail) data::raiseTableError(Status(ErrorCode::NotFound, head ? "Detail" : "Head"), "SELECT");
  rdd::WorkArea& h = *head;
  rdd::WorkArea& d = *detail;
  vars.nPos = h.recno();
  vars.cCarType = fieldOf(h, "CARTYPE").text;
  vars.cCompany = fieldOf(h, "COMPANY").text;
  vars.cSubcon = fieldOf(h, "SUBCON").text;
  vars.cRemark1 = fieldOf(h, "REMARK1").text;
  vars.cRemark2 = fieldOf(h, "REMARK2").text;
  vars.cRemark3 = fieldOf(h, "REMARK3").text;
  vars.cTicket = fieldOf(h, "TICKET").text;
  vars.cDate = fieldOf(h, "DATE").date;
  vars.cTime = fieldOf(h, "TIME").text;
  auto nameIn = [&](const char* alias) {
    // A related table that is not open, or stands past its end, gives an empty name rather than an
    // error.
    rdd::WorkArea* a = ws.find(alias);
    return a && !a->eof() ? fieldOf(*a, "NAME").text : std::string();
  };
  vars.cCarName = nameIn("Cartype");
  vars.cComName = nameIn("Company");
  vars.cSubName = nameIn("Subcon");
  vars.cDisStat = !h.eof() && h.deleted() ? text::utf8ToTis620("สั่งลบข้อมูล") : std::string();

  const std::string indent = fieldOf(h, "INDENT").text;
  // A failing seek raises, while a key without lines does not: the loop's own test of INDENT then
  // ends it at once, with zero totals and count.
  auto found = d.seek(indent);
  if (!found) data::raiseTableError(found.status(), "DBSEEK");
  vars.cGross = vars.cTare = 0;
  int items = 0;
  while (!d.eof() && fieldOf(d, "INDENT").text == indent) {
    ++items;
    // Marked lines are left out of the weights but still counted and passed to eachLine. Lines of
    // 30000 and 5000 gross, the second marked, give cGross 30000 and nItem 2.
    if (!d.deleted()) {
      vars.cGross += fieldOf(d, "GROSS").number;
      vars.cTare += fieldOf(d, "TARE").number;
    }
    if (eachLine) eachLine(d, items);
    check(d.skip(1), "DBSKIP");
  }
  vars.nItem = items;
  vars.cNet = vars.cGross - vars.cTare;
}

TicketOnScreen::TicketOnScreen(expr::Environment& env, rdd::Workspace& ws, const core::Settings& settings)
    : env_(env) {
  bindScreenVariables(env_, vars_);
  // A destructor does not run for an object whose constructor threw, so the names must be removed
  // here or they would keep pointing into the dead vars_.
  try {
    readTicket(ws, vars_);
    rdd::WorkArea& head = *ws.find("Head");
    // readTicket left Detail after the last line, so it is sought again.
    auto first = ws.find("Detail")->seek(fieldOf(head, "INDENT").text);
    if (!first) data::raiseTableError(first.status(), "DBSEEK");
    check(ws.select("Head"), "SELECT");
    VARDEFINE(settings, env_);
  } catch (...) {
    removeScreenVariables(env_);
    throw;
  }
}

// The body runs before vars_ is destroyed, so no name outlives its target.
TicketOnScreen::~TicketOnScreen() { removeScreenVariables(env_); }

}  // namespace quiln::weighing
