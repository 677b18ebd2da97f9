#pragma once
// The three ticket print runs: the ticket document (PROPRN), the line ticket (PROPRN2) and the
// serial line ticket (BARPRN). They work on the tables the weighing screen keeps open: Head on
// the ticket, Detail on its line, the code tables related to them.
#include <array>
#include <functional>
#include <vector>
#include <memory>
#include <string>

#include "platform/ports/print_device.h"
#include "printing/template.h"

namespace quiln::expr {
class Environment;
}
namespace quiln::data {
struct TableContext;
}
namespace quiln::platform {
class Sound;
class SerialPort;
}  // namespace quiln::platform

namespace quiln::printing {

// A reprint, for the audit trail. Texts are TIS-620 bytes.
struct ReprintRecord {
  std::string ticket;
  std::string oldData;
  std::string newData;
  std::string description;
};

// What a run needs of the program. Texts are TIS-620 bytes.
struct PrintContext {
  PrintContext(expr::Environment& e, data::TableContext& t, platform::Sound& s,
               platform::PrintDevice& d)
      : env(e), tables(t), sound(s), device(d) {}
  expr::Environment& env;
  data::TableContext& tables;
  platform::Sound& sound;
  platform::PrintDevice& device;
  std::string tableFolder;   // [Path] Table, the templates' folder, ending with its separator
  std::string workFolder;    // [Path] Work
  std::string user;          // the logged-in user's code
  std::string printer;       // [Misc] Printer, "Y" or "N"
  int barcode = 0;           // [Misc] Barcode
  std::array<std::string, 4> ports;  // [Comm] Port#1 .. Port#4
  // Ticket fonts 1-3 and pens 1-3 after the minimum heights are applied.
  std::function<TicketStyle()> style;
  // Writes a reprint record to the audit trail.
  std::function<void(const ReprintRecord&)> audit;
  // The serial port of the serial run (null: none on this workstation).
  std::function<std::unique_ptr<platform::SerialPort>()> serialPort;
  // Refreshes the weighing screen's line list (form 1 moves it to the first line first).
  std::function<void(bool toFirst)> refreshLines;
  // Shown with its title; UTF-8 (a file name in it as the file system spells it).
  std::function<void(const std::string& text, const std::string& title)> message;
  // Waits between the serial lines.
  std::function<void(int milliseconds)> pause;
  // False for a print that must change nothing (a copy into a file): no counter, no audit record.
  bool count = true;
  // Where the print goes instead of the device when set (a PDF file, a test canvas).
  std::function<std::unique_ptr<platform::Canvas>()> canvas;
};

// The template file a run would draw, full path; empty when neither the weighing type's own file
// nor the site-wide one exists. form 1 or 2 for the document, 0 for detail.txt, -1 for the serial.
std::string templateFile(const PrintContext& ctx, int form);

// PROPRN(nForm, lLines)
void PROPRN(PrintContext& ctx, int form, bool lines = true);
// PROPRN2(lPreview)
void PROPRN2(PrintContext& ctx, bool preview);
// BARPRN()
void BARPRN(PrintContext& ctx);
// The serial ticket's lines (each value, without its CR LF), as BARPRN would send them.
std::vector<std::string> serialLines(PrintContext& ctx);


}  // namespace quiln::printing
