#pragma once
// AUDITLIST's dialog: the grid over Audit, the buttons, the search field and the date-range dialog.
#include <QFont>
#include <functional>
#include <string>

class QWidget;

namespace quiln::audit {

class AuditScreen;

// Runs the audit screen over an opened AuditScreen. report: AUDITREP for a date range, or nothing
// while the columnar report generator is not there (the button then says so).
void showAuditDialog(QWidget* parent, AuditScreen& screen, const std::string& trustee, const QFont& font,
                     std::function<void(int from, int to)> report = {});

}  // namespace quiln::audit
