/*
 * Runs the weighing screen as one modal session: the tables are opened first, then the main dialog
 * and its helper dialogs run, and the tables are closed last. The dialogs live in an inner block,
 * so they are destroyed while the screen is still open.
 */
#include "weighing/ui/weighing_window.h"

#include "core/program_session.h"
#include "core/settings.h"
#include "platform/qt/qt_wait_indicator.h"
#include "weighing/ticket_printer.h"
#include "weighing/ui/line_dialog.h"
#include "weighing/ui/on_site_dialog.h"
#include "weighing/ui/search_dialog.h"
#include "weighing/ui/weighing_dialog.h"

namespace quiln::weighing {

void runWeighingScreen(QWidget* parent, WeighingUiContext& c) {
  WeighingScreen screen({c.session, c.settings, c.user, c.ui, c.sound, c.sounds, c.picker, c.reader, c.printer});
  if (!screen.open()) return;
  {
    WeighingDialog dialog(screen, c.sound, c.sounds, parent);
    dialog.setFont(c.font);
    // While a lock or an append waits: the busy cursor and the file's name in this window's bar.
    platform::WaitIndicator waits(dialog.messageBar());
    LineDialog lines(&dialog, c.sound);
    SearchDialog search(&dialog);
    OnSiteDialog onSite(&dialog, c.sound);
    screen.setLineDialog(&lines);
    screen.setSearch(&search);
    screen.setOnSiteList(&onSite);
    dialog.exec();
    // The screen outlives the dialogs, so its pointers to them are cleared before the block ends.
    screen.setLineDialog(nullptr);
    screen.setSearch(nullptr);
    screen.setOnSiteList(nullptr);
  }
  screen.close();
}

}  // namespace quiln::weighing
