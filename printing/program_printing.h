#pragma once
// The ticket runs and the font set-up bound to the program's settings, current user and ports.
#include "printing/ticket_runs.h"

namespace quiln::core {
struct Settings;
struct CurrentUser;
}  // namespace quiln::core
namespace quiln::platform {
class Profile;
class Ui;
}  // namespace quiln::platform

namespace quiln::printing {

// CHKFONT: raises too small heights of the program-wide font values (the settings file keeps its
// values until FONTSEL saves).
void CHKFONT(core::Settings& settings);

// Ticket fonts 1-3 ([Font] Font4-Font6) and pens 1-3 after CHKFONT.
TicketStyle ticketStyle(core::Settings& settings);

// Fills the settings' part of a print context: folders, user, [Misc] Printer and Barcode, the
// serial ports' settings, the fonts.
void useSettings(PrintContext& ctx, core::Settings& settings, const core::CurrentUser& user);

// FONTSEL(nFont): the font dialog for font n (1-6), heights scaled by [Font] Ratio; the chosen
// font is stored with a negative height; the eighteen keys are written back, cancelled or not.
void FONTSEL(core::Settings& settings, platform::Profile& profile, platform::Ui& ui, int font);

// PRNSET(): the printer set-up dialog of the device.
void PRNSET(platform::PrintDevice& device);

}  // namespace quiln::printing
