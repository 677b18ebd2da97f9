/*
 * Fills an expression environment with the names that expressions may use. Variables are bound by
 * pointer, so an expression works on the caller's own objects. The functions registered here are
 * lambdas that check the types of their arguments, call a helper and put its answer in r; a wrong
 * type ends in throwArgError before the helper runs. The sound, table and vehicle lambdas hold
 * references, so what they refer to must stay in place while the environment is used.
 */
#include "core/program_environment.h"

#include <cmath>

#include "core/event_sounds.h"
#include "data/access.h"
#include "data/vehicles.h"
#include "data/zero.h"
#include "runtime/expr/error.h"
#include "runtime/expr/system_functions.h"
#include "runtime/functions/baht.h"
#include "runtime/functions/template_functions.h"

namespace quiln::core {

void bindSettings(expr::Environment& env, Settings& settings) {
  // The list of refs is gone after the loop, but its pointers lead into settings itself and its
  // names are literals, so the bindings stay valid as long as settings does.
  for (const SettingRef& v : settingRefs(settings)) {
    if (v.kind == SettingKind::Text) {
      env.bindString(v.name, v.text);
    } else {
      env.bindNumber(v.name, v.number);
    }
  }
}

void bindCurrentUser(expr::Environment& env, CurrentUser& user) {
  env.bindString("CUSER", &user.CUSER);
  env.bindString("CSTAFF", &user.CSTAFF);
  env.bindString("cTrustee", &user.cTrustee);
}

void registerProgramFunctions(expr::Environment& env) {
  expr::SystemFunctions f;
  f.baht = [](double n) { return functions::BAHT(n); };
  f.split = [](std::string_view text, std::optional<double> field, std::optional<std::string_view> sep,
               std::optional<std::string_view> type) { return functions::SPLIT(text, field, sep, type); };
  f.xround = [](double v, int d) { return functions::XROUND(v, d); };
  f.zero = [](double n, int w) { return data::ZERO(n, w); };
  expr::registerSystemFunctions(env, f);
  env.registerFunction("SELCOLOR", [](expr::Environment&, expr::Args a, expr::Value& r) {
    if (!a[0].isLogical()) expr::throwArgError(3012, "SELCOLOR", a.toVector());
    r.setNumber(data::SELCOLOR(a[0].logicalValue()), 10, 0);
  });
}

void registerSoundFunctions(expr::Environment& env, EventSounds& sounds) {
  env.registerFunction("TSOUND", [&sounds](expr::Environment&, expr::Args a, expr::Value& r) {
    if (!a[0].isNum() || !(a[1].isNil() || a[1].isNum())) expr::throwArgError(3012, "TSOUND", a.toVector());
    // A number beyond int (or an overflow, infinite or NaN) must not reach the cast.
    auto whole = [](double d) { return std::isnan(d) ? 0 : static_cast<int>(std::fmin(std::fmax(d, -1e9), 1e9)); };
    // A Nil second argument leaves wait empty, which differs from a wait of 0. whole() drops the
    // fraction and limits the size: 2.9 gives 2, 1e12 gives 1000000000 and NaN gives 0.
    std::optional<int> wait;
    if (a[1].isNum()) wait = whole(a[1].number());
    r.setLogical(sounds.TSOUND(whole(a[0].number()), wait));
  });
}

namespace {

[[noreturn]] void badArguments(const char* name, const expr::Args& a) {
  expr::throwArgError(3012, name, a.toVector());
}

bool isText(const expr::Value& v) { return v.isChar(); }
bool isOptionalText(const expr::Value& v) { return v.isNil() || v.isChar(); }
// Call it after isOptionalText has passed the argument: alone, it would turn a number into an
// empty string without any error.
std::string optionalText(const expr::Value& v) { return v.isChar() ? v.string() : std::string(); }

// REC_LOCK, FIL_LOCK and ADD_REC share their one argument, the seconds to wait (0: no limit).
void registerWaiting(expr::Environment& env, const char* name, data::TableContext& ctx,
                     bool (*helper)(data::TableContext&, double)) {
  // name is captured as a bare pointer, so it must be a literal or other text that outlives the
  // registration; ctx is held by reference, helper by value.
  env.registerFunction(name, [name, &ctx, helper](expr::Environment&, expr::Args a, expr::Value& r) {
    if (!a[0].isNum()) badArguments(name, a);
    r.setLogical(helper(ctx, a[0].number()));
  });
}

}  // namespace

void registerTableFunctions(expr::Environment& env, data::TableContext& ctx) {
  env.registerFunction("OPEN", [&ctx](expr::Environment&, expr::Args a, expr::Value& r) {
    // Six arguments are required; the alias alone may be Nil, and then goes on as an empty string.
    if (!isText(a[0]) || !isText(a[1]) || !isText(a[2]) || !a[3].isLogical() || !isText(a[4]) || !isText(a[5]) ||
        !isOptionalText(a[6])) {
      badArguments("OPEN", a);
    }
    r.setLogical(data::OPEN(ctx, a[0].string(), a[1].string(), a[2].string(), a[3].logicalValue(), a[4].string(),
                            a[5].string(), optionalText(a[6])));
  });
  env.registerFunction("NET_USE", [&ctx](expr::Environment&, expr::Args a, expr::Value& r) {
    if (!isText(a[0]) || !a[1].isLogical() || !a[2].isNum() || !isOptionalText(a[3])) badArguments("NET_USE", a);
    r.setLogical(data::NET_USE(ctx, a[0].string(), a[1].logicalValue(), a[2].number(), optionalText(a[3])));
  });
  registerWaiting(env, "REC_LOCK", ctx, &data::REC_LOCK);
  registerWaiting(env, "FIL_LOCK", ctx, &data::FIL_LOCK);
  registerWaiting(env, "ADD_REC", ctx, &data::ADD_REC);
  env.registerFunction("E_SEEK", [&ctx](expr::Environment&, expr::Args a, expr::Value& r) {
    if (!isText(a[0])) badArguments("E_SEEK", a);
    r.setLogical(data::E_SEEK(ctx, a[0].string()));
  });
}

void registerVehicleFunctions(expr::Environment& env, data::TableContext& ctx, const Settings& settings) {
  env.registerFunction("VEHTARE", [&ctx, &settings](expr::Environment&, expr::Args a, expr::Value& r) {
    if (!isText(a[0])) badArguments("VEHTARE", a);
    // The lambda holds the Settings object and not a copy of the folder, so a changed CDRV2 takes
    // effect at the next call.
    r.setNumber(data::vehicleTare(ctx, settings.CDRV2, a[0].string()), 10, 3);
  });
}

}  // namespace quiln::core
