#include "runtime/expr/parser.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/expr/expression.h"
#include "runtime/expr/lexer.h"

namespace quiln::expr::detail {

const char* const kAbbreviableNames[] = {
    "AADD", "ABS", "ASC", "AT", "BOF", "CDOW", "CHR", "CMONTH", "CTOD", "DATE", "DAY", "DELETED", "DOW",
    "DTOC", "DTOS", "EMPTY", "EOF", "EXP", "FCOUNT", "FIELDNAME", "FLOCK", "FOUND", "INT", "LASTREC",
    "LEFT", "LEN", "LOG", "LOWER", "LTRIM", "MAX", "MIN", "MONTH", "RECCOUNT", "RECNO", "REPLICATE",
    "RLOCK", "ROUND", "RTRIM", "SECONDS", "SELECT", "SPACE", "SQRT", "STR", "SUBSTR", "TIME", "TRANSFORM",
    "TRIM", "TYPE", "UPPER", "VAL", "VALTYPE", "YEAR"};
const size_t kAbbreviableCount = sizeof kAbbreviableNames / sizeof kAbbreviableNames[0];

namespace {

// The built-ins the runtime's compiler knew (those that may be abbreviated, and two more); TYPE()
// runs only texts that call nothing else. EVAL with arguments was compiled into a block call.
bool isCompilerBuiltin(const std::string& name, size_t argCount) {
  std::string up;
  for (char c : name) up += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  if (up == "FIELD" || up == "STOD" || (up == "EVAL" && argCount > 0)) return true;
  for (size_t i = 0; i < kAbbreviableCount; ++i) {
    const std::string_view full = kAbbreviableNames[i];
    if (full == up || (up.size() >= 4 && up.size() < full.size() && full.substr(0, up.size()) == up)) return true;
  }
  return false;
}

bool isWholeConst(const Node* n) {
  const auto* c = dynamic_cast<const Const*>(n);
  if (!c || !c->value.isNum() || c->value.decimals() != 0) return false;
  const double v = c->value.number();
  return std::fabs(v) < 9.2e18 && std::trunc(v) == v;
}
const Value* constOf(const Node* n) {
  const auto* c = dynamic_cast<const Const*>(n);
  return c ? &c->value : nullptr;
}

// A whole number the compiler computed keeps the width a literal of its digits has.
Value wholeValue(long long n) {
  int width = 0;
  if (n >= 1000000000LL) {
    width = 1;
    for (long long k = n; k > 0; k /= 10) ++width;
  }
  return Value::num(static_cast<double>(n), width, 0);
}

// The runtime's compiler folded operators whose operands were all literals. On whole numbers it
// kept whole numbers: 7%3 is 1 and 10/5 is 2, not 1.00 and 2.00 as at run time. Everything it
// folded otherwise gives what run time gives, so only operands of fixed meaning are folded here
// (no texts: SET EXACT may change before the run); a fold that fails is left for run time to report.
std::unique_ptr<Node> folded(Environment& env, Op op, std::unique_ptr<Node> l, std::unique_ptr<Node> r) {
  const Value* a = constOf(l.get());
  const Value* b = constOf(r.get());
  if (a && b && isWholeConst(l.get()) && isWholeConst(r.get())) {
    const auto x = static_cast<long long>(a->number()), y = static_cast<long long>(b->number());
    long long out = 0;
    bool whole = false;
    switch (op) {
      case Op::Add: whole = !__builtin_add_overflow(x, y, &out); break;
      case Op::Sub: whole = !__builtin_sub_overflow(x, y, &out); break;
      case Op::Mul: whole = !__builtin_mul_overflow(x, y, &out); break;
      case Op::Div:
        whole = y != 0 && !(y == -1 && x == LLONG_MIN) && x % y == 0;
        if (whole) out = x / y;
        break;
      case Op::Mod:
        whole = y != 0;
        if (whole) out = y == -1 ? 0 : x % y;
        break;
      default: break;
    }
    if (whole) return std::make_unique<Const>(wholeValue(out));
  }
  const bool fixed = a && b && (a->isNum() || a->isLogical() || a->isNil()) && (b->isNum() || b->isLogical() || b->isNil());
  const bool runTimeShape = op != Op::Div && op != Op::Mod && op != Op::Pow;  // those take SET DECIMALS
  if (fixed && runTimeShape) {
    Value v = *a;
    try {
      Binary::apply(env, op, v, *b);
      return std::make_unique<Const>(std::move(v));
    } catch (const RuntimeError&) {
    }
  }
  return std::make_unique<Binary>(op, std::move(l), std::move(r));
}

std::unique_ptr<Node> foldedNot(std::unique_ptr<Node> e) {
  if (const Value* c = constOf(e.get()); c && c->isLogical()) return std::make_unique<Const>(Value::logical(!c->logicalValue()));
  return std::make_unique<Not>(std::move(e));
}

// .AND. and .OR. with a logical literal on either side were reduced by the compiler: x .AND. .T. is
// x and x .OR. .F. is x, whatever type x has; x .AND. .F. is .F. and x .OR. .T. is .T. without x.
std::unique_ptr<Node> foldedLogic(bool isAnd, std::unique_ptr<Node> l, std::unique_ptr<Node> r) {
  for (auto* side : {&l, &r}) {
    const Value* c = constOf(side->get());
    if (!c || !c->isLogical()) continue;
    if (c->logicalValue() == isAnd) return std::move(side == &l ? r : l);
    return std::make_unique<Const>(Value::logical(!isAnd));
  }
  return std::make_unique<Logic>(isAnd, std::move(l), std::move(r));
}

class Parser {
 public:
  Parser(Environment& env, std::string_view text) : env_(env), lex_(text), text_(text) { advance(); }

