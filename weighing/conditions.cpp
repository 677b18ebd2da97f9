/*
 * Evaluates expressions held in the settings against a shared expression environment and writes
 * most results back into its variables, calling repaint for the screen variables. PCOND and DCOND
 * run VARDEFINE first; COMPCHK and MACTARE do not, so they see CVAR1 to CVAR3 as last defined. The
 * code look-up is passed on through a table's position: CDPOP seeks, a miss goes to the picker,
 * and VAR_EQ then copies from wherever the table stands.
 */
#include "weighing/conditions.h"

#include "core/settings.h"
#include "data/access.h"
#include "platform/ports/ui.h"
#include "platform/text/tis620_text.h"
#include "runtime/expr/environment.h"
#include "runtime/expr/error.h"
#include "runtime/expr/ops.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/blanks.h"

namespace quiln::weighing {

namespace {

bool blank(const std::string& s) { return text::trimBlanksBothEnds(s).empty(); }

}  // namespace

const CodeKindInfo& codeKind(CodeKind kind) {
  // The rows must keep the order of CodeKind, whose values count from 1: the kind with value 1
  // reads kinds[0], Cartype.
  static const CodeKindInfo kinds[] = {
      {"Cartype", "cCarType", "cCarName"},
      {"Company", "cCompany", "cComName"},
      {"Product", "cdProduct", "cdProName"},
      {"Subcon", "cSubcon", "cSubName"},
  };
  return kinds[static_cast<int>(kind) - 1];
}

void VARDEFINE(const core::Settings& settings, expr::Environment& env) {
  const std::string* values[] = {&settings.CPVAR1, &settings.CPVAR2, &settings.CPVAR3};
  const char* names[] = {"CVAR1", "CVAR2", "CVAR3"};
  // All three are reset before the first evaluation, so an expression naming a later variable sees
  // 0, not a value left from the previous run.
  for (const char* n : names) env.set(n, expr::Value::integer(0));
  for (int i = 0; i < 3; ++i)
    if (!blank(*values[i])) env.set(names[i], env.evaluate(*values[i]));
}

bool Conditions::PCOND(int n) {
  VARDEFINE();
  const std::string* exprs[] = {&settings_.CCOND1, &settings_.CCOND2, &settings_.CCOND3};
  const char* vars[] = {"cRemark1", "cRemark2", "cRemark3"};
  for (int i = 1; i <= 3; ++i) {
    if (blank(*exprs[i - 1])) continue;
    // A remark whose digit is in CCONDV is filled only when it comes after field n, which keeps
    // what was typed up to there. With CCONDV "12" and n = 1, remark 1 stays, remark 2 is computed
    // again, and so is remark 3, being unlisted.
    const bool typable = settings_.CCONDV.find(char('0' + i)) != std::string::npos;
    if (i > n || !typable) {
      env_.set(vars[i - 1], env_.evaluate(*exprs[i - 1]));
      repaint(vars[i - 1]);
    }
  }
  return true;
}

bool Conditions::DCOND() {
  VARDEFINE();
  if (!blank(settings_.CDCOND1)) {
    env_.set("cdRemark1", env_.evaluate(settings_.CDCOND1));
    repaint("cdRemark1");
  }
  if (!blank(settings_.CDCOND2)) {
    env_.set("cdRemark2", env_.evaluate(settings_.CDCOND2));
    repaint("cdRemark2");
  }
  return true;
}

bool Conditions::COMPCHK(platform::Ui& ui) {
  // The test applies only when all four settings are given. Both limits belong to the range: with
  // 10 and 20, a checker of 10 or 20 passes.
  if (blank(settings_.CCOND7) || blank(settings_.CCOND8) || blank(settings_.CCOND9) || blank(settings_.CCOND10))
    return true;
  const expr::Value checker = env_.evaluate(settings_.CCOND7);
  const expr::Value minimum = env_.evaluate(settings_.CCOND8);
  const expr::Value maximum = env_.evaluate(settings_.CCOND9);
  // Compared as the expressions' own types; operands of different types are the runtime error.
  if (expr::opCompare(checker, minimum, expr::CmpOp::Lt, env_.exact) ||
      expr::opCompare(checker, maximum, expr::CmpOp::Gt, env_.exact)) {
    ui.information(platform::fromTis620(settings_.CCOND10), QString::fromUtf8(" ส่วนกำหนดเงื่อนไขการบันทึก"));
    return false;
  }
  return true;
}

double Conditions::MACTARE(double tare) {
  if (blank(settings_.CMTARE)) return tare;
  const expr::Value v = env_.evaluate(settings_.CMTARE);
  if (!v.isNum()) expr::throwArgError(1081, "MACTARE", {v});
  return v.number();
}

bool Conditions::CDPOP(CodeKind kind) {
  const CodeKindInfo& k = codeKind(kind);
  if (Status s = tables_.select(k.alias); !s) data::raiseTableError(s, "SELECT");
  rdd::WorkArea& area = tables_.current();
  const expr::Value typed = env_.get(k.codeVar);
  // A variable that holds no character value is looked up as an empty code.
  const std::string code = typed.isChar() ? typed.string() : std::string();
  auto found = area.seek(code);
  if (!found) data::raiseTableError(found.status(), "DBSEEK");
  if (!*found) picker_.pick(kind, text::trimBlanksBothEnds(code));
  VAR_EQ(kind);
  (void)tables_.select("Head");
  return true;
}

void Conditions::VAR_EQ(CodeKind kind) {
  const CodeKindInfo& k = codeKind(kind);
  rdd::WorkArea* area = tables_.find(k.alias);
  std::string code, name;
  // Without a record to read, both strings stay empty, so the typed code is cleared along with the
  // name.
  if (area && area->used() && !area->eof()) {
    code = area->get("CODE").value().text;
    name = area->get("NAME").value().text;
  }
  // Both variables are set before either repaint, so a repaint never meets a new name beside an
  // old code.
  env_.set(k.nameVar, expr::Value::str(name));
  env_.set(k.codeVar, expr::Value::str(code));
  repaint(k.nameVar);
  repaint(k.codeVar);
}

}  // namespace quiln::weighing
