#pragma once
// The report screen's selection: the report code, the new-page switch, the ranges and the meter,
// held as typed members and registered by name while a report screen or run lives, so that report
// files read them (and HEAD1 of a definition can print them).
#include <string>

#include "runtime/text/date.h"

namespace quiln::rdd {
class Workspace;
}
namespace quiln::expr {
class Environment;
}

namespace quiln::reports {

struct ReportSelection {
  std::string cRepNam = std::string(8, ' ');
  std::string cEject = "N";
  std::string cNumBeg = "0000000000", cNumEnd = "9999999999";
  text::Date dDayBeg = text::kEmptyDate, dDayEnd = text::kEmptyDate;
  std::string cTimBeg = "00:00:00", cTimEnd = "24:00:00";
  std::string cTypBeg, cTypEnd, cComBeg, cComEnd, cProBeg, cProEnd, cTabBeg, cTabEnd;
  double nActual = 0;
};

// The initial selection: today for both dates, and for each code range the first and last code of
// its table (Cartype, Company, Product, Subcon, open under those aliases with their code index);
// a table that is not open, or empty, leaves its range blank.
ReportSelection initialSelection(rdd::Workspace& ws, text::Date today);

// Registers the selection's variables in env by their names; they stay until unbindSelection.
void bindSelection(expr::Environment& env, ReportSelection& sel);
void unbindSelection(expr::Environment& env);

// Keeps the selection registered for a scope.
class SelectionBinding {
 public:
  SelectionBinding(expr::Environment& env, ReportSelection& sel) : env_(env) { bindSelection(env, sel); }
  ~SelectionBinding() { unbindSelection(env_); }
  SelectionBinding(const SelectionBinding&) = delete;
  SelectionBinding& operator=(const SelectionBinding&) = delete;

 private:
  expr::Environment& env_;
};

}  // namespace quiln::reports
