// The work-area functions: what expressions may ask of the tables through the Workspace interface.
#include <algorithm>
#include <cmath>

#include "runtime/expr/environment.h"
#include "runtime/expr/error.h"
#include "runtime/text/blanks.h"

namespace quiln::expr {

namespace {

[[noreturn]] void notInUse(const char* name) {
  throw RuntimeError(GenCode::NoTable, 2001, name, {}, "DBCMD");
}

WorkArea* current(Environment& e) {
  Workspace* ws = e.workspace();
  return ws ? ws->current() : nullptr;
}
WorkArea& need(Environment& e, const char* name) {
  WorkArea* a = current(e);
  if (!a) notInUse(name);
  return *a;
}
Workspace& space(Environment& e, const char* name) {
  if (!e.workspace()) notInUse(name);
  return *e.workspace();
}
long num(const Args& a, int i, long def) {
  if (!a[i].isNum()) return def;
  double d = std::trunc(a[i].number());
  if (std::isnan(d)) return def;
  if (d > 2e9) return 2000000000L;
  if (d < -2e9) return -2000000000L;
  return static_cast<long>(d);
}
bool flag(const Args& a, int i, bool def) { return a[i].isLogical() ? a[i].logicalValue() : def; }
std::string text(const Args& a, int i) { return a[i].isChar() ? a[i].string() : std::string(); }

// An area named by number or alias; 0 when there is none.
int areaOf(Environment& e, const Value& v) {
  Workspace* ws = e.workspace();
  if (!ws) return 0;
  if (v.isNum()) return static_cast<int>(num(Args(const_cast<Value*>(&v), 1), 0, 0));
  if (v.isChar()) return ws->areaNumber(text::trimBlanksBothEnds(v.string()));
  return ws->currentNumber();
}

// DBUSEAREA(lNewArea, cDriver, cFile, cAlias, lShared, lReadOnly); readOnly forces the last.
void useArea(Environment& e, Args a, Value& r, bool readOnly) {
  Workspace& ws = space(e, "DBUSEAREA");
  if (!a[2].isChar()) throwArgError(1005, "DBUSEAREA", a.toVector());
  bool ok = ws.use(flag(a, 0, false), text(a, 1), text::trimBlanksBothEnds(a[2].string()),
                   text::trimBlanksBothEnds(text(a, 3)), flag(a, 4, true), readOnly || flag(a, 5, false));
  ws.setNetErr(!ok);
  r.setNil();
}

}  // namespace

void refuseFileWrites(Environment& env, const std::string& why) {
  for (const char* name : {"DBCREATE", "ORDCREATE", "DBCREATEINDEX"}) {
    env.registerFunction(name, [name, why](Environment&, Args a, Value&) {
      throw RuntimeError(GenCode::ReadOnly, 1004, name, a.toVector(), "BASE",
                         std::string(genCodeDescription(GenCode::ReadOnly)) + ", " + why);
    });
  }
  env.registerFunction("DBUSEAREA", [](Environment& e, Args a, Value& r) { useArea(e, a, r, true); });
}

void registerWorkAreaFunctions(Environment& env) {
  auto def = [&env](const char* name, Function f) { env.registerFunction(name, std::move(f)); };

  def("ALIAS", [](Environment& e, Args a, Value& r) {
    Workspace* ws = e.workspace();
    WorkArea* area = nullptr;
    if (ws) area = a[0].isNum() ? ws->area(static_cast<int>(num(a, 0, 0))) : ws->current();
    r.setString(area ? area->alias() : std::string());
  });
  def("SELECT", [](Environment& e, Args a, Value& r) {
    Workspace* ws = e.workspace();
    if (!ws) return r.setNumber(0);
    if (a[0].isNil()) return r.setNumber(ws->currentNumber());
    r.setNumber(areaOf(e, a[0]));
  });
  def("DBSELECTAREA", [](Environment& e, Args a, Value& r) {
    Workspace& ws = space(e, "DBSELECTAREA");
    if (a[0].isNum()) {
      ws.select(static_cast<int>(num(a, 0, 0)));
    } else if (a[0].isChar()) {
      int n = ws.areaNumber(text::trimBlanksBothEnds(a[0].string()));
      if (!n) throwNoAlias(text::trimBlanksBothEnds(a[0].string()));
      ws.select(n);
    } else {
      throwArgError(1009, "DBSELECTAREA", a.toVector());
    }
    r.setNil();
  });
  def("USED", [](Environment& e, Args, Value& r) { r.setLogical(current(e) != nullptr); });
  def("RECNO", [](Environment& e, Args, Value& r) {
    WorkArea* a = current(e);
    r.setNumber(a ? static_cast<double>(a->recNo()) : 0);
  });
  auto lastrec = [](Environment& e, Args, Value& r) {
    WorkArea* a = current(e);
    r.setNumber(a ? static_cast<double>(a->lastRec()) : 0);
  };
  def("RECCOUNT", lastrec);
  def("LASTREC", lastrec);
  def("EOF", [](Environment& e, Args, Value& r) {
    WorkArea* a = current(e);
    r.setLogical(a ? a->eof() : true);
  });
  def("BOF", [](Environment& e, Args, Value& r) {
    WorkArea* a = current(e);
    r.setLogical(a ? a->bof() : true);
  });
  def("FOUND", [](Environment& e, Args, Value& r) {
    WorkArea* a = current(e);
    r.setLogical(a ? a->found() : false);
  });
  def("DELETED", [](Environment& e, Args, Value& r) {
    WorkArea* a = current(e);
    r.setLogical(a ? a->deleted() : false);
  });
  def("DBSEEK", [](Environment& e, Args a, Value& r) {
    r.setLogical(need(e, "DBSEEK").seek(a[0], flag(a, 1, false), flag(a, 2, false)));
  });
  def("DBSKIP", [](Environment& e, Args a, Value& r) {
    need(e, "DBSKIP").skip(num(a, 0, 1));
    r.setNil();
  });
  def("DBGOTOP", [](Environment& e, Args, Value& r) {
    need(e, "DBGOTOP").goTop();
    r.setNil();
  });
  def("DBGOBOTTOM", [](Environment& e, Args, Value& r) {
    need(e, "DBGOBOTTOM").goBottom();
    r.setNil();
  });
  def("DBGOTO", [](Environment& e, Args a, Value& r) {
    if (!a[0].isNum()) throwArgError(1001, "DBGOTO", a.toVector());
    need(e, "DBGOTO").goTo(num(a, 0, 0));
    r.setNil();
  });
  def("FIELDGET", [](Environment& e, Args a, Value& r) {
    WorkArea* area = current(e);
    long p = num(a, 0, 0);
    if (area && p >= 1 && p <= area->fieldCount()) area->getField(static_cast<int>(p), r);
  });
  def("FIELDPUT", [](Environment& e, Args a, Value& r) {
    WorkArea* area = current(e);
    long p = num(a, 0, 0);
    if (area && p >= 1 && p <= area->fieldCount()) {
      area->putField(static_cast<int>(p), a[1]);
      r = a[1];
    }
  });
  def("FIELDPOS", [](Environment& e, Args a, Value& r) {
    WorkArea* area = current(e);
    r.setNumber(area && a[0].isChar() ? area->fieldPos(text::trimBlanksBothEnds(a[0].string())) : 0);
  });
  auto fieldname = [](Environment& e, Args a, Value& r) {
    WorkArea* area = current(e);
    long p = num(a, 0, 0);
    r.setString(area && p >= 1 && p <= area->fieldCount() ? area->fieldInfo(static_cast<int>(p)).name
                                                          : std::string());
  };
  def("FIELDNAME", fieldname);
  def("FIELD", fieldname);
  def("FCOUNT", [](Environment& e, Args, Value& r) {
    WorkArea* a = current(e);
    r.setNumber(a ? a->fieldCount() : 0);
  });
  def("DBAPPEND", [](Environment& e, Args a, Value& r) {
    bool ok = need(e, "DBAPPEND").append(flag(a, 0, true));
    e.workspace()->setNetErr(!ok);
    r.setNil();
  });
  def("DBDELETE", [](Environment& e, Args, Value& r) {
    need(e, "DBDELETE").deleteRecord();
    r.setNil();
  });
  def("DBRECALL", [](Environment& e, Args, Value& r) {
    need(e, "DBRECALL").recall();
    r.setNil();
  });
  def("RLOCK", [](Environment& e, Args, Value& r) { r.setLogical(need(e, "RLOCK").rlock(0)); });
  def("DBRLOCK", [](Environment& e, Args a, Value& r) { r.setLogical(need(e, "DBRLOCK").rlock(num(a, 0, 0))); });
  def("DBUNLOCK", [](Environment& e, Args, Value& r) {
    if (WorkArea* a = current(e)) a->unlock(0);
    r.setNil();
  });
  def("DBRUNLOCK", [](Environment& e, Args a, Value& r) {
    if (WorkArea* area = current(e)) area->unlock(num(a, 0, 0));
    r.setNil();
  });
  def("FLOCK", [](Environment& e, Args, Value& r) { r.setLogical(need(e, "FLOCK").flock()); });
  def("NETERR", [](Environment& e, Args a, Value& r) {
    Workspace* ws = e.workspace();
    bool was = ws ? ws->netErr() : false;
    if (ws && a[0].isLogical()) ws->setNetErr(a[0].logicalValue());
    r.setLogical(was);
  });
  def("DBCOMMIT", [](Environment& e, Args, Value& r) {
    need(e, "DBCOMMIT").commit();
    r.setNil();
  });
  def("DBCOMMITALL", [](Environment& e, Args, Value& r) {
    space(e, "DBCOMMITALL").commitAll();
    r.setNil();
  });
  def("DBUSEAREA", [](Environment& e, Args a, Value& r) { useArea(e, a, r, false); });
  def("DBCLOSEAREA", [](Environment& e, Args, Value& r) {
    if (Workspace* ws = e.workspace()) ws->closeArea();
    r.setNil();
  });
  def("DBCREATE", [](Environment& e, Args a, Value& r) {
    Workspace& ws = space(e, "DBCREATE");
    if (!a[0].isChar() || !a[1].isArray()) throwArgError(1014, "DBCREATE", a.toVector());
    std::vector<FieldInfo> fields;
    for (const Value& row : a[1].items()) {
      if (!row.isArray() || row.items().size() < 4) throwArgError(1014, "DBCREATE", a.toVector());
      const Array& f = row.items();
      if (!f[0].isChar() || !f[1].isChar() || !f[2].isNum() || !f[3].isNum() || f[1].string().empty()) {
        throwArgError(1014, "DBCREATE", a.toVector());
      }
      FieldInfo fi;
      fi.name = upperAscii(text::trimBlanksBothEnds(f[0].string()));
      fi.type = static_cast<char>(upperAscii(f[1].string().substr(0, 1))[0]);
      // fmax/fmin take a NaN to the bound.
      fi.length = static_cast<int>(std::fmin(std::fmax(f[2].number(), 0.0), 65535.0));
      fi.decimals = static_cast<int>(std::fmin(std::fmax(f[3].number(), 0.0), 255.0));
      fields.push_back(std::move(fi));
    }
    if (!ws.create(text::trimBlanksBothEnds(a[0].string()), fields)) {
      throw RuntimeError(GenCode::Create, 1004, "DBCREATE", a.toVector(), "DBFNTX");
    }
    r.setNil();
  });
  def("DBSETINDEX", [](Environment& e, Args a, Value& r) {
    if (!a[0].isChar()) throwArgError(1001, "DBSETINDEX", a.toVector());
    if (!need(e, "DBSETINDEX").setIndex(text::trimBlanksBothEnds(a[0].string()))) {
      throw RuntimeError(GenCode::Open, 1003, "DBSETINDEX", a.toVector(), "DBFNTX");
    }
    r.setNil();
  });
  // ORDCREATE(cFile, cTag, cKey, bKey, lUnique) and DBCREATEINDEX(cFile, cKey, bKey, lUnique).
  auto makeIndex = [](Environment& e, const std::string& file, const Value& key, bool unique, Args a,
                      const char* name) {
    if (file.empty() || !key.isChar()) throwArgError(1006, name, a.toVector());
    if (!need(e, name).createIndex(text::trimBlanksBothEnds(file), key.string(), unique)) {
      throw RuntimeError(GenCode::Create, 1006, name, a.toVector(), "DBFNTX");
    }
  };
  def("ORDCREATE", [makeIndex](Environment& e, Args a, Value& r) {
    makeIndex(e, text(a, 0), a[2], flag(a, 4, false), a, "ORDCREATE");
    r.setNil();
  });
  def("DBCREATEINDEX", [makeIndex](Environment& e, Args a, Value& r) {
    makeIndex(e, text(a, 0), a[1], flag(a, 3, false), a, "DBCREATEINDEX");
    r.setNil();
  });
  def("INDEXKEY", [](Environment& e, Args a, Value& r) {
    WorkArea* area = current(e);
    r.setString(area ? area->indexKey(static_cast<int>(num(a, 0, 0))) : std::string());
  });
  def("ORDKEYCOUNT", [](Environment& e, Args, Value& r) {
    WorkArea* a = current(e);
    r.setNumber(a ? static_cast<double>(a->keyCount()) : 0);
  });
}

}  // namespace quiln::expr
