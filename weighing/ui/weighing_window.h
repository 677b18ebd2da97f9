#pragma once
// PROCESS from the main window: the weighing screen with its dialogs, run modally.
#include <QFont>

class QWidget;

namespace quiln::core {
class CodePicker;
class ProgramSession;
class EventSounds;
struct Settings;
struct CurrentUser;
}  // namespace quiln::core
namespace quiln::platform {
class Ui;
class Sound;
}  // namespace quiln::platform

namespace quiln::weighing {

class WeightReader;
class TicketPrinter;

struct WeighingUiContext {
  core::ProgramSession& session;
  core::Settings& settings;
  core::CurrentUser& user;
  platform::Ui& ui;
  platform::Sound& sound;
  core::EventSounds& sounds;
  QFont font;
  // The other subsystems' parts: the code tables' look-up, the weigh buttons' reading, the print runs.
  core::CodePicker& picker;
  WeightReader& reader;
  TicketPrinter& printer;
};

void runWeighingScreen(QWidget* parent, WeighingUiContext& context);

}  // namespace quiln::weighing
