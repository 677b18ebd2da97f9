// quiln-admin eval: try expressions the way templates, reports and conditions evaluate them.
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "runtime/expr/error.h"
#include "runtime/expr/show.h"
#include "tools/admin/command.h"
#include "tools/admin/site_run.h"

namespace quiln::admin {
namespace {

int run(const Args& given) {
  Args args = given;
  std::string settingsFile = takeOption(args, "settings");
  std::string file = takeOption(args, "file");
  bool utf8 = takeFlag(args, "utf8");
  for (const auto& a : args) {
    if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: quiln-admin eval [--settings FILE] [--file F] [--utf8] [EXPR ...]\n");
      return 2;
    }
  }

  // The program's own expression environment (settings, current user, clock, system functions,
  // table helpers and TSOUND): work-area functions reach real tables (DBUSEAREA(.T., , CDRV2 +
  // "Data") and so on), and the table helpers' message boxes go to stderr. Trying an expression
  // must not change the site's settings file: writes are refused, which start-up tolerates.
  SiteRun site("eval");
  if (!settingsFile.empty()) site.readSettings(std::string_view(settingsFile));
  expr::Environment& env = site.session().env();

  std::vector<std::string> lines;
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "quiln-admin eval: cannot read %s\n", file.c_str());
      return 1;
    }
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      lines.push_back(line);
    }
  }
  lines.insert(lines.end(), args.begin(), args.end());

  int status = 0;
  for (const auto& text : lines) {
    std::string out;
    try {
      out = expr::showValue(env.evaluate(text), utf8);
    } catch (const expr::RuntimeError& e) {
      out = expr::showError(e);
      status = 1;
    }
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return status;
}

const Registration reg({"eval",
                        "[--settings FILE] [--file F] [--utf8] [EXPR ...]  evaluate expressions in one "
                        "environment, one line each: VALTYPE, a tab, the value (or E and the error)",
                        run});

}  // namespace
}  // namespace quiln::admin
