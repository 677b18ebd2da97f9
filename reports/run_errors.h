#pragma once
// Faults of report files reach the operator as the program's runtime error, naming the file and the
// line whose expression failed.
#include <memory>
#include <string>

#include "runtime/expr/error.h"
#include "runtime/expr/expression.h"

namespace quiln::reports {

// "DAILY.txt line 7"
inline std::string originOf(const std::string& file, int line) {
  return line > 0 ? file + " line " + std::to_string(line) : file;
}

// The same error, its operation prefixed with where it came from.
[[noreturn]] inline void rethrowAt(const expr::RuntimeError& e, const std::string& origin) {
  throw expr::RuntimeError(e.genCode(), e.subCode(), e.operation().empty() ? origin : origin + ": " + e.operation(),
                           e.args(), e.subsystem(), e.description());
}

// A type fault of a value a report file gave.
[[noreturn]] inline void typeFault(const std::string& origin, const std::string& what, const expr::Value& got) {
  throw expr::RuntimeError(expr::GenCode::DataType, 1020, origin + ": " + what, {got}, "BASE",
                           std::string("Data type error"));
}

// Runs fill, the work table's creation and fill. Its index key is compiled when the table opens:
// a fault of the key names the file's INDEX line.
template <class Fill>
bool namingIndexLine(const std::string& origin, Fill fill) {
  try {
    return fill();
  } catch (const expr::RuntimeError& e) {
    if (e.operation() == "DBSETINDEX" && e.genCode() == expr::GenCode::Arg) rethrowAt(e, origin);
    throw;
  }
}

// An expression of a report file, compiled on first use, whose faults name its origin.
class FileExpression {
 public:
  FileExpression() = default;
  FileExpression(expr::Environment& env, std::string text, std::string origin)
      : env_(&env), text_(std::move(text)), origin_(std::move(origin)) {}
  const expr::Value& eval() {
    try {
      if (!compiled_) compiled_ = env_->compile(text_);
      return compiled_->eval();
    } catch (const expr::RuntimeError& e) {
      rethrowAt(e, origin_);
    }
  }
  const std::string& origin() const { return origin_; }
  const std::string& text() const { return text_; }
  bool valid() const { return env_ != nullptr; }

 private:
  expr::Environment* env_ = nullptr;
  std::string text_;
  std::string origin_;
  std::unique_ptr<expr::Expression> compiled_;
};

}  // namespace quiln::reports
