#pragma once
// A site with a few codes and a weighing screen on it, every port faked.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

#include "core/event_sounds.h"
#include "core/program_session.h"
#include "core/rights.h"
#include "core/settings.h"
#include "data/access.h"
#include "data/testing/site.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_sound.h"
#include "platform/fakes/fake_ui.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"
#include "weighing/ticket_printer.h"
#include "weighing/weighing_screen.h"
#include "weighing/weight_reader.h"

namespace quiln::weighing::testing {

// Strips trailing blanks only, so padded table text compares equal to a plain literal; an
// all-blank value becomes empty.
inline std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Test sources are UTF-8 while the tables hold TIS-620, so Thai names are converted on the way in
// and converted back by auditRows() and var().
inline dbf::Value C(const std::string& s) { return dbf::Value::character(text::utf8ToTis620(s)); }
inline dbf::Value N(double n) { return dbf::Value::numeric(n); }

struct RecordingPrinter : TicketPrinter {
  std::vector<std::string> calls;
  void PROPRN(int form, bool lines) override {
    calls.push_back("PROPRN(" + std::to_string(form) + "," + (lines ? "T" : "F") + ")");
  }
  void PROPRN2(bool preview) override { calls.push_back(std::string("PROPRN2(") + (preview ? "T" : "F") + ")"); }
  void BARPRN() override { calls.push_back("BARPRN()"); }
};

// The argument to read() is ignored, so tare and gross weighings draw from one queue in the order
// they happen: {8800, 30000} gives 8800 to the first and 30000 to the second. An exhausted queue
// reads 0.0, whereas a queued nullopt is passed on as no reading.
struct ScriptedReader : WeightReader {
  std::deque<std::optional<double>> readings;
  std::optional<double> read(int) override {
    if (readings.empty()) return 0.0;
    auto r = readings.front();
    readings.pop_front();
    return r;
  }
};

struct RecordingPicker : CodePicker {
  std::vector<std::pair<CodeKind, std::string>> asked;
  std::function<void(CodeKind)> choose;  // leaves the table where the operator would
  void pick(CodeKind kind, const std::string& start) override {
    asked.emplace_back(kind, start);
    if (choose) choose(kind);
  }
};

// The line dialog as a script: each run applies the next step to the line variables.
struct ScriptedLineDialog : LineDialogRunner {
  struct Step {
    std::function<void(WeighingScreen&)> edit;
    LineDialogEnd end = LineDialogEnd::Save;
  };
  std::deque<Step> steps;
  std::vector<LineVars> seen;  // the variables each run opened with
  // With no steps left the answer is Cancel, which ends a run of dialogs that reopens after each
  // save. The step is removed before its edit runs, so an edit that opens the dialog again gets
  // the next step.
  LineDialogEnd run(WeighingScreen& screen, bool) override {
    seen.push_back(screen.line());
    if (steps.empty()) return LineDialogEnd::Cancel;
    Step s = steps.front();
    steps.pop_front();
    if (s.edit) s.edit(screen);
    return s.end;
  }
};

class ScreenTest : public ::testing::Test {
 protected:
  // No screen is created here, so a derived SetUp or the test body can still change settings
  // before open().
  void SetUp() override {
    folders = data::testing::makeSite(root);
    settings.CDRV1 = folders.table;
    settings.CDRV2 = folders.data;
    settings.CCONDV = "123456";
    settings.CAUDITR = "N";
    settings.CWFORMAT = " 999,999.999";
    settings.CDLIMIT = "12";
    settings.CWEDIT = "0";
    settings.CBTNW1 = settings.CBTNW2 = "0";
    settings.CFACTOR = "1";
    settings.CSOUND = "N";
    settings.CTABLE = "Group";
    settings.CRMK1 = "Document";
    settings.CRMK4 = "Description";
    user.CUSER = "OP1   ";
    // All twenty rights start granted; a test withdraws one by blanking its position.
    user.cTrustee = std::string(20, core::kRightGranted);
    using data::testing::addRecords;
    addRecords(folders, "Cartype",
               {{{"CODE", C("IN")}, {"NAME", C("ชั่งเข้า")}, {"QIN", N(5)}}, {{"CODE", C("OUT")}, {"NAME", C("ชั่งออก")}, {"QIN", N(0)}}});
    addRecords(folders, "Company",
               {{{"CODE", C("A1")}, {"NAME", C("Alpha")}}, {{"CODE", C("B2")}, {"NAME", C("Beta")}}});
    addRecords(folders, "Subcon", {{{"CODE", C("S1")}, {"NAME", C("Sub one")}}});
    addRecords(folders, "Product",
               {{{"CODE", C("P1")}, {"NAME", C("Sand")}}, {{"CODE", C("P2")}, {"NAME", C("Stone")}}});
  }

