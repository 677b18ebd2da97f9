#pragma once
// The code look-up's picker: a code-table screen in lookup mode on a table the caller already has
// open. The weighing and report screens ask it when a typed code is not in its table; the
// code-table screens answer it.
#include <string>

namespace quiln::core {

// The four code kinds of the look-up, numbered as the system numbers them.
enum class CodeKind { CarType = 1, Company = 2, Product = 3, Subcon = 4 };

class CodePicker {
 public:
  virtual ~CodePicker() = default;
  // Shows the kind's table (open under its alias in the current workspace) positioned on the
  // first record whose code begins with `start` (or on the first record), and returns when the
  // operator chooses a record or closes the list. Afterwards the table stands on the chosen
  // record, or on the one highlighted when the list was closed.
  virtual void pick(CodeKind kind, const std::string& start) = 0;
};

}  // namespace quiln::core
