#include "runtime/xbase/session.h"

#include <filesystem>

#include "runtime/expr/error.h"
#include "runtime/expr/expression.h"
#include "runtime/os/path.h"
#include "runtime/text/number.h"
#include "runtime/xbase/table_error.h"

namespace quiln::xbase {

using expr::GenCode;
using expr::RuntimeError;

namespace {

[[noreturn]] void fail(const Status& s, const std::string& operation) { raiseTableError(s, operation); }

double parseNumber(std::string_view raw) { return text::VAL(raw); }

}  // namespace

std::string tablePath(std::string_view file, std::string_view extension) {
  std::string name(file);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  std::string native = os::nativePath(name);
  if (std::filesystem::path(native).extension().empty()) native += extension;
  return os::resolveNoCase(native);
}

expr::Value toExpr(const dbf::Value& v) {
  switch (v.type) {
    case dbf::FieldType::Numeric:
    case dbf::FieldType::Float:
      return expr::Value::num(v.number, static_cast<int>(v.width), static_cast<int>(v.decimals));
    case dbf::FieldType::Date: return expr::Value::date(v.date);
    case dbf::FieldType::Logical: return expr::Value::logical(v.logical);
    default: return expr::Value::str(v.text);
  }
}

dbf::Value toTable(const expr::Value& v) {
  switch (v.type()) {
    case expr::Type::Char: return dbf::Value::character(v.string());
    case expr::Type::Num:
      return dbf::Value::numeric(v.number(), static_cast<uint32_t>(v.width()), static_cast<uint32_t>(v.decimals()));
    case expr::Type::Date: return dbf::Value::ofDate(v.dateValue());
    case expr::Type::Logical: return dbf::Value::boolean(v.logicalValue());
    default: throw RuntimeError(GenCode::DataType, 1020, "field assignment", {v}, "DBFNTX", "Data type error");
  }
}

// ---- one work area --------------------------------------------------------------------------

class RddArea final : public expr::WorkArea {
 public:
  explicit RddArea(rdd::WorkArea& a) : a_(a) {}

  std::string alias() const override { return a_.alias(); }
  int fieldCount() const override { return static_cast<int>(a_.fields().size()); }
  int fieldPos(std::string_view name) const override { return a_.fieldIndex(name) + 1; }
  expr::FieldInfo fieldInfo(int pos) const override {
    const dbf::Field& f = field(pos);
    return {f.name, static_cast<char>(f.type), static_cast<int>(f.width), static_cast<int>(f.decimals)};
  }

  void getField(int pos, expr::Value& out) override {
    const dbf::Field& f = field(pos);
    std::string_view raw = a_.raw(pos - 1);
    switch (f.type) {
      case dbf::FieldType::Character: out.setString(raw); break;
      case dbf::FieldType::Numeric:
      case dbf::FieldType::Float:
        out.setNumber(parseNumber(raw), static_cast<int>(f.width), static_cast<int>(f.decimals));
        break;
      case dbf::FieldType::Date: out.setDate(text::stod(raw)); break;
      case dbf::FieldType::Logical: {
        char c = raw.empty() ? ' ' : raw[0];
        out.setLogical(c == 'T' || c == 't' || c == 'Y' || c == 'y');
        break;
      }
      default: out.setString(raw); break;
    }
  }

  void putField(int pos, const expr::Value& v) override {
    const dbf::Field& f = field(pos);
    bool fits = false;
    switch (f.type) {
      case dbf::FieldType::Character:
      case dbf::FieldType::Memo: fits = v.isChar(); break;
      case dbf::FieldType::Numeric:
      case dbf::FieldType::Float: fits = v.isNum(); break;
      case dbf::FieldType::Date: fits = v.isDate(); break;
      case dbf::FieldType::Logical: fits = v.isLogical(); break;
    }
    if (!fits) throw RuntimeError(GenCode::DataType, 1020, f.name, {v}, "DBFNTX", "Data type error");
    Status s = a_.put(pos - 1, toTable(v));
    if (!s.ok()) {
      if (s.code() == ErrorCode::Locked)
        throw RuntimeError(GenCode::Unlocked, 1022, f.name, {}, "DBFNTX", "Lock required");
      if (s.code() == ErrorCode::Width)
        throw RuntimeError(GenCode::DataWidth, 1021, f.name, {v}, "DBFNTX", "Data width error");
      fail(s, f.name);
    }
  }