  std::unique_ptr<Node> parseAll() {
    if (cur_.kind == Tok::End) fail("empty expression");
    auto e = list();
    if (cur_.kind != Tok::End) fail("unexpected text");
    return e;
  }
  bool callsOutsideFunctions = false;
  bool callsMissingFunctions = false;

 private:
  void tooDeep(int depth) const {
    if (depth > kMaxNesting) throw RuntimeError(GenCode::Complexity, 1449, "&", {Value::str(text_)});
  }
  struct Depth {
    explicit Depth(Parser& p) : p_(p) { p_.tooDeep(++p_.depth_); }
    ~Depth() { --p_.depth_; }
    Parser& p_;
  };

  void advance() {
    bool operand = true;
    switch (cur_.kind) {
      case Tok::Number: case Tok::String: case Tok::Ident: case Tok::Logical: case Tok::Nil:
      case Tok::RParen: case Tok::RBracket: case Tok::RBrace:
        operand = false;
        break;
      default:
        break;
    }
    if (first_) operand = true;
    first_ = false;
    cur_ = lex_.next(operand);
  }
  bool isOp(const char* op) const { return cur_.kind == Tok::Op && cur_.text == op; }
  [[noreturn]] void fail(const std::string& what) { lex_.fail(what, cur_.pos); }
  void expect(Tok k, const char* what) {
    if (cur_.kind != k) fail(std::string("expected ") + what);
    advance();
  }

  // expression {, expression}: the value of the last
  std::unique_ptr<Node> list() {
    auto first = assignment();
    if (cur_.kind != Tok::Comma) return first;
    auto l = std::make_unique<List>();
    l->items.push_back(std::move(first));
    while (cur_.kind == Tok::Comma) {
      advance();
      l->items.push_back(assignment());
    }
    return l;
  }

  std::unique_ptr<Node> assignment() {
    Depth d(*this);
    auto left = orExpr();
    if (cur_.kind == Tok::Op) {
      static const struct { const char* op; bool compound; Op code; } kAssign[] = {
          {":=", false, Op::Add}, {"+=", true, Op::Add}, {"-=", true, Op::Sub}, {"*=", true, Op::Mul},
          {"/=", true, Op::Div}, {"%=", true, Op::Mod}, {"^=", true, Op::Pow}, {"**=", true, Op::Pow}};
      for (const auto& a : kAssign) {
        if (cur_.text == a.op) {
          if (!left->assignable()) fail("cannot assign to this");
          advance();
          auto value = assignment();
          return std::make_unique<Assign>(std::move(left), a.compound, a.code, std::move(value));
        }
      }
    }
    return left;
  }

