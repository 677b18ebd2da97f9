#pragma once
// The code look-up's picker: the kind's code-table screen in lookup mode on the table the caller
// has open. The table is left on the chosen record, or on the highlighted one when the screen was
// closed another way.
#include <QFont>
#include <functional>

#include "core/code_picker.h"
#include "masterdata/ui/operations.h"

namespace quiln::masterdata {

Member memberOf(core::CodeKind kind);

class CodeTablePicker : public core::CodePicker {
 public:
  CodeTablePicker(CodeTableContext& ctx, QFont font, QWidget* parent) : setup_{ctx, std::move(font), parent, {}, {}} {}
  void pick(core::CodeKind kind, const std::string& start) override;
  // Tests drive the dialog instead of exec().
  void setRunner(std::function<void(CodeTableDialog&)> run) { setup_.run = std::move(run); }

 private:
  ScreenSetup setup_;
};

}  // namespace quiln::masterdata
