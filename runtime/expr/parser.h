#pragma once
// The parser: expression text to an evaluation tree. Syntax errors throw RuntimeError.
#include <memory>
#include <string_view>

#include "runtime/expr/tree.h"

namespace quiln::expr::detail {

struct Parsed {
  std::unique_ptr<Node> root;
  // TYPE() learns a type only by running the text, which it does when every function called is one
  // of the runtime's own built-ins: these say when that is not so.
  bool callsOutsideFunctions = false;  // a function beyond the built-ins (the program's or the library's)
  bool callsMissingFunctions = false;  // a function no one defined
};

Parsed parse(Environment& env, std::string_view text);

// Functions of the runtime that may be abbreviated to their first four letters.
extern const char* const kAbbreviableNames[];
extern const size_t kAbbreviableCount;

}  // namespace quiln::expr::detail
