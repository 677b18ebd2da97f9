#include "runtime/expr/expression.h"

#include "runtime/expr/parser.h"

namespace quiln::expr {

Expression::Expression(Environment& env, std::string text) : env_(env), text_(std::move(text)) {
  detail::Parsed p = detail::parse(env_, text_);
  root_ = std::move(p.root);
  callsProgramFunctions_ = p.callsProgramFunctions;
}

Expression::~Expression() = default;

const Value& Expression::eval() {
  Environment::EvalGuard guard(env_);
  return root_->eval(env_);
}

std::unique_ptr<Expression> Environment::compile(std::string_view text) {
  return std::unique_ptr<Expression>(new Expression(*this, std::string(text)));
}

Value Environment::evaluate(std::string_view text) { return compile(text)->eval(); }

}  // namespace quiln::expr
