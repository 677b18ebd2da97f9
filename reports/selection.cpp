#include "reports/selection.h"

#include "runtime/expr/environment.h"
#include "runtime/rdd/workarea.h"

namespace quiln::reports {

namespace {

const char* const kTextNames[] = {"cRepNam", "cEject",  "cNumBeg", "cNumEnd", "cTimBeg", "cTimEnd",
                                  "cTypBeg", "cTypEnd", "cComBeg", "cComEnd", "cProBeg", "cProEnd",
                                  "cTabBeg", "cTabEnd"};

void firstAndLast(rdd::Workspace& ws, const char* alias, std::string& first, std::string& last) {
  rdd::WorkArea* area = ws.find(alias);
  if (area == nullptr || !area->used()) return;
  auto code = [&]() -> std::string {
    auto v = area->get("CODE");
    return v.ok() ? v.value().text : std::string();
  };
  if (area->goTop() && !area->eof()) first = code();
  if (area->goBottom() && !area->eof()) last = code();
  (void)area->goTop();
}

}  // namespace

ReportSelection initialSelection(rdd::Workspace& ws, text::Date today) {
  ReportSelection s;
  s.dDayBeg = s.dDayEnd = today;
  firstAndLast(ws, "Cartype", s.cTypBeg, s.cTypEnd);
  firstAndLast(ws, "Company", s.cComBeg, s.cComEnd);
  firstAndLast(ws, "Product", s.cProBeg, s.cProEnd);
  firstAndLast(ws, "Subcon", s.cTabBeg, s.cTabEnd);
  return s;
}

void bindSelection(expr::Environment& env, ReportSelection& sel) {
  std::string* texts[] = {&sel.cRepNam, &sel.cEject,  &sel.cNumBeg, &sel.cNumEnd, &sel.cTimBeg,
                          &sel.cTimEnd, &sel.cTypBeg, &sel.cTypEnd, &sel.cComBeg, &sel.cComEnd,
                          &sel.cProBeg, &sel.cProEnd, &sel.cTabBeg, &sel.cTabEnd};
  for (size_t i = 0; i < std::size(kTextNames); ++i) env.bindString(kTextNames[i], texts[i]);
  env.bindDate("dDayBeg", &sel.dDayBeg);
  env.bindDate("dDayEnd", &sel.dDayEnd);
  env.bindNumber("nActual", &sel.nActual);
}

void unbindSelection(expr::Environment& env) {
  for (const char* name : kTextNames) env.remove(name);
  env.remove("dDayBeg");
  env.remove("dDayEnd");
  env.remove("nActual");
}

}  // namespace quiln::reports
