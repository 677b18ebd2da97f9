#include "runtime/expr/error.h"

#include <cstdio>

namespace quiln::expr {

const char* genCodeDescription(GenCode code) {
  switch (code) {
    case GenCode::Arg: return "Argument error";
    case GenCode::Bound: return "Bound error";
    case GenCode::StrOverflow: return "String overflow";
    case GenCode::NumOverflow: return "Numeric overflow";
    case GenCode::ZeroDiv: return "Zero divisor";
    case GenCode::NumErr: return "Numeric error";
    case GenCode::Syntax: return "Syntax error";
    case GenCode::Complexity: return "Operation too complex";
    case GenCode::NoFunc: return "Undefined function";
    case GenCode::NoVar: return "Variable does not exist";
    case GenCode::NoAlias: return "Alias does not exist";
    case GenCode::Create: return "Create error";
    case GenCode::Open: return "Open error";
    case GenCode::Close: return "Close error";
    case GenCode::Read: return "Read error";
    case GenCode::Write: return "Write error";
    case GenCode::Unsupported: return "Operation not supported";
    case GenCode::Limit: return "Limit exceeded";
    case GenCode::DataType: return "Data type error";
    case GenCode::DataWidth: return "Data width error";
    case GenCode::NoTable: return "Workarea not in use";
    case GenCode::NoOrder: return "Workarea not indexed";
    case GenCode::Shared: return "Exclusive required";
    case GenCode::Unlocked: return "Lock required";
    case GenCode::ReadOnly: return "Write not allowed";
    case GenCode::AppendLock: return "Append lock failed";
    case GenCode::Lock: return "Lock Failure";
  }
  return "Unknown error";
}

namespace {
std::string makeWhat(int sub, const std::string& subsystem, const std::string& desc,
                     const std::string& op) {
  std::string s = "Error " + subsystem + "/" + std::to_string(sub) + "  " + desc;
  if (!op.empty()) s += ": " + op;
  return s;
}
}  // namespace

RuntimeError::RuntimeError(GenCode gen, int subCode, std::string operation, std::vector<Value> args,
                           std::string subsystem, std::string description)
    : std::runtime_error(makeWhat(subCode, subsystem,
                                  description.empty() ? genCodeDescription(gen) : description,
                                  operation)),
      gen_(gen),
      sub_(subCode),
      subsystem_(std::move(subsystem)),
      description_(description.empty() ? genCodeDescription(gen) : std::move(description)),
      operation_(std::move(operation)),
      args_(std::move(args)) {}

std::string RuntimeError::headline() const { return what(); }

std::string RuntimeError::shortText() const {
  return operation_.empty() ? description_ : description_ + ": " + operation_;
}

std::string RuntimeError::argumentsText() const {
  if (args_.empty()) return {};
  std::string s = "Arguments: (";
  for (size_t i = 0; i < args_.size(); ++i) {
    char idx[32];
    std::snprintf(idx, sizeof idx, " [%2zu] = ", i + 1);
    s += idx;
    s += "Type: ";
    s += args_[i].typeLetter();
    if (!args_[i].isNil()) {
      s += " Val: ";
      s += valueForReport(args_[i]);
    }
  }
  s += " )";
  return s;
}

std::string valueForReport(const Value& v) {
  switch (v.type()) {
    case Type::Char: return v.string();
    case Type::Num: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", v.decimals(), v.number());
      return buf;
    }
    case Type::Date: return text::dtoc(v.dateValue());
    case Type::Logical: return v.logicalValue() ? ".T." : ".F.";
    case Type::Array: return "{ Array of " + std::to_string(v.items().size()) + " }";
    case Type::Block: return "{||...}";
    case Type::Nil: break;
  }
  return "NIL";
}

void throwArgError(int subCode, const std::string& operation, std::vector<Value> args) {
  throw RuntimeError(GenCode::Arg, subCode, operation, std::move(args));
}
void throwNoVar(const std::string& name) { throw RuntimeError(GenCode::NoVar, 1003, name); }
void throwNoFunc(const std::string& name) { throw RuntimeError(GenCode::NoFunc, 1001, name); }
void throwNoAlias(const std::string& alias) { throw RuntimeError(GenCode::NoAlias, 1002, alias); }
void throwSyntax(const std::string& text, const std::string& what) {
  std::vector<Value> args{Value::str(text)};
  if (!what.empty()) args.push_back(Value::str(what));
  throw RuntimeError(GenCode::Syntax, 1449, "&", std::move(args));
}

}  // namespace quiln::expr
