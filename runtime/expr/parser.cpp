#include "runtime/expr/parser.h"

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

class Parser {
 public:
  Parser(Environment& env, std::string_view text) : env_(env), lex_(text), text_(text) { advance(); }

  std::unique_ptr<Node> parseAll() {
    if (cur_.kind == Tok::End) fail("empty expression");
    auto e = list();
    if (cur_.kind != Tok::End) fail("unexpected text");
    return e;
  }
  bool callsProgramFunctions = false;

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
      l = std::make_unique<Logic>(false, std::move(l), andExpr());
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
      l = std::make_unique<Logic>(true, std::move(l), notExpr());
    }
    depth_ -= links;
    return l;
  }
  std::unique_ptr<Node> notExpr() {
    if (isOp(".NOT.") || isOp("!")) {
      Depth d(*this);
      advance();
      return std::make_unique<Not>(notExpr());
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
      l = std::make_unique<Binary>(hit->second, std::move(l), operand());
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
      return std::make_unique<Not>(unary());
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
            if (cur_.kind == Tok::RBrace) arr->items.push_back(std::make_unique<Const>(Value()));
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
        if (cur_.kind == Tok::RParen) args.push_back(nullptr);
      }
    }
    expect(Tok::RParen, "')'");
    if (name == "IIF" || name == "IF") {
      if (args.size() < 2 || args.size() > 3 || !args[0] || !args[1]) fail("IIF() needs a condition and two values");
      auto n = std::make_unique<Iif>();
      n->cond = std::move(args[0]);
      n->a = std::move(args[1]);
      if (args.size() == 3 && args[2]) n->b = std::move(args[2]);
      return n;
    }
    auto c = std::make_unique<Call>();
    c->name = std::move(name);
    c->fn = env_.function(c->name);
    if (!env_.isStandardFunction(c->name)) callsProgramFunctions = true;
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
  out.callsProgramFunctions = p.callsProgramFunctions;
  return out;
}

}  // namespace quiln::expr::detail
