#pragma once
// Binds the expression engine to the table runtime: expressions reach the work areas of a
// Workspace, and index keys are compiled by the engine. One Session per workstation session.
#include <map>
#include <memory>
#include <string>

#include "runtime/expr/environment.h"
#include "runtime/expr/workarea.h"
#include "runtime/rdd/workarea.h"

namespace quiln::xbase {

class RddArea;

// The expression engine's view of a rdd::Workspace.
class RddWorkspace final : public expr::Workspace {
 public:
  explicit RddWorkspace(rdd::Workspace& ws);
  ~RddWorkspace() override;

  int currentNumber() const override { return ws_.currentNumber(); }
  expr::WorkArea* area(int number) override;
  int areaNumber(std::string_view alias) const override;
  void select(int number) override;
  uint64_t generation() const override { return ws_.generation(); }
  bool use(bool newArea, std::string_view driver, std::string_view file, std::string_view alias, bool shared,
           bool readOnly) override;
  void closeArea() override;
  bool create(std::string_view file, const std::vector<expr::FieldInfo>& fields) override;
  void commitAll() override;
  bool netErr() const override { return netErr_; }
  void setNetErr(bool value) override { netErr_ = value; }

  rdd::Workspace& tables() { return ws_; }

 private:
  rdd::Workspace& ws_;
  std::map<int, std::unique_ptr<RddArea>> areas_;  // never erased
  int lastNumber_ = 0;  // the last area() given out (0: none yet)
  RddArea* lastArea_ = nullptr;
  bool netErr_ = false;
};

// Index keys compiled by env (whose workspace must be an RddWorkspace over the same rdd::Workspace).
rdd::KeyCompiler engineKeyCompiler(expr::Environment& env);

// The runtime of one workstation session: tables, the expression environment and the binding.
class Session {
 public:
  explicit Session(os::FileSystem* fileSystem = nullptr);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  rdd::Workspace& tables() { return tables_; }
  expr::Environment& env() { return env_; }

 private:
  rdd::Workspace tables_;
  expr::Environment env_;
  RddWorkspace adapter_;
};

// Conversions between table values and expression values.
expr::Value toExpr(const dbf::Value& v);
dbf::Value toTable(const expr::Value& v);  // throws "Argument error" for NIL and arrays

// A file name as xBase programs take it: extension added when the name has none, drive letters and
// backslashes mapped, matched without regard to case.
std::string tablePath(std::string_view file, std::string_view extension);

}  // namespace quiln::xbase
