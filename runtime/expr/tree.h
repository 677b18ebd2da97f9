#pragma once
// The evaluation tree: one node per operation, each keeping its own result slot so that evaluating the
// same tree again does not allocate once the slots have grown. Names cache where they were found.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runtime/expr/environment.h"
#include "runtime/expr/expression.h"
#include "runtime/expr/error.h"
#include "runtime/expr/ops.h"

namespace quiln::expr::detail {

struct Node {
  virtual ~Node() = default;
  virtual const Value& eval(Environment& env) = 0;
  virtual bool assignable() const { return false; }
  virtual void assign(Environment&, const Value&) {}
};


struct Const : Node {
  explicit Const(Value v) : value(std::move(v)) {}
  const Value& eval(Environment&) override { return value; }
  Value value;
};

// Where a name may be found: a field of the current area or else a variable; only a variable (M->);
// only a field (FIELD->).
enum class NameMode { Auto, Memvar, Field };

struct Name : Node {
  Name(std::string n, NameMode m) : name(std::move(n)), mode(m) {}

  // The field position in the current area, or 0.
  int fieldIn(Environment& env, WorkArea*& area) {
    Workspace* ws = env.workspace();
    if (!ws) return 0;
    area = ws->current();
    if (!area) return 0;
    if (area != cachedArea || ws->generation() != cachedGen) {
      cachedArea = area;
      cachedGen = ws->generation();
      cachedPos = area->fieldPos(name);
    }
    return cachedPos;
  }
  Variable* variable(Environment& env) {
    if (var && varGen == env.variableGeneration()) return var;
    var = env.find(name);
    varGen = env.variableGeneration();
    return var;
  }

  const Value& eval(Environment& env) override {
    if (mode != NameMode::Memvar) {
      WorkArea* area = nullptr;
      if (int pos = fieldIn(env, area)) {
        area->getField(pos, slot);
        return slot;
      }
      if (mode == NameMode::Field) throwNoVar(name);
    }
    Variable* v = variable(env);
    if (!v) throwNoVar(name);
    if (v->ref) return *v->ref;
    if (v->bound()) {
      v->get(slot);
      return slot;
    }
    return v->own;
  }
  bool assignable() const override { return true; }
  void assign(Environment& env, const Value& value) override {
    if (mode != NameMode::Memvar) {
      WorkArea* area = nullptr;
      if (int pos = fieldIn(env, area)) {
        area->putField(pos, value);
        return;
      }
      if (mode == NameMode::Field) throwNoVar(name);
    }
    Variable* v = variable(env);
    if (!v) {
      env.set(name, value);
      return;
    }
    v->assign(value);
  }

  std::string name;
  NameMode mode;
  Value slot;
  WorkArea* cachedArea = nullptr;
  uint64_t cachedGen = 0;
  int cachedPos = 0;
  Variable* var = nullptr;
  uint64_t varGen = 0;
};

// The area an alias names: a fixed name, or an expression giving a name or an area number.
struct AliasRef {
  std::string name;
  std::unique_ptr<Node> dynamic;
  int cachedNumber = 0;
  uint64_t cachedGen = 0;

