#pragma once
// The one mapping from a storage fault to the program's runtime error, so that every path (the
// screens' table helpers, expressions reaching the tables) offers the same choices for it.
#include <string>
#include <vector>

#include "runtime/base/status.h"
#include "runtime/expr/error.h"

namespace quiln::xbase {

// The runtime error of a failed Status (DBFNTX subsystem, the status message as description).
expr::RuntimeError tableError(const Status& status, const std::string& operation,
                              std::vector<expr::Value> args = {});

[[noreturn]] void raiseTableError(const Status& status, const std::string& operation,
                                  std::vector<expr::Value> args = {});

inline void checkTable(const Status& status, const std::string& operation) {
  if (!status.ok()) raiseTableError(status, operation);
}

}  // namespace quiln::xbase
