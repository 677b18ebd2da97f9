#pragma once
// The weighing screen's three print calls on the ticket print runs, which choose the line
// ticket's printer or serial port themselves: how the program plugs printing into the screen.
#include "printing/ticket_print_runs.h"
#include "weighing/ticket_printer.h"

namespace quiln::shell {

class WeighingPrinter final : public weighing::TicketPrinter {
 public:
  explicit WeighingPrinter(printing::TicketPrintRuns& runs) : runs_(runs) {}
  void PROPRN(int form, bool) override { runs_.printDocument(form); }
  void PROPRN2(bool preview) override { runs_.printLine(preview); }
  void BARPRN() override { runs_.printLine(false); }

 private:
  printing::TicketPrintRuns& runs_;
};

}  // namespace quiln::shell
