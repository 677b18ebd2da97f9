#pragma once
// The three print calls of the weighing screen, bound to the program: its settings, user, tables,
// message boxes and sound. The screen calls these from its print picture (left click: document
// form 1, right click: form 2), its line list's right click and its line dialog's save-and-print.
#include <functional>
#include <memory>

#include "printing/ticket_runs.h"

namespace quiln::core {
struct Settings;
struct CurrentUser;
class ProgramSession;
}  // namespace quiln::core
namespace quiln::platform {
class Ui;
}

namespace quiln::printing {

class TicketPrintRuns {
 public:
  // Every reference must outlive the printer. audit writes a reprint record to the audit trail;
  // serialPort makes the port of the serial ticket (null: no port).
  TicketPrintRuns(core::ProgramSession& session, core::Settings& settings, const core::CurrentUser& user,
                  platform::Ui& ui, platform::Sound& sound, platform::PrintDevice& device,
                  std::function<void(const ReprintRecord&)> audit,
                  std::function<std::unique_ptr<platform::SerialPort>()> serialPort);

  // The screen's line list refresh (form 1 first moves it to the first line).
  void onRefreshLines(std::function<void(bool toFirst)> refresh) { ctx_.refreshLines = std::move(refresh); }

  // PROPRN(form, .T.): the print picture, left click form 1, right click form 2.
  void printDocument(int form);
  // The line list's right click (preview allowed) and the line dialog's save-and-print (never
  // previewed): the line ticket on a printer, or with [Misc] Barcode 1-4 the serial ticket.
  void printLine(bool preview);

  PrintContext& context() { return ctx_; }

 private:
  // The settings as they stand at the click: the settings dialog may have changed them.
  void refresh();

  core::Settings& settings_;
  const core::CurrentUser& user_;
  PrintContext ctx_;
};

}  // namespace quiln::printing
