// quiln-admin print-ticket on a demo site: the PDF holds the ticket, and the site is unchanged;
// the Thai text of a ticket and of the reports copies back out of their PDFs as it was written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "runtime/text/tis620.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int sh(const std::string& command) { return std::system(command.c_str()); }

TEST(PrintTicketTool, DemoTicketToPdfChangingNothing) {
  const fs::path root = fs::temp_directory_path() / ("quiln-print-ticket-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path site = root / "site";
  std::ofstream(root / "password") << "demo12\n";
  const std::string admin = std::string("'") + QUILN_ADMIN + "'";
  ASSERT_EQ(sh(admin + " create-site --demo '" + site.string() + "' --password-file '" +
               (root / "password").string() + "' >/dev/null 2>&1"),
            0);
  const std::string ini = (site / "QUILN.INI").string();
  const std::string before = readAll(site / "data" / "Data.DBF");

  // The first ticket of the demo that is not marked deleted, nor its first line (the demo marks
  // some of either at random).
  int ticket = 0;
  const fs::path pdf = root / "ticket.pdf";
  const fs::path bar = root / "ticket.bar";
  for (int n = 1; n <= 40 && ticket == 0; ++n)
    if (sh(admin + " print-ticket --settings '" + ini + "' --ticket " + std::to_string(n) +
           " --dpi 200 --out '" + pdf.string() + "' 2>/dev/null") == 0 &&
        sh(admin + " print-ticket --settings '" + ini + "' --ticket " + std::to_string(n) +
           " --line 1 --serial --out '" + bar.string() + "' 2>/dev/null") == 0)
      ticket = n;
  ASSERT_GT(ticket, 0);
  ASSERT_EQ(sh("pdftotext -layout '" + pdf.string() + "' '" + (root / "t.txt").string() + "'"), 0);
  const std::string text = readAll(root / "t.txt");

  // The ticket's own record, from the table dump: its number, plate and the net of its lines.
  ASSERT_EQ(sh(admin + " dump '" + ini + "' Data > '" + (root / "data.txt").string() + "'"), 0);
  std::istringstream data(readAll(root / "data.txt"));
  std::string line, plate;
  char number[16];
  std::snprintf(number, sizeof number, "%010d", ticket);
  while (std::getline(data, line))
    if (line.find(std::string("TICKET=") + number) != std::string::npos) {
      std::smatch m;
      if (std::regex_search(line, m, std::regex("REMARK1=([0-9]+-[0-9]+)"))) plate = m[1];
    }
  EXPECT_NE(text.find(number), std::string::npos) << text;
  EXPECT_NE(text.find("Norvik Co.Ltd."), std::string::npos);
  EXPECT_NE(text.find("WEIGHING TICKET"), std::string::npos);
  ASSERT_FALSE(plate.empty());
  EXPECT_NE(text.find(plate), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex("[0-9]{1,3},[0-9]{3}")));  // the weights
  EXPECT_NE(text.find("กิโลกรัม"), std::string::npos);                       // the net weight in words
  EXPECT_EQ(text.find("บาท"), std::string::npos);                           // not as money

  // The serial ticket's text, CR LF ended.
  const fs::path err = root / "serial.err";
  ASSERT_EQ(sh(admin + " print-ticket --settings '" + ini + "' --ticket " + std::to_string(ticket) +
               " --line 1 --serial --out '" + bar.string() + "' 2>'" + err.string() + "'"),
            0)
      << readAll(err);
  const std::string serial = readAll(bar);
  EXPECT_EQ(serial.rfind("^XA", 0), 0u);
  EXPECT_NE(serial.find(std::string("TICKET ") + number + " / 0001^FS\r\n"), std::string::npos);

  EXPECT_EQ(readAll(site / "data" / "Data.DBF"), before) << "the print counter moved";
  EXPECT_NE(sh(admin + " print-ticket --settings '" + ini + "' --ticket 999999 --out '" +
               (root / "none.pdf").string() + "' 2>/dev/null"),
            0);
  fs::remove_all(root);
}