  long recNo() const override { return static_cast<long>(a_.recno()); }
  long lastRec() const override {
    auto n = a_.recordCount();
    return n.ok() ? static_cast<long>(*n) : 0;
  }
  bool eof() const override { return a_.eof(); }
  bool bof() const override { return a_.bof(); }
  bool found() const override { return a_.found(); }
  bool deleted() const override { return a_.deleted(); }

  bool seek(const expr::Value& key, bool softSeek, bool findLast) override {
    auto r = a_.seek(toTable(key), softSeek, findLast);
    if (!r.ok()) fail(r.status(), "DBSEEK");
    return *r;
  }
  void skip(long count) override { checkTable(a_.skip(count), "DBSKIP"); }
  void goTop() override { checkTable(a_.goTop(), "DBGOTOP"); }
  void goBottom() override { checkTable(a_.goBottom(), "DBGOBOTTOM"); }
  void goTo(long recNo) override { checkTable(a_.goTo(static_cast<uint32_t>(recNo < 0 ? 0 : recNo)), "DBGOTO"); }

  bool append(bool releaseLocks) override {
    (void)releaseLocks;  // an ordinary append releases the area's other locks
    Status s = a_.append();
    if (s.code() == ErrorCode::Locked) return false;
    checkTable(s, "DBAPPEND");
    return true;
  }
  void deleteRecord() override { checkTable(a_.setDeleted(true), "DBDELETE"); }
  void recall() override { checkTable(a_.setDeleted(false), "DBRECALL"); }
  bool rlock(long recNo) override {
    if (recNo <= 0 || static_cast<uint32_t>(recNo) == a_.recno()) return a_.lockRecord().ok();
    return a_.lockRecord(static_cast<uint32_t>(recNo)).ok();
  }
  bool flock() override { return a_.lockFile().ok(); }
  void unlock(long recNo) override {
    if (recNo <= 0) {
      checkTable(a_.unlockAll(), "DBUNLOCK");
    } else {
      checkTable(a_.unlockRecord(static_cast<uint32_t>(recNo)), "DBUNLOCK");
    }
  }
  void commit() override { checkTable(a_.commit(), "DBCOMMIT"); }

  bool setIndex(std::string_view file) override {
    checkTable(a_.openIndex(tablePath(file, ".ntx")), "DBSETINDEX");
    return true;
  }
  bool createIndex(std::string_view file, std::string_view key, bool unique) override {
    checkTable(a_.createIndex(tablePath(file, ".ntx"), std::string(key), unique), "DBCREATEINDEX");
    return true;
  }
  std::string indexKey(int order) const override {
    int o = order == 0 ? a_.order() : order;
    if (o <= 0) return {};
    ntx::Index* ix = const_cast<rdd::WorkArea&>(a_).index(static_cast<size_t>(o - 1));
    return ix ? ix->info().expression : std::string();
  }
  long keyCount() const override {
    auto& area = const_cast<rdd::WorkArea&>(a_);
    if (area.order() > 0) {
      if (ntx::Index* ix = area.index(static_cast<size_t>(area.order() - 1))) {
        auto n = ix->keyCount();
        if (n.ok()) return static_cast<long>(*n);
      }
    }
    return lastRec();
  }

 private:
  const dbf::Field& field(int pos) const {
    const auto& fields = a_.fields();
    if (pos < 1 || pos > static_cast<int>(fields.size()))
      throw RuntimeError(GenCode::Arg, 1009, "FIELDGET", {expr::Value::integer(pos)});
    return fields[static_cast<size_t>(pos - 1)];
  }

