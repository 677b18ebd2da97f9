#include "app/ui/program.h"
#include "printing/printing_screens.h"

namespace quiln::app {

// The screens of the subsystems that have arrived; every other entry and button answers with
// PWA's box until its screen lands and is added here.
std::map<Action, ScreenHandler> subsystemScreens(MainWindowContext& context) {
  std::map<Action, ScreenHandler> screens;
  printing::addPrintingScreens(screens, context);
  return screens;
}

}  // namespace quiln::app
