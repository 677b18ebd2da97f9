#include "runtime/expr/expression.h"

#include "runtime/expr/parser.h"
#include "runtime/expr/tree.h"

namespace quiln::expr {

Expression::Expression(Environment& env, std::string text) : env_(env), text_(std::move(text)) {
  detail::Parsed p = detail::parse(env_, text_);
  root_ = std::move(p.root);
  callsOutsideFunctions_ = p.callsOutsideFunctions;
  callsMissingFunctions_ = p.callsMissingFunctions;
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

void evalBlock(Environment& env, CodeBlock& block, const Value* args, int count, Value& result) {
  Environment::EvalGuard guard(env);
  std::vector<Value> saved = block.frame;
  for (size_t i = 0; i < block.frame.size(); ++i) {
    if (static_cast<int>(i) < count) {
      block.frame[i] = args[i];
    } else {
      block.frame[i].setNil();
    }
  }
  try {
    result = block.body->eval(env);
  } catch (...) {
    block.frame = std::move(saved);
    throw;
  }
  block.frame = std::move(saved);
}

namespace detail {

const Value& Param::eval(Environment&) { return block->frame[index]; }
void Param::assign(Environment&, const Value& v) {
  Value copy = v;
  block->frame[index] = std::move(copy);
}

const Value& Macro::eval(Environment& env) {
  const Value& t = text->eval(env);
  if (!t.isChar()) throwArgError(1065, "&", {t});
  if (!compiled || compiledText != t.string()) {
    compiledText = t.string();
    compiled.reset();
    compiled = env.compile(compiledText);
  }
  slot = compiled->eval();
  return slot;
}

}  // namespace detail

}  // namespace quiln::expr
