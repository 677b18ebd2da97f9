#pragma once
// The print runs the weighing screen starts: the ticket document (print button), a line ticket (a
// right click on a line, the line dialog's save and print) and the bar-code line ticket. The
// program binds them to the printing subsystem's runs.

namespace quiln::weighing {

class TicketPrinter {
 public:
  virtual ~TicketPrinter() = default;
  // PROPRN(nForm, lLines): the ticket document of the current ticket in form 1 or 2.
  virtual void PROPRN(int form, bool lines) = 0;
  // PROPRN2(lPreview): the line ticket of the current line.
  virtual void PROPRN2(bool preview) = 0;
  // BARPRN(): the bar-code line ticket of the current line.
  virtual void BARPRN() = 0;
};

}  // namespace quiln::weighing
