#pragma once
// The entry conditions of the [Condition] settings and the code look-up: VARDEFINE, PCOND, DCOND,
// COMPCHK's test, MACTARE's expression, CDPOP and VAR_EQ. Everything goes through the expression
// environment: the screen and line variables are bound there by name while their screen or dialog
// lives, and the code tables are open under their aliases in the same workspace.
#include <functional>
#include <string>

#include "core/code_picker.h"

namespace quiln::core {
struct Settings;
}
namespace quiln::expr {
class Environment;
}
namespace quiln::platform {
class Ui;
}
namespace quiln::rdd {
class Workspace;
}

namespace quiln::weighing {

// The picker is the program's port, which the code-table screens answer.
using core::CodeKind;
using core::CodePicker;

struct CodeKindInfo {
  const char* alias;     // the code table
  const char* codeVar;   // the variable the code goes into
  const char* nameVar;   // and its name
};
const CodeKindInfo& codeKind(CodeKind kind);

// CVAR1..CVAR3 := 0, then each non-empty [Condition] Value1..Value3 in order, so a later one can
// use an earlier one.
void VARDEFINE(const core::Settings& settings, expr::Environment& env);

class Conditions {
 public:
  // Repaint: told the name of a variable whose value changed, so its field can show it.
  using Repaint = std::function<void(const std::string& variable)>;

  Conditions(const core::Settings& settings, expr::Environment& env, rdd::Workspace& tables, CodePicker& picker)
      : settings_(settings), env_(env), tables_(tables), picker_(picker) {}
  void setRepaint(Repaint repaint) { repaint_ = std::move(repaint); }

  void VARDEFINE() { weighing::VARDEFINE(settings_, env_); }
  // After a code field (n = 0) or remark n: the header remark defaults.
  bool PCOND(int n);
  // After the product field of the line dialog: the line remark defaults.
  bool DCOND();
  // The save condition; shows [Condition] Message when the Checker lies outside the range.
  bool COMPCHK(platform::Ui& ui);
  // The container weight to use after a total weighing.
  double MACTARE(double tare);

  // Looks the kind's code variable up in its table, asks the picker on a miss, and fills the code
  // and name from where the table stands. Selects Head afterwards. Always true.
  bool CDPOP(CodeKind kind);
  void VAR_EQ(CodeKind kind);

 private:
  void repaint(const char* variable) {
    if (repaint_) repaint_(variable);
  }
  const core::Settings& settings_;
  expr::Environment& env_;
  rdd::Workspace& tables_;
  CodePicker& picker_;
  Repaint repaint_;
};

}  // namespace quiln::weighing
