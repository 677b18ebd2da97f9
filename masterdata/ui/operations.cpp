/*
 * Runs one code-table screen from open to close, with the user dialogs attached for the users'
 * table.
 */
#include "masterdata/ui/operations.h"

#include "masterdata/ui/user_dialogs.h"
#include "masterdata/user_screen.h"

namespace quiln::masterdata {

bool showCodeTable(Member member, ScreenSetup& setup, const std::string& code, bool maintenance) {
  CodeTableScreen screen(member, setup.ctx, maintenance ? Mode::Maintenance : Mode::Lookup);
  if (!screen.open(code)) return !maintenance;
  {
    // The dialog and the user helper refer to the screen, so this inner scope destroys both before
    // the screen is closed.
    CodeTableDialog dialog(screen, setup.font, setup.parent);
    UserRecordDialogs user(screen, setup.ctx, setup.applyMenuRights);
    if (member == Member::Users) {
      dialog.editHook = [&user](CodeTableDialog& browse, bool add) { editUser(browse, add, user); };
    }
    if (setup.run) setup.run(dialog);
    else dialog.exec();
  }
  screen.close();
  return true;
}

}  // namespace quiln::masterdata
