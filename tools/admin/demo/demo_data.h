#pragma once
// Demo content for a new site (quiln-admin create-site --demo): the code tables, users with
// different rights, a few hundred tickets with their lines over the last weeks, and a few audit
// records.
#include <cstdint>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "data/site.h"
#include "runtime/base/status.h"

namespace quiln::admin {

// The demo site's users without their hashes: the first holds every right.
std::vector<data::NewUser> demoUsers();

// Fills the empty code tables, tickets, lines and audit records of a new site. Tickets fall on the
// 28 days up to today; the ticket counter afterwards holds the next number. Deterministic for a
// seed. staff: the user codes tickets are recorded under.
struct DemoSummary {
  int tickets = 0;
  int lines = 0;
  int auditRecords = 0;
};
Result<DemoSummary> writeDemoData(const data::SiteFolders& folders, text::Date today, uint32_t seed,
                                  const std::vector<std::string>& staff);

}  // namespace quiln::admin