  std::unique_ptr<Node> orExpr() {
    auto l = andExpr();
    int links = 0;
    while (isOp(".OR.")) {
      ++links;
      tooDeep(++depth_);
      advance();
      l = foldedLogic(false, std::move(l), andExpr());
    }
    depth_ -= links;
    return l;
  }
  std::unique_ptr<Node> andExpr() {
    auto l = notExpr();
    int links = 0;
    while (isOp(".AND.")) {
      ++links;
      tooDeep(++depth_);
      advance();
      l = foldedLogic(true, std::move(l), notExpr());
    }
    depth_ -= links;
    return l;
  }
  std::unique_ptr<Node> notExpr() {
    if (isOp(".NOT.") || isOp("!")) {
      Depth d(*this);
      advance();
      return foldedNot(notExpr());
    }
    return relational();
  }

  // Left-deep chains (1+1+1+...) nest as deeply as parentheses do: count them against the limit too.
  template <class F>
  std::unique_ptr<Node> chain(F operand, const std::vector<std::pair<const char*, Op>>& ops) {
    auto l = operand();
    int links = 0;
    for (;;) {
      const std::pair<const char*, Op>* hit = nullptr;
      for (const auto& o : ops)
        if (isOp(o.first)) hit = &o;
      if (!hit) break;
      ++links;
      tooDeep(++depth_);
      advance();
      l = folded(env_, hit->second, std::move(l), operand());
    }
    depth_ -= links;
    return l;
  }
  std::unique_ptr<Node> relational() {
    static const std::vector<std::pair<const char*, Op>> ops = {
        {"==", Op::ExactEq}, {"=", Op::Eq}, {"!=", Op::Ne}, {"<>", Op::Ne}, {"#", Op::Ne}, {"<", Op::Lt},
        {"<=", Op::Le}, {">", Op::Gt}, {">=", Op::Ge}, {"$", Op::Contains}};
    return chain([this] { return additive(); }, ops);
  }
  std::unique_ptr<Node> additive() {
    static const std::vector<std::pair<const char*, Op>> ops = {{"+", Op::Add}, {"-", Op::Sub}};
    return chain([this] { return multiplicative(); }, ops);
  }
  std::unique_ptr<Node> multiplicative() {
    static const std::vector<std::pair<const char*, Op>> ops = {{"*", Op::Mul}, {"/", Op::Div}, {"%", Op::Mod}};
    return chain([this] { return power(); }, ops);
  }
  std::unique_ptr<Node> power() {
    static const std::vector<std::pair<const char*, Op>> ops = {{"**", Op::Pow}, {"^", Op::Pow}};
    return chain([this] { return unary(); }, ops);
  }

  std::unique_ptr<Node> unary() {
    Depth d(*this);
    if (isOp("-")) {
      advance();
      auto e = unary();
      // A negative literal folded: like any negated number it takes the default width.
      if (auto* c = dynamic_cast<Const*>(e.get()); c && c->value.isNum()) {
        c->value.setNumber(-c->value.number(), 0, c->value.decimals());
        return e;
      }
      return std::make_unique<Negate>(std::move(e));
    }
    if (isOp("+")) {
      advance();
      return std::make_unique<UnaryPlus>(unary());
    }
    if (isOp("!") || isOp(".NOT.")) {
      advance();
      return foldedNot(unary());
    }
    if (isOp("++") || isOp("--")) {
      bool inc = cur_.text == "++";
      advance();
      auto t = unary();
      if (!t->assignable()) fail("cannot increment this");
      return std::make_unique<IncDec>(std::move(t), inc, true);
    }
    return postfix();
  }