  int number(Environment& env) {
    Workspace* ws = env.workspace();
    if (!ws) throwNoAlias(dynamic ? std::string("(expression)") : name);
    if (!dynamic) {
      if (cachedNumber && cachedGen == ws->generation()) return cachedNumber;
      int n = ws->areaNumber(name);
      if (!n) throwNoAlias(name);
      cachedNumber = n;
      cachedGen = ws->generation();
      return n;
    }
    const Value& v = dynamic->eval(env);
    if (v.isNum()) {
      double d = v.number();
      int n = d >= 1 && d < 65536 ? static_cast<int>(d) : 0;
      if (n < 1 || !ws->area(n)) throwNoAlias(std::to_string(n));
      return n;
    }
    if (v.isChar()) {
      std::string s = v.string();
      while (!s.empty() && s.back() == ' ') s.pop_back();
      int n = ws->areaNumber(s);
      if (!n) throwNoAlias(s);
      return n;
    }
    throwArgError(1065, "&", {v});
  }
};

struct AliasField : Node {
  AliasField(AliasRef a, std::string f) : alias(std::move(a)), field(std::move(f)) {}
  int position(Environment& env, WorkArea*& area) {
    int n = alias.number(env);
    area = env.workspace()->area(n);
    if (!area) throwNoAlias(alias.name);
    if (area != cachedArea || env.workspace()->generation() != cachedGen) {
      cachedArea = area;
      cachedGen = env.workspace()->generation();
      cachedPos = area->fieldPos(field);
    }
    if (!cachedPos) throwNoVar(field);
    return cachedPos;
  }
  const Value& eval(Environment& env) override {
    WorkArea* area = nullptr;
    int pos = position(env, area);
    area->getField(pos, slot);
    return slot;
  }
  bool assignable() const override { return true; }
  void assign(Environment& env, const Value& v) override {
    WorkArea* area = nullptr;
    int pos = position(env, area);
    area->putField(pos, v);
  }
  AliasRef alias;
  std::string field;
  Value slot;
  WorkArea* cachedArea = nullptr;
  uint64_t cachedGen = 0;
  int cachedPos = 0;
};

// alias->(expression): evaluated with the alias's area selected, the previous one restored after.
struct AliasExpr : Node {
  AliasExpr(AliasRef a, std::unique_ptr<Node> e) : alias(std::move(a)), expr(std::move(e)) {}
  const Value& eval(Environment& env) override {
    int n = alias.number(env);
    Workspace* ws = env.workspace();
    int previous = ws->currentNumber();
    ws->select(n);
    try {
      slot = expr->eval(env);
    } catch (...) {
      ws->select(previous);
      throw;
    }
    ws->select(previous);
    return slot;
  }
  AliasRef alias;
  std::unique_ptr<Node> expr;
  Value slot;
};

struct Index : Node {
  Index(std::unique_ptr<Node> a, std::unique_ptr<Node> i) : array(std::move(a)), index(std::move(i)) {}
  Value& element(Environment& env, bool forAssign) {
    arr = array->eval(env);
    const Value& i = index->eval(env);
    if (!arr.isArray() || !i.isNum()) {
      if (forAssign) throwArgError(1069, "array assign", {arr, i});
      throwArgError(1068, "array access", {arr, i});
    }
    double k = std::trunc(i.number());
    if (!(k >= 1 && k <= static_cast<double>(arr.items().size()))) {  // NaN too
      if (forAssign) throw RuntimeError(GenCode::Bound, 1133, "array assign", {arr, i});
      throw RuntimeError(GenCode::Bound, 1132, "array access", {arr, i});
    }
    return arr.items()[static_cast<size_t>(k) - 1];
  }
  const Value& eval(Environment& env) override {
    slot = element(env, false);
    return slot;
  }
  bool assignable() const override { return true; }
  void assign(Environment& env, const Value& v) override {
    Value copy = v;  // v may live in the array that is written
    element(env, true) = std::move(copy);
  }
  std::unique_ptr<Node> array, index;
  Value arr, slot;
};

enum class Op { Add, Sub, Mul, Div, Mod, Pow, Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Contains };

struct Binary : Node {
  Binary(Op o, std::unique_ptr<Node> a, std::unique_ptr<Node> b) : op(o), l(std::move(a)), r(std::move(b)) {}
  const Value& eval(Environment& env) override {
    slot = l->eval(env);
    const Value& rv = r->eval(env);
    apply(env, op, slot, rv);
    return slot;
  }
  static void apply(Environment& env, Op op, Value& slot, const Value& rv) {
    switch (op) {
      case Op::Add: opAdd(slot, rv); break;
      case Op::Sub: opSub(slot, rv); break;
      case Op::Mul: opMul(slot, rv); break;
      case Op::Div: opDiv(slot, rv, env.decimals, env.zeroDivisionFails); break;
      case Op::Mod: opMod(slot, rv, env.decimals); break;
      case Op::Pow: opPow(slot, rv, env.decimals); break;
      case Op::Eq: slot.setLogical(opCompare(slot, rv, CmpOp::Eq, env.exact)); break;
      case Op::ExactEq: slot.setLogical(opCompare(slot, rv, CmpOp::ExactEq, env.exact)); break;
      case Op::Ne: slot.setLogical(opCompare(slot, rv, CmpOp::Ne, env.exact)); break;
      case Op::Lt: slot.setLogical(opCompare(slot, rv, CmpOp::Lt, env.exact)); break;
      case Op::Le: slot.setLogical(opCompare(slot, rv, CmpOp::Le, env.exact)); break;
      case Op::Gt: slot.setLogical(opCompare(slot, rv, CmpOp::Gt, env.exact)); break;
      case Op::Ge: slot.setLogical(opCompare(slot, rv, CmpOp::Ge, env.exact)); break;
      case Op::Contains: slot.setLogical(opContains(slot, rv)); break;
    }
  }
  Op op;
  std::unique_ptr<Node> l, r;
  Value slot;
};

struct Negate : Node {
  explicit Negate(std::unique_ptr<Node> e) : expr(std::move(e)) {}
  const Value& eval(Environment& env) override {
    slot = expr->eval(env);
    opNegate(slot);
    return slot;
  }
  std::unique_ptr<Node> expr;
  Value slot;
};

struct UnaryPlus : Node {
  explicit UnaryPlus(std::unique_ptr<Node> e) : expr(std::move(e)) {}
  const Value& eval(Environment& env) override {
    const Value& v = expr->eval(env);
    if (!v.isNum()) throwArgError(1080, "+", {v});
    return v;
  }
  std::unique_ptr<Node> expr;
};

struct Not : Node {
  explicit Not(std::unique_ptr<Node> e) : expr(std::move(e)) {}
  const Value& eval(Environment& env) override {
    const Value& v = expr->eval(env);
    if (!v.isLogical()) throwArgError(1077, ".NOT.", {v});
    slot.setLogical(!v.logicalValue());
    return slot;
  }
  std::unique_ptr<Node> expr;
  Value slot;
};

// Short-circuit: when the left operand does not decide, the right one is the result as it is, of
// whatever type (.T. .AND. 5 is 5), as the runtime did.
struct Logic : Node {
  Logic(bool isAnd, std::unique_ptr<Node> a, std::unique_ptr<Node> b)
      : andOp(isAnd), l(std::move(a)), r(std::move(b)) {}
  const Value& eval(Environment& env) override {
    const Value& lv = l->eval(env);
    if (!lv.isLogical()) throwArgError(1066, "conditional", {lv});
    if (lv.logicalValue() == andOp) return r->eval(env);
    slot.setLogical(!andOp);
    return slot;
  }
  bool andOp;
  std::unique_ptr<Node> l, r;
  Value slot;
};

// := and the compound assignments (op set) of a variable, field or element.
struct Assign : Node {
  Assign(std::unique_ptr<Node> t, bool compound, Op o, std::unique_ptr<Node> v)
      : target(std::move(t)), isCompound(compound), op(o), value(std::move(v)) {}
  const Value& eval(Environment& env) override {
    if (isCompound) {
      slot = target->eval(env);
      const Value& rv = value->eval(env);
      Binary::apply(env, op, slot, rv);
    } else {
      slot = value->eval(env);
    }
    target->assign(env, slot);
    return slot;
  }
  std::unique_ptr<Node> target;
  bool isCompound;
  Op op;
  std::unique_ptr<Node> value;
  Value slot;
};

struct IncDec : Node {
  IncDec(std::unique_ptr<Node> t, bool inc, bool pre) : target(std::move(t)), increment(inc), prefix(pre) {}
  const Value& eval(Environment& env) override {
    old = target->eval(env);
    if (old.isNum()) {
      slot.setNumber(old.number() + (increment ? 1 : -1), old.width(), old.decimals());
    } else if (old.isDate()) {
      Value one = Value::num(1);
      slot = old;
      if (increment) {
        opAdd(slot, one);
      } else {
        opSub(slot, one);
      }
    } else {
      throwArgError(increment ? 1086 : 1087, increment ? "++" : "--", {old});
    }
    target->assign(env, slot);
    return prefix ? slot : old;
  }
  std::unique_ptr<Node> target;
  bool increment, prefix;
  Value old, slot;
};

struct List : Node {
  std::vector<std::unique_ptr<Node>> items;
  const Value& eval(Environment& env) override {
    for (size_t i = 0; i + 1 < items.size(); ++i) items[i]->eval(env);
    return items.back()->eval(env);
  }
};

struct ArrayLiteral : Node {
  std::vector<std::unique_ptr<Node>> items;
  const Value& eval(Environment& env) override {
    // A new array on every evaluation: arrays are shared by reference.
    auto a = std::make_shared<Array>(items.size());
    for (size_t i = 0; i < items.size(); ++i) (*a)[i] = items[i]->eval(env);
    slot.setArray(std::move(a));
    return slot;
  }
  Value slot;
};

struct Iif : Node {
  std::unique_ptr<Node> cond, a, b;
  const Value& eval(Environment& env) override {
    const Value& c = cond->eval(env);
    if (!c.isLogical()) throwArgError(1066, "conditional", {c});
    if (c.logicalValue()) return a->eval(env);
    if (b) return b->eval(env);
    slot.setNil();
    return slot;
  }
  Value slot;
};

struct Call : Node {
  std::string name;
  std::vector<std::unique_ptr<Node>> args;  // nullptr: an omitted argument
  std::vector<Value> argv;
  const Function* fn = nullptr;
  Value result;

