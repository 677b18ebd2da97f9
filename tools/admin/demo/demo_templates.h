#pragma once
// The demo site's print templates: Ticket1.txt (the full ticket on a printed form), Ticket2.txt
// (a compact form), detail.txt (a line ticket), Ticket.Bar (a label printer's text) and the form
// background ticket_form.wmf. TIS-620 text, CR LF line ends, as sites keep them.
#include <string>

#include "runtime/base/status.h"

namespace quiln::admin {

// Writes them into the table folder (a native path ending with its separator).
Status writeDemoTemplates(const std::string& tableFolder);

}  // namespace quiln::admin