  std::unique_ptr<Node> postfix() {
    auto e = primary();
    int links = 0;
    for (;; ++links) {
      tooDeep(++depth_);
      if (cur_.kind == Tok::LBracket) {
        advance();
        for (;;) {
          e = std::make_unique<Index>(std::move(e), assignment());
          if (cur_.kind != Tok::Comma) break;
          advance();
        }
        expect(Tok::RBracket, "']'");
      } else if (isOp("++") || isOp("--")) {
        if (!e->assignable()) fail("cannot increment this");
        bool inc = cur_.text == "++";
        advance();
        e = std::make_unique<IncDec>(std::move(e), inc, false);
      } else if (cur_.kind == Tok::Arrow) {
        fail("misplaced '->'");
      } else {
        depth_ -= links + 1;
        return e;
      }
    }
  }

  std::unique_ptr<Node> afterAlias(AliasRef alias) {
    // alias-> already consumed
    if (cur_.kind == Tok::LParen) {
      advance();
      auto inner = list();
      expect(Tok::RParen, "')'");
      return std::make_unique<AliasExpr>(std::move(alias), std::move(inner));
    }
    if (cur_.kind != Tok::Ident) fail("expected a field name after '->'");
    std::string field = cur_.text;
    advance();
    return std::make_unique<AliasField>(std::move(alias), std::move(field));
  }

  std::unique_ptr<Node> primary() {
    Depth d(*this);
    switch (cur_.kind) {
      case Tok::Number: {
        Value v = Value::num(cur_.number, cur_.width, cur_.dec);
        advance();
        if (cur_.kind == Tok::Arrow) {
          advance();
          AliasRef a;
          a.name = std::to_string(static_cast<long long>(v.number()));
          a.dynamic = std::make_unique<Const>(v);
          return afterAlias(std::move(a));
        }
        return std::make_unique<Const>(std::move(v));
      }
      case Tok::String: {
        auto c = std::make_unique<Const>(Value::str(cur_.text));
        advance();
        return c;
      }
      case Tok::Logical: {
        auto c = std::make_unique<Const>(Value::logical(cur_.logical));
        advance();
        return c;
      }
      case Tok::Nil:
        advance();
        return std::make_unique<Const>(Value());
      case Tok::LParen: {
        advance();
        auto inner = list();
        expect(Tok::RParen, "')'");
        if (cur_.kind == Tok::Arrow) {
          advance();
          AliasRef a;
          a.dynamic = std::move(inner);
          return afterAlias(std::move(a));
        }
        return inner;
      }
      case Tok::LBrace: {
        advance();
        if (cur_.kind == Tok::Pipe) return blockLiteral();
        auto arr = std::make_unique<ArrayLiteral>();
        if (cur_.kind != Tok::RBrace) {
          for (;;) {
            if (cur_.kind == Tok::Comma || cur_.kind == Tok::RBrace) {
              arr->items.push_back(std::make_unique<Const>(Value()));
            } else {
              arr->items.push_back(assignment());
            }
            if (cur_.kind != Tok::Comma) break;
            advance();
          }
        }
        expect(Tok::RBrace, "'}'");
        return arr;
      }
      case Tok::Ident: {
        std::string name = cur_.text;
        advance();
        if (cur_.kind == Tok::LParen) return call(std::move(name));
        if (cur_.kind == Tok::Arrow) {
          advance();
          if (name == "M" || name == "MEMVAR") {
            if (cur_.kind != Tok::Ident) fail("expected a name after M->");
            std::string v = cur_.text;
            advance();
            return std::make_unique<Name>(std::move(v), NameMode::Memvar);
          }
          if (name == "FIELD" || name == "_FIELD") {
            if (cur_.kind != Tok::Ident) fail("expected a name after FIELD->");
            std::string v = cur_.text;
            advance();
            return std::make_unique<Name>(std::move(v), NameMode::Field);
          }
          AliasRef a;
          a.name = std::move(name);
          return afterAlias(std::move(a));
        }
        for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
          for (size_t i = 0; i < s->names.size(); ++i)
            if (s->names[i] == name) return std::make_unique<Param>(s->block, i);
        }
        return std::make_unique<Name>(std::move(name), NameMode::Auto);
      }
      case Tok::Macro: {
        // &(expression): the runtime's macro evaluator took no other form here.
        advance();
        if (cur_.kind != Tok::LParen) fail("expected '(' after '&'");
        advance();
        std::unique_ptr<Node> text = list();
        expect(Tok::RParen, "')'");
        return std::make_unique<Macro>(std::move(text));
      }
      case Tok::End: fail("unexpected end of expression");
      default: fail("unexpected '" + (cur_.text.empty() ? std::string("symbol") : cur_.text) + "'");
    }
  }

