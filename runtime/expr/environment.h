#pragma once
// The world an expression sees: program-wide variables by name (without regard to case), functions
// by name, the work areas, the clock, and the SET values that change how operators behave.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/expr/value.h"
#include "runtime/expr/workarea.h"

namespace quiln::expr {

class Environment;
class Expression;

// Arguments of a call; an argument beyond those passed (or omitted in the call) is NIL.
class Args {
 public:
  Args(Value* v, int n) : v_(v), n_(n) {}
  int count() const { return n_; }
  const Value& operator[](int i) const { return i < n_ ? v_[i] : nil_; }
  Value& slot(int i) { return v_[i]; }
  std::vector<Value> toVector() const { return {v_, v_ + n_}; }

 private:
  Value* v_;
  int n_;
  static const Value nil_;
};

// A function callable from expressions: writes its result into result (NIL when left untouched).
using Function = std::function<void(Environment& env, Args args, Value& result)>;

struct LocalTime {
  text::Date date = 0;
  long msecs = 0;  // since midnight
};
using Clock = std::function<LocalTime()>;
LocalTime systemLocalTime();

// A program-wide variable: a value owned here, a value owned by the program, or a typed C++ member
// reached through callbacks.
struct Variable {
  std::string name;               // as first registered
  Value own;                      // created by assignment or by define()
  Value* ref = nullptr;           // bound value
  std::function<void(Value&)> get;         // bound getter
  std::function<void(const Value&)> set;   // bound setter; throws RuntimeError for a wrong type

  bool bound() const { return get != nullptr; }
  // Stores value wherever this variable keeps it.
  void assign(const Value& value) {
    if (ref) {
      *ref = value;
    } else if (bound()) {
      set(value);
    } else {
      own = value;
    }
  }
};

class Environment {
 public:
  Environment();  // with the standard function library
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // ---- Variables
  // Creates (or replaces) a variable holding a value of its own.
  void define(std::string_view name, Value v);
  // Binds a name to storage the program owns. The storage must outlive the binding.
  void bindValue(std::string_view name, Value* v);
  void bindString(std::string_view name, std::string* s);
  void bindNumber(std::string_view name, double* n);
  void bindLogical(std::string_view name, bool* b);
  void bindDate(std::string_view name, text::Date* d);
  void bind(std::string_view name, std::function<void(Value&)> get, std::function<void(const Value&)> set);
  void remove(std::string_view name);
  bool has(std::string_view name) const;
  Variable* find(std::string_view name);
  // The value of a variable (throws "Variable does not exist").
  Value get(std::string_view name);
  // Assigns a variable, creating a program-wide one when the name is unknown.
  void set(std::string_view name, const Value& v);
  // Increments whenever a variable is removed, so cached look-ups know to look again.
  uint64_t variableGeneration() const { return varGen_; }

  // ---- Functions
  void registerFunction(std::string_view name, Function f);
  // By exact name, or by the first four or more letters of a standard function that allows it
  // (SUBS for SUBSTR, TRAN for TRANSFORM); nullptr when unknown.
  const Function* function(std::string_view name) const;
  bool isStandardFunction(std::string_view name) const;
  // Marks the functions registered so far as the standard library (the constructor does this).
  void sealStandardFunctions();

  // ---- Work areas (none: every field reference fails, work-area functions raise "Workarea not in use")
  void setWorkspace(Workspace* ws) { ws_ = ws; }
  Workspace* workspace() const { return ws_; }

  // ---- Clock
  void setClock(Clock c) { clock_ = std::move(c); }
  LocalTime now() const { return clock_ ? clock_() : systemLocalTime(); }

  // ---- SET values
  bool exact = false;   // SET EXACT
  int decimals = 2;     // SET DECIMALS
  int epoch = text::kEpochYear;  // SET EPOCH
  // The program's error handler turns a division by zero into 0; TYPE() evaluates under its own
  // handler, which lets the error stand ("UE").
  bool zeroDivisionFails = false;

  // ---- Compiling and evaluating
  std::unique_ptr<Expression> compile(std::string_view text);
  // Compiles and evaluates once (TYPE(), the eval tool, conditions read once).
  Value evaluate(std::string_view text);

  // Nested evaluations (TYPE() of a text that calls TYPE() ...) are limited, ending in
  // "Operation too complex" rather than a stack overflow.
  class EvalGuard {
   public:
    explicit EvalGuard(Environment& env);
    ~EvalGuard() { --env_.evalDepth_; }
    EvalGuard(const EvalGuard&) = delete;
    EvalGuard& operator=(const EvalGuard&) = delete;

   private:
    Environment& env_;
  };

 private:
  std::unordered_map<std::string, std::unique_ptr<Variable>> vars_;
  std::unordered_map<std::string, Function> funcs_;
  size_t standardCount_ = 0;
  std::unordered_map<std::string, bool> standard_;
  int evalDepth_ = 0;
  uint64_t varGen_ = 1;
  Workspace* ws_ = nullptr;
  Clock clock_;
};

std::string upperAscii(std::string_view s);

// Registers the standard library (called by the constructor).
void registerStandardFunctions(Environment& env);

// For runs that must change no file whatever their expressions ask: DBCREATE, ORDCREATE and
// DBCREATEINDEX (the functions that create files) raise "Write not allowed, " + why under their own
// names, and DBUSEAREA opens every table read-only, so that no write reaches a table it opens.
void refuseFileWrites(Environment& env, const std::string& why);

}  // namespace quiln::expr