// The site's own words and a line holding every kind of Thai mark, drawn by the ticket template
// and by a columnar and a layout report: pdftotext gives them back exactly, where it used to
// give private-use forms for lowered marks, split SARA AM and shuffle stacked marks.
TEST(PrintTicketTool, ThaiTextOfATicketAndTheReportsCopiesBack) {
  const fs::path root = fs::temp_directory_path() / ("quiln-thai-text-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path site = root / "site";
  std::ofstream(root / "password") << "demo12\n";
  const std::string admin = std::string("'") + QUILN_ADMIN + "'";
  ASSERT_EQ(sh(admin + " create-site --demo '" + site.string() + "' --password-file '" +
               (root / "password").string() + "' >/dev/null 2>&1"),
            0);
  const std::string ini = (site / "QUILN.INI").string();
  const std::string everyMark =
      "ที่ ปั้น น้ำ ค่ำ ปู่ ผู้ ฝั่ง ฟ้า ปี่ กตัญญู ฐุ ศักดิ์ สิทธิ์ เก็บ กึ๋น ตื๊ด ฤๅษี พฺ สํ ก๎ ๆ ฯ";
  const std::string tisMark = quiln::text::utf8ToTis620(everyMark);
  std::ofstream(site / "table" / "Ticket1.txt", std::ios::binary | std::ios::app)
      << "H SAYR1   660    60 \"" << tisMark << "\"\r\n";
  {
    std::string report = readAll(site / "table" / "COMPANY.txt");
    const std::string head = "GHEAD TRIM(COMPANY)";
    const size_t at = report.find(head);
    ASSERT_NE(at, std::string::npos);
    report.replace(at, head.size(), "GHEAD '" + tisMark + "  '+TRIM(COMPANY)");
    std::ofstream(site / "table" / "COMPANY.txt", std::ios::binary | std::ios::trunc) << report;
  }
  auto textOf = [&](const fs::path& pdf) {
    const fs::path txt = pdf.string() + ".txt";
    EXPECT_EQ(sh("pdftotext '" + pdf.string() + "' '" + txt.string() + "'"), 0);
    return readAll(txt);
  };

  // The first ticket that is not marked deleted (the demo marks some at random): its company, its
  // plate's province and driver, the headings.
  const fs::path ticket = root / "ticket.pdf";
  int first = 0;
  for (int n = 1; n <= 40 && first == 0; ++n)
    if (sh(admin + " print-ticket --settings '" + ini + "' --ticket " + std::to_string(n) + " --out '" +
           ticket.string() + "' 2>/dev/null") == 0)
      first = n;
  ASSERT_GT(first, 0);
  char number[16];
  std::snprintf(number, sizeof number, "%010d", first);
  const std::string text = textOf(ticket);
  ASSERT_EQ(sh(admin + " dump '" + ini + "' Data > '" + (root / "data.txt").string() + "'"), 0);
  ASSERT_EQ(sh(admin + " dump '" + ini + "' Company > '" + (root / "company.txt").string() + "'"), 0);
  std::smatch m;
  const std::string data = readAll(root / "data.txt"), companies = readAll(root / "company.txt");
  const std::regex row(std::string("TICKET=") + number +
                       "\tDATE=[^\t]*\tTIME=[^\t]*\tCARTYPE=[^\t]*\t"
                       "COMPANY=([^\t]*)\tSUBCON=[^\t]*\tREMARK1=([^\t]*)\tREMARK2=([^\t]*)");
  ASSERT_TRUE(std::regex_search(data, m, row));
  const std::string code = m[1], plate = m[2], driver = m[3];
  ASSERT_TRUE(std::regex_search(companies, m, std::regex("CODE=" + code + "\tNAME=([^\t]*)")));
  const std::string company = m[1];
  for (const std::string& words :
       {everyMark, company, plate, driver, std::string("ใบชั่งน้ำหนัก"), std::string("น้ำหนักสุทธิ")})
    EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;

  // The columnar report by company and the daily layout report.
  const fs::path byCompany = root / "company.pdf", daily = root / "daily.pdf";
  for (const auto& [report, pdf] : {std::pair<std::string, fs::path>{"COMPANY", byCompany}, {"DDAILY", daily}})
    ASSERT_EQ(sh(admin + " report --settings '" + ini + "' --code " + report +
                 " --from 01/01/2000 --to 31/12/2099 --out '" + pdf.string() + "' >/dev/null 2>&1"),
              0)
        << report;
  const std::string report = textOf(byCompany);
  EXPECT_NE(report.find(everyMark + "  " + code), std::string::npos) << report;
  // The group heading with the marks before the name is cut to its width: a long name loses its end.
  for (const std::string& words : {std::string("รายงานการชั่งแยกตามบริษัท"), std::string("น้ำหนักสุทธิ"),
                                   std::string("หินเบอร์ 3/4")})
    EXPECT_NE(report.find(words), std::string::npos) << words << "\n" << report;
  const std::string layout = textOf(daily);
  for (const std::string& words : {company, std::string("รายการชั่งประจำวัน"), std::string("ตั้งแต่วันที่")})
    EXPECT_NE(layout.find(words), std::string::npos) << words << "\n" << layout;
  fs::remove_all(root);
}

}  // namespace
