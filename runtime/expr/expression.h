#pragma once
// A compiled expression: text parsed once into a tree whose nodes keep their own result slots, so
// evaluating it again and again (an index key over a million records) does not allocate once the
// slots have grown. Names are resolved on first use and cached until the work areas or variables
// change. An Expression belongs to the Environment that compiled it; it is not re-entrant (evaluating
// the same Expression from inside its own evaluation gives wrong results, never a crash).
#include <memory>
#include <string>
#include <string_view>

#include "runtime/expr/environment.h"
#include "runtime/expr/error.h"
#include "runtime/expr/value.h"

namespace quiln::expr {

namespace detail {
struct Node;
}

// Nesting deeper than this (parentheses, operators, calls) is refused with "Operation too complex".
constexpr int kMaxNesting = 200;
// Longest text an operation may build ("String overflow" beyond).
constexpr size_t kMaxStringLength = size_t{1} << 24;
// Most elements an array may hold ("Bound error" beyond).
constexpr size_t kMaxArrayLength = 1000000;
// Most elements one ARRAY() call may make, those of its nested arrays counted ("Bound error" beyond).
constexpr size_t kMaxArrayElements = 2 * kMaxArrayLength;

class Expression {
 public:
  ~Expression();
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;

  // The value; valid until the next eval() of this expression. Throws RuntimeError.
  const Value& eval();
  const std::string& text() const { return text_; }
  // True when the text calls a function beyond the runtime's own built-ins, which TYPE() does not run.
  bool callsOutsideFunctions() const { return callsOutsideFunctions_; }
  // True when the text calls a function that was not defined when it was compiled.
  bool callsMissingFunctions() const { return callsMissingFunctions_; }

 private:
  friend class Environment;
  Expression(Environment& env, std::string text);

  Environment& env_;
  std::string text_;
  std::unique_ptr<detail::Node> root_;
  bool callsOutsideFunctions_ = false;
  bool callsMissingFunctions_ = false;
};

}  // namespace quiln::expr
