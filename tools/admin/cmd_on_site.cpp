// quiln-admin on-site [--settings FILE|DIR]: the trucks on site, oldest first, one waiting line a
// line for scripts: ticket, plate, company, product, first weight, which weight it is ("tare" or
// "gross") and when it was taken (dd/mm/yyyy hh:mm:ss), separated by tabs, in UTF-8.
#include <cstdio>

#include "data/on_site.h"
#include "runtime/text/blanks.h"
#include "runtime/text/date.h"
#include "runtime/text/tis620.h"
#include "tools/admin/command.h"
#include "tools/admin/site_args.h"

namespace quiln::admin {
namespace {

using data::shownField;

int run(const Args& given) {
  Args args = given;
  std::string site = takeOption(args, "settings");
  if (!args.empty()) {
    std::fprintf(stderr, "usage: quiln-admin on-site [--settings FILE|DIR]\n");
    return 2;
  }
  if (site.empty()) site = core::settingsPath(std::nullopt);
  auto settings = siteSettingsOf(site);
  if (!settings) return 2;
  if (!keepsOnSite(*settings)) {
    std::fprintf(stderr, "quiln-admin: [Misc] TwoPass is not \"Y\": the site keeps no trucks on site\n");
    return 1;
  }
  auto rows = data::readOnSite(settings->CDRV2);
  if (!rows) {
    std::fprintf(stderr, "quiln-admin: %s\n", rows.status().message().c_str());
    return 1;
  }
  for (const data::OnSiteRow& r : *rows) {
    std::printf("%s\t%s\t%s\t%s\t%.3f\t%s\t%s %s\n", shownField(r.ticket).c_str(), shownField(r.plate).c_str(),
                shownField(r.company).c_str(), shownField(r.product).c_str(), r.weight, r.taken == 'G' ? "gross" : "tare",
                text::dtoc(r.date).c_str(), r.time.c_str());
  }
  return 0;
}

const Registration reg({"on-site", "[--settings FILE|DIR]  the trucks on site, one waiting line a line", run});

}  // namespace
}  // namespace quiln::admin
