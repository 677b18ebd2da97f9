/*
 * Fills the main window's action table with handlers for the printer set-up and the six fonts. The
 * font handlers keep references to the context's settings and ui, so both must outlive the table's
 * use.
 */
#include "printing/printing_screens.h"

#include <memory>

#include "platform/print/qt_print_device.h"
#include "platform/profile/ini_file_profile.h"
#include "printing/program_printing.h"

namespace quiln::printing {

void addPrintingScreens(std::map<app::Action, app::ScreenHandler>& screens,
                        app::MainWindowContext& context) {
  // The set-up works on the program's current printer settings, which every later job starts from.
  screens[app::Action::PrinterSetup] = [](QWidget* parent) {
    platform::QtPrintDevice device(parent);
    PRNSET(device);
  };
  const app::Action fonts[] = {app::Action::Font1, app::Action::Font2, app::Action::Font3,
                               app::Action::Font4, app::Action::Font5, app::Action::Font6};
  // n is captured by value, so each handler keeps its own number: fonts[0], Font1, calls FONTSEL
  // with 1.
  for (int n = 1; n <= 6; ++n)
    screens[fonts[n - 1]] = [&settings = context.settings, &ui = context.ui, n](QWidget*) {
      platform::IniFileProfile profile;
      FONTSEL(settings, profile, ui, n);
    };
}

}  // namespace quiln::printing