  rdd::WorkArea& a_;
};

// ---- the workspace ------------------------------------------------------------------------------

RddWorkspace::RddWorkspace(rdd::Workspace& ws) : ws_(ws) {}
RddWorkspace::~RddWorkspace() = default;

expr::WorkArea* RddWorkspace::area(int number) {
  if (number <= 0) return nullptr;
  rdd::WorkArea& a = ws_.area(number);
  if (!a.used()) return nullptr;
  if (number == lastNumber_) return lastArea_;
  auto& slot = areas_[number];
  if (!slot) slot = std::make_unique<RddArea>(a);
  lastNumber_ = number;
  lastArea_ = slot.get();
  return slot.get();
}

int RddWorkspace::areaNumber(std::string_view alias) const {
  rdd::WorkArea* a = ws_.find(alias);
  return a ? a->number() : 0;
}

void RddWorkspace::select(int number) { checkTable(ws_.select(number), "DBSELECTAREA"); }

bool RddWorkspace::use(bool newArea, std::string_view, std::string_view file, std::string_view alias, bool shared,
                       bool readOnly) {
  if (newArea) select(0);
  std::string path = tablePath(file, ".dbf");
  rdd::OpenOptions options;
  options.exclusive = !shared;
  options.readOnly = readOnly;
  Status s = ws_.current().use(path, std::string(alias), options);
  netErr_ = s.code() == ErrorCode::Sharing;
  if (netErr_) return false;
  checkTable(s, "DBUSEAREA");
  return true;
}

void RddWorkspace::closeArea() { checkTable(ws_.current().close(), "DBCLOSEAREA"); }

bool RddWorkspace::create(std::string_view file, const std::vector<expr::FieldInfo>& fields) {
  std::vector<dbf::FieldSpec> specs;
  specs.reserve(fields.size());
  for (const auto& f : fields) specs.push_back({f.name, f.type, f.length, f.decimals});
  checkTable(dbf::Table::create(tablePath(file, ".dbf"), specs), "DBCREATE");
  return true;
}

void RddWorkspace::commitAll() {
  for (int n = 1;; ++n) {
    rdd::WorkArea* a = ws_.existing(n);
    if (!a) {
      if (n > ws_.highestArea()) break;
      continue;
    }
    if (a->used()) checkTable(a->commit(), "DBCOMMITALL");
  }
}

// ---- index keys --------------------------------------------------------------------------------

namespace {
class EngineKey final : public rdd::KeyExpression {
 public:
  EngineKey(expr::Environment& env, std::unique_ptr<expr::Expression> e) : env_(env), e_(std::move(e)) {}
  const std::string& text() const override { return e_->text(); }
  Result<rdd::KeyValue> evaluate(rdd::WorkArea& area) override {
    rdd::KeyValue value;
    if (Status s = evaluateInto(area, value); !s) return s;
    return value;
  }

  // The key's value; a character value's text goes into value's own storage.
  Status evaluateInto(rdd::WorkArea& area, rdd::KeyValue& value) override {
    expr::Workspace* ws = env_.workspace();
    int previous = ws->currentNumber();
    bool switched = previous != area.number();
    try {
      if (switched) ws->select(area.number());
      const expr::Value& v = e_->eval();
      if (switched) ws->select(previous);
      if (v.isNil() || v.isArray())
        return Status(ErrorCode::Invalid, "index key \"" + e_->text() + "\" gives no value that can be indexed");
      if (v.type() == expr::Type::Char) {
        std::string text = std::move(value.text);
        text.assign(v.string());
        value = dbf::Value::character(std::move(text));
      } else {
        value = toTable(v);
      }
      return {};
    } catch (const RuntimeError& err) {
      if (switched) ws->select(previous);
      return Status(ErrorCode::Invalid, "index key \"" + e_->text() + "\": " + err.shortText());
    }
  }

 private:
  expr::Environment& env_;
  std::unique_ptr<expr::Expression> e_;
};
}  // namespace

rdd::KeyCompiler engineKeyCompiler(expr::Environment& env) {
  return [&env](rdd::WorkArea& area, const std::string& text) -> Result<std::unique_ptr<rdd::KeyExpression>> {
    // Fields of the area and DTOS() of its dates joined by + read the record's bytes straight into
    // the key; the engine would give the same text through a value per term.
    if (auto direct = rdd::compileFieldKey(area, text)) return direct;
    try {
      return std::unique_ptr<rdd::KeyExpression>(new EngineKey(env, env.compile(text)));
    } catch (const RuntimeError& err) {
      return Status(ErrorCode::Invalid, "index key \"" + text + "\": " + err.shortText());
    }
  };
}

Session::Session(os::FileSystem* fileSystem) : tables_(fileSystem), adapter_(tables_) {
  env_.setWorkspace(&adapter_);
  tables_.setKeyCompiler(engineKeyCompiler(env_));
}

Session::~Session() { (void)tables_.closeAll(); }

}  // namespace quiln::xbase