  const Value& eval(Environment& env) override {
    if (!fn) {
      fn = env.function(name);
      if (!fn) throwNoFunc(name);
    }
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i]) {
        argv[i] = args[i]->eval(env);
      } else {
        argv[i].setNil();
      }
    }
    result.setNil();
    (*fn)(env, Args(argv.data(), static_cast<int>(argv.size())), result);
    return result;
  }
};

// {|a, b| body}: a parameter is a slot of the block's frame while EVAL runs it.
struct Param : Node {
  Param(CodeBlock* b, size_t i) : block(b), index(i) {}
  const Value& eval(Environment&) override;
  bool assignable() const override { return true; }
  void assign(Environment&, const Value& v) override;
  CodeBlock* block;
  size_t index;
};

struct BlockLiteral : Node {
  explicit BlockLiteral(BlockRef b) : block(std::move(b)) {}
  const Value& eval(Environment&) override {
    slot.setBlock(block);
    return slot;
  }
  BlockRef block;
  Value slot;
};

// &name, &(text): the text compiled (once per distinct text) and evaluated.
struct Macro : Node {
  explicit Macro(std::unique_ptr<Node> t) : text(std::move(t)) {}
  const Value& eval(Environment& env) override;
  std::unique_ptr<Node> text;
  std::string compiledText;
  std::unique_ptr<Expression> compiled;
  Value slot;
};

}  // namespace quiln::expr::detail

namespace quiln::expr {

struct CodeBlock {
  size_t paramCount = 0;
  std::vector<Value> frame;
  std::unique_ptr<detail::Node> body;
};

// Runs a block with the arguments (missing ones NIL) into result; the frame is restored afterwards,
// so a block may call itself.
void evalBlock(Environment& env, CodeBlock& block, const Value* args, int count, Value& result);

}  // namespace quiln::expr
