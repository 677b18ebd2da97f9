// The runs with fakes: which template, counting and auditing, preview, the serial ticket.
#include <gtest/gtest.h>

#include "platform/ports/serial_port.h"
#include "printing/tests/print_fixture.h"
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
  EXPECT_EQ(serialMode(1, "19200,N,8,1"), "COM1:19200,N,8,1");
}

}  // namespace
}  // namespace quiln::printing
