// The runs with fakes: which template, counting and auditing, preview, the serial ticket, and
// templates that would keep a run from ending.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/ports/serial_port.h"
#include "printing/testing/print_fixture.h"
#include "runtime/expr/error.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"

namespace quiln::printing {
namespace {

using testing::PrintFixture;
using testing::TicketLine;

const char* const kDocument = "H SAYR1    10    10 \"TICKET \" + HEAD->TICKET\r\n";

std::string tis(const char* utf8) { return text::utf8ToTis620(utf8); }

double headCount(PrintFixture& f) {
  return f.session.tables().find("Head")->get("PRINT")->number;
}

TEST(TemplateChoice, WeighingTypeFileBeforeSiteWide) {
  PrintFixture f;
  f.makeTicket("TR10", {{"P1", "", 10, 1}});
  EXPECT_EQ(templateFile(*f.ctx, 1), f.folder() + "Ticket1.txt");
  EXPECT_EQ(templateFile(*f.ctx, -1), f.folder() + "Ticket.Bar");
  f.writeTemplate("TR101.txt", kDocument);
  f.writeTemplate("TR10.Bar", "\"x\"\r\n");
  EXPECT_EQ(templateFile(*f.ctx, 1), f.folder() + "TR101.txt");
  EXPECT_EQ(templateFile(*f.ctx, 2), f.folder() + "Ticket2.txt");
  EXPECT_EQ(templateFile(*f.ctx, -1), f.folder() + "TR10.Bar");
  EXPECT_EQ(templateFile(*f.ctx, 0), f.folder() + "detail.txt");
}

TEST(DocumentRun, CountsEachPrintAndAuditsReprintsUpTo99) {
  PrintFixture f;
  f.makeTicket("TR10", {{"P1", "", 10, 1}});
  f.writeTemplate("Ticket1.txt", kDocument);
  for (int i = 0; i < 3; ++i) PROPRN(*f.ctx, 1);
  EXPECT_EQ(headCount(f), 3);
  ASSERT_EQ(f.audits.size(), 2u);
  EXPECT_EQ(f.audits[0].newData, tis("พิมพ์ครั้งที่  2"));
  EXPECT_EQ(f.audits[1].newData, tis("พิมพ์ครั้งที่  3"));
  EXPECT_EQ(f.audits[1].oldData, tis("พิมพ์เอกสาร"));
  EXPECT_EQ(f.audits[1].description, tis("การพิมพ์เอกสารซ้ำ"));
  EXPECT_EQ(f.audits[1].ticket.substr(0, 7), "0000123");
  EXPECT_EQ(f.device.jobs.at(0).printer, QStringLiteral("Ticket"));
  EXPECT_EQ(f.sound.tones.size(), 9u);

  rdd::WorkArea* head = f.session.tables().find("Head");
  (void)head->lockRecord();
  (void)head->put("PRINT", rdd::KeyValue::numeric(98, 2, 0));
  (void)head->unlockAll();
  f.audits.clear();
  PROPRN(*f.ctx, 1);
  PROPRN(*f.ctx, 1);
  EXPECT_EQ(headCount(f), 99);
  ASSERT_EQ(f.audits.size(), 2u);
  EXPECT_EQ(f.audits[1].newData, tis("พิมพ์ครั้งที่ 99"));
}

TEST(DocumentRun, PrintThatProducedNothingIsNotCounted) {
  PrintFixture f;
  f.makeTicket("TR10", {{"P1", "", 10, 1}});
  f.writeTemplate("Ticket1.txt", kDocument);
  f.device.installed = {QStringLiteral("Office")};  // no "Ticket": beep, dialog cancelled
  PROPRN(*f.ctx, 1);
  EXPECT_EQ(f.device.beeps, 1);
  EXPECT_TRUE(f.device.jobs.empty());
  f.device.installed = {QStringLiteral("Ticket")};
  f.device.printed = false;  // preview closed without printing
  PROPRN(*f.ctx, 1);
  PROPRN(*f.ctx, 1);
  EXPECT_EQ(headCount(f), 0);
  EXPECT_TRUE(f.audits.empty());
  f.device.printed = true;
  PROPRN(*f.ctx, 1);
  EXPECT_EQ(headCount(f), 1);
}

TEST(DocumentRun, PreviewUnlessPrinterSettingBeginsWithN) {
  PrintFixture f;
  f.makeTicket("TR10", {{"P1", "", 10, 1}});
  f.writeTemplate("Ticket1.txt", kDocument);
  f.writeTemplate("detail.txt", "SAYR1    10    10 DETAIL->ITEM\r\n");
  f.ctx->printer = "N";
  PROPRN(*f.ctx, 1);
  PROPRN2(*f.ctx, true);
  f.ctx->printer = "Y";
  PROPRN(*f.ctx, 1);
  PROPRN2(*f.ctx, true);
  PROPRN2(*f.ctx, false);  // the line dialog's save-and-print
  ASSERT_EQ(f.device.jobs.size(), 5u) << (f.messages.empty() ? "" : f.messages[0]);
  EXPECT_FALSE(f.device.jobs[0].preview);
  EXPECT_FALSE(f.device.jobs[1].preview);
  EXPECT_TRUE(f.device.jobs[2].preview);
  EXPECT_TRUE(f.device.jobs[3].preview);
  EXPECT_FALSE(f.device.jobs[4].preview);
  EXPECT_EQ(f.device.jobs[1].printer, QStringLiteral("Ticket2"));
}

TEST(LineRun, CountsTheLineAndAuditsWithItsNumber) {
  PrintFixture f;
  f.makeTicket("TR10", {{"P1", "", 10, 1}, {"P2", "", 20, 2}});
  f.writeTemplate("detail.txt", "SAYR1    10    10 DETAIL->ITEM\r\n");
  rdd::WorkArea* detail = f.session.tables().find("Detail");
  (void)detail->skip(1);
  PROPRN2(*f.ctx, false);
  PROPRN2(*f.ctx, false);
  EXPECT_EQ(detail->get("PRINT")->number, 2);
  ASSERT_EQ(f.audits.size(), 1u);
  EXPECT_EQ(f.audits[0].oldData, tis("รายการที่ 0002"));
  EXPECT_EQ(f.audits[0].description, tis("การพิมพ์บัตรชั่งซ้ำ"));
  EXPECT_EQ(f.device.jobs[0].canvas->calls.at(1), "text 30 30 L \"0002\" EucrosiaUPC/-30/0");
}

// No printer takes the job (none installed, the dialog cancelled): the run goes through to its end on
// a canvas that draws nothing, and that is no print.
TEST(LineRun, AJobNoPrinterTakesIsNotCounted) {
  PrintFixture f;
  f.makeTicket("TR10", {{"P1", "", 10, 1}});
  f.writeTemplate("detail.txt", "SAYC1    10    10 DETAIL->ITEM\r\n");
  f.device.installed.clear();
  PROPRN2(*f.ctx, false);
  EXPECT_TRUE(f.device.jobs.empty());
  EXPECT_EQ(f.session.tables().find("Detail")->get("PRINT")->number, 0);
  EXPECT_TRUE(f.audits.empty());
  EXPECT_TRUE(f.messages.empty()) << f.messages[0];
}

TEST(Runs, MessagesForDeletedAndMissing) {
  PrintFixture f;
  f.makeTicket("TR10", {{"P1", "", 10, 1, true}});
  PROPRN(*f.ctx, 1);
  PROPRN2(*f.ctx, true);
  BARPRN(*f.ctx);
  rdd::WorkArea* detail = f.session.tables().find("Detail");
  (void)detail->lockRecord();
  (void)detail->setDeleted(false);
  (void)detail->unlockAll();
  PROPRN2(*f.ctx, true);
  BARPRN(*f.ctx);
  const std::string doc = "  ส่วนการพิมพ์เอกสาร|";
  const std::string card = "  ส่วนการพิมพ์บัตรชั่ง|";
  EXPECT_EQ(f.messages, (std::vector<std::string>{
                            doc + "ไม่พบฟอร์ม " + f.folder() + "Ticket1.txt",
                            doc + "  ข้อมูลถูกสั่งลบ",
                            card + "ข้อมูลถูกทำเครื่องหมายลบ",
                            doc + "ไม่พบฟอร์ม " + f.folder() + "detail.txt",
                            card + "ไม่พบรูปแบบบัตรชั่ง",
                        }));
  EXPECT_TRUE(f.device.jobs.empty());
}

// A line of a ticket document template, its fields in their columns.
std::string docLine(char section, const char* command, const char* row, const char* column,
                    const std::string& expression = {}) {
  char head[32];
  std::snprintf(head, sizeof head, "%c %-5s %5s %5s ", section, command, row, column);
  return head + expression + "\r\n";
}

// Stops a run that would not end: a ticket of a few lines never needs 50 pages.
class RunawayGuard : public platform::RecordingCanvas {
 public:
  int pages = 0;
  bool* endedOut = nullptr;
  void beginPage() override {
    if (++pages > 50) throw std::runtime_error("the run does not end");
    RecordingCanvas::beginPage();
  }
  bool end() override {
    if (endedOut) *endedOut = true;
    return RecordingCanvas::end();
  }
};

std::string runError(PrintFixture& f) {
  try {
    PROPRN(*f.ctx, 1);
  } catch (const expr::RuntimeError& e) {
    return e.what();
  }
  return "no error";
}

TEST(DocumentRun, APageThatCanTakeNoLineEndsTheRunNamingTheLineThatSetItsSize) {
  const std::string title = docLine('H', "SAYR1", "10", "10", "HEAD->TICKET");
  const std::string dtmax = "): DTMAX";
  const struct {
    const char* what;
    std::string text;
    std::string error;  // after the template's path
  } cases[] = {
      {"DTMAX of 0 lines", title + docLine('H', "DTMAX", "0", "30"), ", line 2" + dtmax},
      {"blank DTMAX", title + "H DTMAX\r\n", ", line 2" + dtmax},
      {"DTMAX under half a line", title + docLine('H', "DTMAX", "0.4", "30"), ", line 2" + dtmax},
      {"cLineMax := 0 in the header",
       title + docLine('H', "SAY", "0", "0", "cLineMax := 0") + docLine('D', "SAYR1", "50", "10", "DETAIL->ITEM"),
       ", line 2): cLineMax"},
      {"a text cLineMax", title + docLine('H', "SAY", "0", "0", "cLineMax := \"8\""), ", line 2): cLineMax"},
      {"cLineMax := 0 on the second page",
       title + docLine('H', "DTMAX", "2", "30") + docLine('S', "SAY", "0", "0", "cLineMax := nPage - 2") +
           docLine('D', "SAYR1", "50", "10", "DETAIL->ITEM"),
       ", line 3): cLineMax"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PrintFixture f;
    f.makeTicket("TR10", {{"P1", "", 10, 1}, {"P2", "", 10, 1}, {"P3", "", 10, 1}});
    f.writeTemplate("Ticket1.txt", c.text);
    // The run owns the canvas and frees it before it returns: whether it was ended is kept here.
    bool opened = false;
    bool ended = false;
    f.ctx->canvas = [&] {
      auto canvas = std::make_unique<RunawayGuard>();
      canvas->endedOut = &ended;
      opened = true;
      return canvas;
    };
    const std::string error = runError(f);
    EXPECT_NE(error.find("No ticket line fits a page (" + f.folder() + "Ticket1.txt" + c.error),
              std::string::npos)
        << error;
    ASSERT_TRUE(opened);
    EXPECT_FALSE(ended);
    EXPECT_EQ(headCount(f), 0);
    EXPECT_EQ(f.session.tables().find("DocPrn"), nullptr);
  }
}

TEST(DocumentRun, ATemplateThatMovesDetailBackEndsTheRunNamingItsLine) {
  PrintFixture f;
  f.makeTicket("TR10", {{"P1", "", 10, 1}, {"P2", "", 10, 1}, {"P3", "", 10, 1}});
  f.writeTemplate("Ticket1.txt", docLine('D', "SAYR1", "50", "10", "DETAIL->ITEM") +
                                     docLine('D', "SAY", "0", "0", "Detail->(DBSKIP(-1))"));
  f.ctx->canvas = [] { return std::make_unique<RunawayGuard>(); };
  const std::string error = runError(f);
  EXPECT_NE(error.find("the template moves Detail back (" + f.folder() + "Ticket1.txt, line 2): DETAIL"),
            std::string::npos)
      << error;
}

TEST(TemplateFile, IsReadLineByLineAndRefusedPastItsLimits) {
  PrintFixture f;
  // A line far wider than the work table keeps its first 200 characters; a CR before the LF is
  // the line end's, wherever the piece boundaries fall.
  std::string wide = "H SAYR1    10    10 \"" + std::string(300000, 'x') + "\"\r\n";
  f.writeTemplate("wide.txt", wide + "F LINE1\r\n\r\n");
  const auto lines = readTemplateFile(f.folder() + "wide.txt");
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (std::vector<std::string>{wide.substr(0, 200), "F LINE1", ""}));
  EXPECT_EQ(templateLines("ab\r\ncd\r\r\nef"), (std::vector<std::string>{"ab", "cd\r", "ef"}));

  auto refused = [&](const std::string& name) {
    try {
      (void)readTemplateFile(f.folder() + name);
    } catch (const expr::RuntimeError& e) {
      return std::string(e.what());
    }
    return std::string("read");
  };
  f.writeTemplate("many.txt", std::string(kMaxTemplateLines, '\n') + "H SAYR1\r\n");
  EXPECT_NE(refused("many.txt").find("many.txt, line " + std::to_string(kMaxTemplateLines + 1) + ")"),
            std::string::npos);
  f.writeTemplate("enough.txt", std::string(kMaxTemplateLines, '\n'));
  EXPECT_EQ(refused("enough.txt"), "read");
  // 4 GB of one line without an end: refused once the reading passes the limit, the file never
  // held in memory.
  const std::string huge = f.folder() + "huge.txt";
  { std::ofstream(huge, std::ios::binary) << "H SAYR1    10    10 \"x\"\n"; }
  std::filesystem::resize_file(huge, 4ull << 30);
  EXPECT_NE(refused("huge.txt").find("huge.txt, line 2)"), std::string::npos);

  // The run says so before it touches the work table.
  std::filesystem::rename(huge, f.folder() + "Ticket1.txt");
  f.makeTicket("TR10", {{"P1", "", 10, 1}});
  EXPECT_NE(runError(f).find("Template longer than"), std::string::npos);
  EXPECT_EQ(f.session.tables().find("DocPrn"), nullptr);
  EXPECT_TRUE(f.device.jobs.empty());
}

class RecordingPort : public platform::SerialPort {
 public:
  std::vector<std::string>& log;
  explicit RecordingPort(std::vector<std::string>& l) : log(l) {}
  bool open(int port, int in, int out) override {
    log.push_back("open " + std::to_string(port) + " " + std::to_string(in) + " " +
                  std::to_string(out));
    open_ = true;
    return true;
  }
  bool setMode(std::string_view mode) override {
    log.push_back("mode " + std::string(mode));
    return true;
  }
  std::string read() override { return {}; }
  int write(std::string_view bytes) override {
    log.push_back("write " + std::string(bytes));
    return static_cast<int>(bytes.size());
  }
  int takeErrors() override { return 0; }
  void close() override {
    log.push_back("close");
    open_ = false;
  }
  bool isOpen() const override { return open_; }