  // {| already consumed up to the first '|': parameters, then the body up to '}'.
  std::unique_ptr<Node> blockLiteral() {
    advance();  // |
    auto block = std::make_shared<CodeBlock>();
    Scope scope{block.get(), {}};
    if (cur_.kind != Tok::Pipe) {
      for (;;) {
        if (cur_.kind != Tok::Ident) fail("expected a parameter name");
        scope.names.push_back(cur_.text);
        advance();
        if (cur_.kind != Tok::Comma) break;
        advance();
      }
    }
    expect(Tok::Pipe, "'|'");
    block->paramCount = scope.names.size();
    block->frame.resize(block->paramCount);
    scopes_.push_back(std::move(scope));
    std::unique_ptr<Node> body;
    try {
      body = cur_.kind == Tok::RBrace ? std::make_unique<Const>(Value()) : list();
    } catch (...) {
      scopes_.pop_back();
      throw;
    }
    scopes_.pop_back();
    expect(Tok::RBrace, "'}'");
    block->body = std::move(body);
    return std::make_unique<BlockLiteral>(std::move(block));
  }

  std::unique_ptr<Node> call(std::string name) {
    advance();  // (
    std::vector<std::unique_ptr<Node>> args;
    if (cur_.kind != Tok::RParen) {
      for (;;) {
        if (cur_.kind == Tok::Comma || cur_.kind == Tok::RParen) {
          args.push_back(nullptr);
        } else {
          args.push_back(assignment());
        }
        if (cur_.kind != Tok::Comma) break;
        advance();
      }
    }
    expect(Tok::RParen, "')'");
    if (name == "IIF" || name == "IF") {
      // Three arguments, the condition given; a value left out is NIL.
      if (args.size() != 3 || !args[0]) fail("IIF() needs a condition and two values");
      // A literal condition was decided by the compiler; one that is not logical did not compile.
      if (const Value* c = constOf(args[0].get())) {
        if (!c->isLogical()) fail("IIF() needs a logical condition");
        auto& chosen = c->logicalValue() ? args[1] : args[2];
        return chosen ? std::move(chosen) : std::make_unique<Const>(Value());
      }
      auto n = std::make_unique<Iif>();
      n->cond = std::move(args[0]);
      n->a = args[1] ? std::move(args[1]) : std::make_unique<Const>(Value());
      n->b = args[2] ? std::move(args[2]) : std::make_unique<Const>(Value());
      return n;
    }
    auto c = std::make_unique<Call>();
    c->name = std::move(name);
    c->fn = env_.function(c->name);
    // A block's body is not run by TYPE(), so its calls do not count.
    if (scopes_.empty()) {
      if (!c->fn) callsMissingFunctions = true;
      if (!isCompilerBuiltin(c->name, args.size())) callsOutsideFunctions = true;
    }
    c->args = std::move(args);
    c->argv.resize(c->args.size());
    return c;
  }

  Environment& env_;
  Lexer lex_;
  std::string_view text_;
  Token cur_;
  bool first_ = true;
  int depth_ = 0;
  // The parameters of the code blocks being parsed, innermost last.
  struct Scope {
    CodeBlock* block;
    std::vector<std::string> names;
  };
  std::vector<Scope> scopes_;
};

}  // namespace

Parsed parse(Environment& env, std::string_view text) {
  Parser p(env, text);
  Parsed out;
  out.root = p.parseAll();
  out.callsOutsideFunctions = p.callsOutsideFunctions;
  out.callsMissingFunctions = p.callsMissingFunctions;
  return out;
}

}  // namespace quiln::expr::detail
