#pragma once
// The main window's printer and font entries: the printer button and menu item (PRNSET) and the
// six font items (FONTSEL 1-6).
#include <map>

#include "app/ui/main_window.h"

namespace quiln::printing {

// Adds the handlers; the print device they share lives as long as the handlers do.
void addPrintingScreens(std::map<app::Action, app::ScreenHandler>& screens,
                        app::MainWindowContext& context);

}  // namespace quiln::printing
