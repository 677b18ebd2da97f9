#include "printing/ticket_print_runs.h"

#include <QString>
#include <chrono>
#include <thread>

#include "core/program_session.h"
#include "core/settings.h"
#include "platform/ports/serial_port.h"
#include "platform/ports/ui.h"
#include "printing/program_printing.h"

namespace quiln::printing {

TicketPrintRuns::TicketPrintRuns(core::ProgramSession& session, core::Settings& settings,
                                 const core::CurrentUser& user, platform::Ui& ui,
                                 platform::Sound& sound, platform::PrintDevice& device,
                                 std::function<void(const ReprintRecord&)> audit,
                                 std::function<std::unique_ptr<platform::SerialPort>()> serialPort)
    : settings_(settings), user_(user), ctx_(session.env(), session.tableContext(), sound, device) {
  refresh();
  ctx_.audit = std::move(audit);
  ctx_.serialPort = std::move(serialPort);
  ctx_.message = [&ui](const std::string& text, const std::string& title) {
    ui.information(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                   QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  };
  ctx_.pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

void TicketPrintRuns::refresh() { useSettings(ctx_, settings_, user_); }

void TicketPrintRuns::printDocument(int form) {
  refresh();
  PROPRN(ctx_, form, true);
}

void TicketPrintRuns::printLine(bool preview) {
  refresh();
  if (ctx_.barcode == 0) {
    PROPRN2(ctx_, preview);
  } else {
    BARPRN(ctx_);
  }
}

}  // namespace quiln::printing
