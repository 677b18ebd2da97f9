/*
 * Holds the variables and functions an expression can refer to by name, with names matched without
 * regard to ASCII case. A variable either owns its value, points at a Value held by the host, or
 * goes through a getter and setter; the typed bind methods build such pairs over plain host
 * variables. Redefining or removing a variable advances a generation counter, so that cached
 * bindings can be told apart from current ones. Function lookup tries the exact name first, then
 * an abbreviation.
 */
#include "runtime/expr/environment.h"

#include <chrono>
#include <ctime>

#include "runtime/expr/error.h"
#include "runtime/expr/expression.h"
#include "runtime/expr/parser.h"

namespace quiln::expr {

const Value Args::nil_;

std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

LocalTime systemLocalTime() {
  // Date and time of day both come from this one reading, so they cannot fall on different sides
  // of midnight.
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  LocalTime lt;
  lt.date = text::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  // Milliseconds since local midnight: 01:02:03.004 gives ((1*60+2)*60+3)*1000+4 = 3723004.
  lt.msecs = ((tm.tm_hour * 60L + tm.tm_min) * 60L + tm.tm_sec) * 1000L + static_cast<long>(ms);
  return lt;
}

Environment::Environment() {
  registerStandardFunctions(*this);
  // Sealing must follow registration, because it marks whatever is in the function table at that
  // moment as standard.
  sealStandardFunctions();
}

Environment::~Environment() = default;

Environment::EvalGuard::EvalGuard(Environment& env) : env_(env) {
  if (++env_.evalDepth_ > 16) {
    // A constructor that throws gets no destructor call, so the count is taken back here. Depth 16
    // is accepted; the 17th nested guard throws.
    --env_.evalDepth_;
    throw RuntimeError(GenCode::Complexity, 1449, "&");
  }
}

void Environment::define(std::string_view name, Value v) {
  auto key = upperAscii(name);
  auto& slot = vars_[key];
  if (slot) ++varGen_;  // a cached binding may point at the old definition
  slot = std::make_unique<Variable>();
  slot->name = std::string(name);
  slot->own = std::move(v);
}

// Only the pointer is kept, so the Value must outlive the binding.
void Environment::bindValue(std::string_view name, Value* v) {
  define(name, Value());
  vars_[upperAscii(name)]->ref = v;
}

void Environment::bind(std::string_view name, std::function<void(Value&)> get,
                       std::function<void(const Value&)> set) {
  define(name, Value());
  auto& var = *vars_[upperAscii(name)];
  var.get = std::move(get);
  var.set = std::move(set);
}

namespace {
[[noreturn]] void typeError(std::string_view name, const Value& v) {
  throwArgError(1069, ":= " + std::string(name), {v});
}
}  // namespace

void Environment::bindString(std::string_view name, std::string* s) {
  // The setter runs long after this call, when the view's characters may be gone, so it captures
  // its own copy for the error text.
  std::string n(name);
  bind(name, [s](Value& out) { out.setString(*s); },
       [s, n](const Value& v) {
         // Checking before the assignment leaves the host variable untouched when the type is
         // wrong.
         if (!v.isChar()) typeError(n, v);
         *s = v.string();
       });
}

void Environment::bindNumber(std::string_view name, double* d) {
  std::string n(name);
  bind(name, [d](Value& out) { out.setNumber(*d, 0, 0); },
       [d, n](const Value& v) {
         if (!v.isNum()) typeError(n, v);
         *d = v.number();
       });
}

void Environment::bindLogical(std::string_view name, bool* b) {
  std::string n(name);
  bind(name, [b](Value& out) { out.setLogical(*b); },
       [b, n](const Value& v) {
         if (!v.isLogical()) typeError(n, v);
         *b = v.logicalValue();
       });
}

void Environment::bindDate(std::string_view name, text::Date* d) {
  std::string n(name);
  bind(name, [d](Value& out) { out.setDate(*d); },
       [d, n](const Value& v) {
         if (!v.isDate()) typeError(n, v);
         *d = v.dateValue();
       });
}

void Environment::remove(std::string_view name) {
  // Removing an unknown name erases nothing and leaves the generation as it was.
  if (vars_.erase(upperAscii(name))) ++varGen_;
}

bool Environment::has(std::string_view name) const { return vars_.count(upperAscii(name)) != 0; }

// The pointer stays good until the name is redefined or removed, since both destroy the Variable.
Variable* Environment::find(std::string_view name) {
  auto it = vars_.find(upperAscii(name));
  return it == vars_.end() ? nullptr : it->second.get();
}

Value Environment::get(std::string_view name) {
  Variable* v = find(name);
  if (!v) throwNoVar(upperAscii(name));
  if (v->ref) return *v->ref;
  if (v->bound()) {
    Value out;
    v->get(out);
    return out;
  }
  return v->own;
}

void Environment::set(std::string_view name, const Value& value) {
  Variable* v = find(name);
  if (!v) {
    define(name, value);
    return;
  }
  // Assigning keeps the existing Variable and its binding, whereas define would replace both.
  v->assign(value);
}

void Environment::registerFunction(std::string_view name, Function f) {
  funcs_[upperAscii(name)] = std::move(f);
}

void Environment::sealStandardFunctions() {
  for (const auto& [name, f] : funcs_) standard_[name] = true;
}

bool Environment::isStandardFunction(std::string_view name) const {
  auto key = upperAscii(name);
  if (standard_.count(key)) return true;
  // An exact match that was not sealed wins over any abbreviation it might also spell.
  if (funcs_.count(key)) return false;
  // An abbreviation of a standard function is standard.
  const Function* f = function(key);
  if (!f) return false;
  // The lookup returns the address of the table entry, so comparing addresses recovers the full
  // name behind the abbreviation.
  for (const auto& [n, fn] : funcs_)
    if (&fn == f) return standard_.count(n) != 0;
  return false;
}

const Function* Environment::function(std::string_view name) const {
  auto key = upperAscii(name);
  auto it = funcs_.find(key);
  if (it != funcs_.end()) return &it->second;
  // Abbreviations need at least four characters; shorter names must match exactly.
  if (key.size() < 4) return nullptr;
  for (size_t i = 0; i < detail::kAbbreviableCount; ++i) {
    std::string_view full = detail::kAbbreviableNames[i];
    // The first table entry that extends the key and is registered wins, so table order settles
    // ambiguous prefixes.
    if (full.size() > key.size() && full.substr(0, key.size()) == key) {
      auto f = funcs_.find(std::string(full));
      if (f != funcs_.end()) return &f->second;
    }
  }
  return nullptr;
}

}  // namespace quiln::expr
