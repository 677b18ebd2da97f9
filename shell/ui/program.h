#pragma once
// MAIN: the start-up steps in their order, the main window, and the end.
#include <map>
#include <optional>
#include <string>

#include "shell/ui/main_window.h"

namespace quiln::shell {

class QuilnApplication;

// The screens of the other subsystems, by action (shell/ui/screens.cpp); the rest answer with
// PWA's box.
std::map<Action, ScreenHandler> subsystemScreens(MainWindowContext& context);

// Returns the process's exit status when the program ends (0 also after a cancelled login).
int MAIN(QuilnApplication& app, std::optional<std::string> settingsFile);

}  // namespace quiln::shell
