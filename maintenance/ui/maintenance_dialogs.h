#pragma once
// The maintenance dialogs: the settings dialog (VARSET), the maintenance dialog (FGINDEX), and the
// dialogs of the backup (FGBACKUP), the restore (FGRESTORE) and the purge (FGDELETE). They hold no
// rule: each binds its fields to the logic and forwards its buttons.
#include <QFont>
#include <array>
#include <functional>
#include <string>

class QWidget;

namespace quiln::maintenance {

class SettingsEditor;
struct IndexRebuild;
struct Housekeeping;

// Runs the settings dialog over an opened editor; every way of closing stores.
void showSettingsDialog(QWidget* parent, SettingsEditor& editor, const QFont& font);

// The maintenance dialog: seven boxes, the status label, start and cancel.
void FGINDEX(QWidget* parent, IndexRebuild& rebuild, const std::string& ctableTis620, const QFont& font);

void FGBACKUP(QWidget* parent, Housekeeping& hk, const QFont& font);
void FGRESTORE(QWidget* parent, Housekeeping& hk, const QFont& font);
void FGDELETE(QWidget* parent, Housekeeping& hk, const QFont& font);

}  // namespace quiln::maintenance
