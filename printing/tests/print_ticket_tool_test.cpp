// quiln-admin print-ticket on a demo site: the PDF holds the ticket, and the site is unchanged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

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
  EXPECT_NE(text.find("บาท"), std::string::npos);                           // the amount in words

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

}  // namespace
