#include "app/ui/program.h"

#include "app/event_sounds.h"
#include "app/program_session.h"
#include "app/settings.h"
#include "masterdata/ui/operations.h"

namespace quiln::app {

namespace {

// The code tables of the menu "ตารางร&หัส", in maintenance mode on an empty code.
ScreenHandler codeTable(MainWindowContext& context, masterdata::Member member) {
  return [&context, member](QWidget* parent) {
    if (!context.session) return;
    masterdata::CodeTableContext ctx{context.session->tableContext(), context.sounds.sound(), context.user,
                                     context.settings.CDRV1, context.settings.CTABLE,
                                     [&context](int n) { context.sounds.TSOUND(n); }};
    auto* window = qobject_cast<MainWindow*>(parent);
    masterdata::ScreenSetup setup{ctx, context.screenFont, parent,
                                  [window](const std::string& trustee) {
                                    if (window) window->applyRights(trustee);
                                  },
                                  {}};
    masterdata::showCodeTable(member, setup, "", true);
  };
}

}  // namespace

// Entries and buttons without a screen here answer with PWA's box until theirs lands.
std::map<Action, ScreenHandler> subsystemScreens(MainWindowContext& context) {
  std::map<Action, ScreenHandler> screens;
  screens[Action::Company] = codeTable(context, masterdata::Member::Company);
  screens[Action::Product] = codeTable(context, masterdata::Member::Product);
  screens[Action::Cartype] = codeTable(context, masterdata::Member::Cartype);
  screens[Action::Subcon] = codeTable(context, masterdata::Member::Subcon);
  screens[Action::RepList] = codeTable(context, masterdata::Member::RepList);
  screens[Action::Users] = codeTable(context, masterdata::Member::Users);
  return screens;
}

}  // namespace quiln::app
