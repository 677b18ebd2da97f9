#pragma once
// The weighing screen's variables (cTicket ... lExit), bound by name in the expression
// environment, and what they hold for the ticket Head stands on. The screen shows its tickets
// through these; the site tool's print-ticket prints a ticket in the same environment, so a
// template or a [Condition] value reads the same names there as on the screen. Texts are
// TIS-620 bytes.
#include <functional>
#include <string>

#include "runtime/text/date.h"

namespace quiln::core {
struct Settings;
}
namespace quiln::expr {
class Environment;
}
namespace quiln::rdd {
class WorkArea;
class Workspace;
}  // namespace quiln::rdd

namespace quiln::weighing {

struct ScreenVars {
  std::string cTicket, cTime, cCarType, cCarName, cCompany, cComName, cSubcon, cSubName, cRemark1, cRemark2,
      cRemark3, cRecStat, cDisStat;
  text::Date cDate = text::kEmptyDate;
  double cGross = 0, cTare = 0, cNet = 0, nItem = 0, nPos = 0, nOldRec = 0;
  bool nStep = false, lExit = true;
};

// Every screen variable bound by name to vars, and removed again.
void bindScreenVariables(expr::Environment& env, ScreenVars& vars);
void removeScreenVariables(expr::Environment& env);

// What PRODISP reads for Head's current ticket: its fields, its codes' names from the related
// tables, and over its lines (Detail seeked on its link key, left after the last line) the count
// and the totals of those not marked for deletion. eachLine, when given, sees each line with
// Detail on it and its number from 1. cRecStat, nOldRec, nStep and lExit are the screen's own.
void readTicket(rdd::Workspace& ws, ScreenVars& vars,
                const std::function<void(rdd::WorkArea& line, int item)>& eachLine = {});

// The screen's variables of the ticket Head stands on, bound for as long as this lives, with
// Detail on the ticket's first line and the condition values defined (VARDEFINE): the ticket as
// the screen shows it when its print button is pressed, without writing anything. Not beside an
// open weighing screen in the same environment: the names are the screen's.
class TicketOnScreen {
 public:
  TicketOnScreen(expr::Environment& env, rdd::Workspace& ws, const core::Settings& settings);
  ~TicketOnScreen();
  TicketOnScreen(const TicketOnScreen&) = delete;
  TicketOnScreen& operator=(const TicketOnScreen&) = delete;

  ScreenVars& vars() { return vars_; }

 private:
  expr::Environment& env_;
  ScreenVars vars_;
};

}  // namespace quiln::weighing
