// quiln-admin audit-export: the audit screen's export of a date range, to a file named on the
// command line (replaced when it exists), for a site's scheduled jobs.
#include <cstdio>

#include "audit/screen/audit_screen.h"
#include "runtime/os/path.h"
#include "tools/admin/housekeeping_args.h"

namespace quiln::admin {
namespace {

const char* const kUsage = "audit-export --from DD/MM/YYYY --to DD/MM/YYYY --out FILE [--settings FILE]";

int run(const Args& given) {
  Args args = given;
  const std::string settings = takeOption(args, "settings");
  const std::string out = takeOption(args, "out");
  bool hasFrom = false, hasTo = false;
  auto from = dateOption(args, "from", hasFrom);
  auto to = dateOption(args, "to", hasTo);
  if (!args.empty() || !hasFrom || !hasTo || out.empty()) {
    std::fprintf(stderr, "usage: quiln-admin %s\n", kUsage);
    return 2;
  }
  if (!from || !to) return 2;
  return withSite(settings, false, [&](core::Settings& s, data::TableContext& tables) {
    if (!audit::openAudit(tables, s.CDRV2)) return false;
    auto written = audit::exportAudit(*tables.workspace.find("Audit"), os::locate(out), *from, *to);
    if (!written) {
      std::printf("audit-export: %s could not be written, nothing exported: %s\n", out.c_str(),
                  written.status().message().c_str());
      return false;
    }
    std::printf("audit-export: %u records written to %s\n", *written, out.c_str());
    return true;
  });
}

const Registration reg({"audit-export", std::string(kUsage).substr(13) +
                                            "  write the audit records of a date range as delimited text",
                        run});

}  // namespace
}  // namespace quiln::admin
