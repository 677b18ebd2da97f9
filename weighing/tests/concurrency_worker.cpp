// One workstation of the multi-process test: saves tickets with two weighed lines each through the
// weighing screen's logic, exactly as the buttons would.
// Usage: weighing_concurrency_worker TABLE_FOLDER DATA_FOLDER WORKER COUNT
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "core/event_sounds.h"
#include "core/program_session.h"
#include "core/rights.h"
#include "core/settings.h"
#include "platform/local/local_clock.h"
#include "platform/ports/sound.h"
#include "platform/ports/ui.h"
#include "weighing/ticket_printer.h"
#include "weighing/weighing_screen.h"
#include "weighing/weight_reader.h"

using namespace quiln;

namespace {

// Answers at once instead of waiting for an operator, since a worker runs unattended. Messages go
// to stderr, which the parent test collects in workers.err and shows on failure.
class PrintingUi : public platform::Ui {
 public:
  void information(const QString& text, const QString&) override { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }
  void warning(const QString& text, const QString&) override { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }
  // Each question is declined, and the prompts below return nothing, as if cancelled.
  bool question(const QString&, const QString&, platform::DefaultButton) override { return false; }
  std::optional<QString> inputLine(const QString&, const QString&, const QString&, int) override { return {}; }
  std::optional<QString> openFile(const QString&, const QString&, const QString&) override { return {}; }
  std::optional<text::Date> pickDate(text::Date) override { return {}; }
  std::optional<platform::FontChoice> chooseFont(const platform::FontChoice&) override { return {}; }
};

struct Silent : platform::Sound {
  bool playWav(const std::string&, bool) override { return true; }
  void tone(double, double) override {}
};

struct NoPicker : core::CodePicker {
  void pick(core::CodeKind, const std::string&) override {}
};
// The weights of this test do not come from a scale: TwoLines writes them straight into the line.
struct NoReader : weighing::WeightReader {
  std::optional<double> read(int) override { return 0.0; }
};
struct NoPrinter : weighing::TicketPrinter {
  void PROPRN(int, bool) override {}
  void PROPRN2(bool) override {}
  void BARPRN() override {}
};

// Two lines, then cancel: weights that tell the worker and the ticket apart.
struct TwoLines : weighing::LineDialogRunner {
  // Pairs of tare and gross, in that order. main refills the queue before each AddLine press.
  std::deque<std::pair<double, double>> next;
  // One press of AddLine is expected to call this three times: two saves that each take a pair off
  // the queue, then a cancel on the empty queue that ends the entry.
  weighing::LineDialogEnd run(weighing::WeighingScreen& screen, bool) override {
    if (next.empty()) return weighing::LineDialogEnd::Cancel;
    screen.line().cdProduct = "P1";
    screen.line().cdTare = next.front().first;
    screen.line().cdGross = next.front().second;
    next.pop_front();
    return weighing::LineDialogEnd::Save;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Exit codes tell the failures apart: 2 for wrong arguments, 3 when the screen does not open, 4
  // when a ticket stays unsaved, 5 when its totals are wrong. The parent test turns a nonzero code
  // from any worker into its own failure.
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s TABLE_FOLDER DATA_FOLDER WORKER COUNT\n", argv[0]);
    return 2;
  }
  const int worker = std::atoi(argv[3]);
  const int count = std::atoi(argv[4]);
  core::Settings settings;
  settings.CDRV1 = argv[1];
  settings.CDRV2 = argv[2];
  settings.CCONDV = "123456";
  settings.CAUDITR = "N";
  settings.CWFORMAT = " 999,999.999";
  settings.CDLIMIT = "12";
  settings.CSOUND = "N";
  core::CurrentUser user;
  user.CUSER = "W" + std::to_string(worker);
  // All twenty positions are granted, so that no button is refused for want of a right.
  user.cTrustee = std::string(20, core::kRightGranted);
  PrintingUi ui;
  platform::LocalClock clock;
  Silent sound;
  core::EventSounds sounds(settings, sound);
  core::ProgramSession session(settings, user, ui, clock);
  NoPicker picker;
  NoReader reader;
  NoPrinter printer;
  TwoLines lines;
  // Everything passed in is a local declared earlier. Locals are destroyed in reverse order, so
  // these objects outlive the screen.
  weighing::WeighingScreen screen(
      {session, settings, user, ui, sound, sounds, picker, reader, printer});
  screen.setLineDialog(&lines);
  if (!screen.open()) return 3;
  for (int i = 0; i < count; ++i) {
    screen.press(weighing::ImageButton::New);
    screen.vars().cCarType = "IN";
    // Setting the variable alone is just the typing; this call stands for leaving the field, which
    // looks the code up.
    screen.leaveCodeField(core::CodeKind::CarType);
    screen.vars().cCompany = "A1";
    screen.leaveCodeField(core::CodeKind::Company);
    screen.vars().cSubcon = "S1";
    screen.leaveCodeField(core::CodeKind::Subcon);
    int attempts = 0;
    do {  // a number that could not be had leaves the entry open: save again
      // Runs at least once and at most 100 times: the counter rises only after a call that left
      // the entry open, and the hundredth such call ends the loop with code 4 below.
      screen.PROGETU();
    } while (screen.mode() != weighing::Mode::Browsing && ++attempts < 100);
    if (screen.mode() != weighing::Mode::Browsing) return 4;
    // For worker 2 and i = 5 the lines are tare 2, gross 1005 and tare 1, gross 2002, so the
    // ticket must show gross 3007 and tare 3. The tare total gives the worker, and with it the
    // gross total gives the ticket, so a line landing in a foreign ticket shows up.
    lines.next = {{double(worker), 1000.0 + i}, {1.0, 2000.0 + worker}};
    screen.press(weighing::ImageButton::AddLine);
    // The ticket as the screen shows it right after: both lines in its totals.
    const weighing::ScreenVars& v = screen.vars();
    // Exact comparison of doubles works here because all the weights are small whole numbers.
    if (v.nItem != 2 || v.cGross != 3000.0 + i + worker || v.cTare != worker + 1.0) {
      std::fprintf(stderr, "worker %d ticket %s: %g lines, gross %g, tare %g\n", worker, v.cTicket.c_str(), v.nItem,
                   v.cGross, v.cTare);
      return 5;
    }
  }
  screen.close();
  return 0;
}