 private:
  bool open_ = false;
};

TEST(SerialRun, SendsEachNonEmptyLineWithCrLfAPauseAfterEveryLine) {
  PrintFixture f;
  f.makeTicket("TR10", {{"P1", "", 10, 1}});
  f.writeTemplate("TR10.Bar", "\"^XA\"\r\n  \"ITEM \" + DETAIL->ITEM\r\n\r\n\"P \" + DETAIL->PRODUCT\r\n\"^XZ\"\r\n");
  std::vector<std::string> log;
  int paused = 0;
  f.ctx->barcode = 3;
  f.ctx->ports[2] = "09600,E,7,1,002,005,005";
  f.ctx->serialPort = [&] { return std::make_unique<RecordingPort>(log); };
  f.ctx->pause = [&](int ms) { paused += ms; };
  BARPRN(*f.ctx);
  EXPECT_EQ(log, (std::vector<std::string>{"open 3 1024 1024", "mode 9600,E,7,1", "write ^XA\r\n",
                                           "write ITEM 0001\r\n",
                                           "write P P1                  \r\n", "write ^XZ\r\n",
                                           "close"}));
  EXPECT_EQ(paused, 500);
  EXPECT_EQ(f.sound.tones.size(), 3u);
  EXPECT_EQ(headCount(f), 0);
  EXPECT_EQ(platform::serialModeOf("19200,N,8,1"), "19200,N,8,1");
}

}  // namespace
}  // namespace quiln::printing