  // Must come before newTicket(), which uses the screen pointer unchecked. A second call destroys
  // the earlier screen, so references to it must not be kept.
  WeighingScreen& open() {
    screen = std::make_unique<WeighingScreen>(ScreenServices{session, settings, user, ui, sound, sounds, picker,
                                                             reader, printer});
    screen->setLineDialog(&lineDialog);
    EXPECT_TRUE(screen->open());
    return *screen;
  }

  // A new ticket with the given codes, saved.
  void newTicket(const char* type = "IN", const char* company = "A1", const char* sub = "S1") {
    screen->press(ImageButton::New);
    screen->vars().cCarType = type;
    screen->leaveCodeField(CodeKind::CarType);
    screen->vars().cCompany = company;
    screen->leaveCodeField(CodeKind::Company);
    screen->vars().cSubcon = sub;
    screen->leaveCodeField(CodeKind::Subcon);
    screen->PROGETU();
  }
  void weighLine(double tare, double gross, const char* product = nullptr) {
    // Only queues the step; the weights are set when the dialog next runs. Captures are by value
    // because this call has returned by then, but product is copied as a pointer, so its text must
    // live until that run.
    lineDialog.steps.push_back({[=](WeighingScreen& s) {
      if (product) s.line().cdProduct = product;
      s.line().cdTare = tare;
      s.line().cdGross = gross;
    }});
  }
  std::string consecCode() {
    // A workspace of its own leaves the session's record positions alone.
    rdd::Workspace ws;
    data::TableContext c{ws, ui, clock};
    EXPECT_TRUE(data::NET_USE(c, folders.table + "consec", false, 1));
    EXPECT_TRUE(ws.current().goTo(1));
    return trim(ws.current().get("CODE").value().text);
  }
  std::vector<std::vector<std::string>> auditRows() {
    rdd::WorkArea* a = session.tables().find("Audit");
    std::vector<std::vector<std::string>> rows;
    // Walks the session's own Audit area and leaves it at end of file.
    EXPECT_TRUE(a->goTop());
    while (!a->eof()) {
      std::vector<std::string> r;
      for (const char* f : {"TICKET", "DESCRIP", "OLDDATA", "NEWDATA"})
        r.push_back(trim(text::tis620ToUtf8(a->get(f).value().text)));
      rows.push_back(r);
      EXPECT_TRUE(a->skip(1));
    }
    return rows;
  }
  std::string var(const char* name) { return trim(text::tis620ToUtf8(session.env().get(name).string())); }

  data::testing::TempFolder root;
  data::SiteFolders folders;
  core::Settings settings;
  core::CurrentUser user;
  platform::FakeUi ui;
  platform::FakeClock clock{text::fromYmd(2024, 5, 1), {10, 0, 0, 0}};
  platform::FakeSound sound;
  core::EventSounds sounds{settings, sound};
  core::ProgramSession session{settings, user, ui, clock};
  RecordingPicker picker;
  ScriptedReader reader;
  RecordingPrinter printer;
  ScriptedLineDialog lineDialog;
  // Declared last so that it is destroyed first, while the services it was given still exist.
  std::unique_ptr<WeighingScreen> screen;
};

}  // namespace quiln::weighing::testing
