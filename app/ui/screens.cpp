#include "app/ui/program.h"

#include "platform/local/local_random.h"
#include "platform/qt/qt_sound.h"
#include "weighing/ui/weighing_window.h"

namespace quiln::app {

// The screens that have landed; every other entry and button answers with PWA's box until its
// screen is added here.
std::map<Action, ScreenHandler> subsystemScreens(MainWindowContext& context) {
  std::map<Action, ScreenHandler> screens;
  screens[Action::Weighing] = [&context](QWidget* parent) {
    if (!context.session) return;
    platform::QtSound sound;
    platform::LocalRandom random;
    weighing::WeighingUiContext c{*context.session, context.settings, context.user, context.ui, sound,
                                  context.sounds, random, context.screenFont};
    weighing::runWeighingScreen(parent, c);
  };
  return screens;
}

}  // namespace quiln::app
