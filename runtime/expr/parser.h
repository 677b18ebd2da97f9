#pragma once
// The parser: expression text to an evaluation tree. Syntax errors throw RuntimeError.
#include <memory>
#include <string_view>

#include "runtime/expr/tree.h"

namespace quiln::expr::detail {

struct Parsed {
  std::unique_ptr<Node> root;
  // True when the text calls a function that is not one of the standard library's.
  bool callsProgramFunctions = false;
};

Parsed parse(Environment& env, std::string_view text);

// Functions of the runtime that may be abbreviated to their first four letters.
extern const char* const kAbbreviableNames[];
extern const size_t kAbbreviableCount;

}  // namespace quiln::expr::detail
