/*
 * Writes table files into a temporary folder and then opens them through a program session, so
 * report code works on tables read from disk. The constructor sets the settings, clock and code
 * tables; a test then adds tickets and report files, and open() builds the session, selection,
 * binding and context from them. Tests change the public members directly: settings at any point
 * before the run, the selection after open(). workRows() reads the result back.
 */
#pragma once
// A small site for report tests: code tables, tickets with their lines, report files, and a
// program session with the report tables open.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/program_session.h"
#include "core/rights.h"
#include "core/settings.h"
#include "data/site.h"
#include "data/testing/site.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"
#include "reports/selection.h"
#include "reports/work_table.h"
#include "runtime/dbf/table.h"
#include "runtime/text/tis620.h"

namespace quiln::reports::testing {

// Braced values go by position and tare comes before gross: {"P1", 1, 5} has a tare of 1, a gross
// of 5 and so a net of 4.
struct TestLine {
  std::string product;
  double tare = 0, gross = 0;
  bool deleted = false;
};

// The key that joins a ticket to its lines is not given here; addTickets makes it. The deleted
// mark covers the ticket's own record, and each line has its own mark.
struct TestTicket {
  std::string ticket;
  text::Date date;
  std::string time;
  std::string cartype, company, subcon = "S1", staff = "ADMIN";
  std::vector<TestLine> lines;
  bool deleted = false;
};

inline text::Date day(int d) { return text::fromYmd(2024, 3, d); }

class ReportSite {
 public:
  ReportSite() : folders(data::testing::makeSite(root)) {
    settings.CDRV1 = folders.table;
    settings.CDRV2 = folders.data;
    settings.CDRV3 = folders.backup;
    settings.CDRV4 = folders.work;
    settings.CHLINE = "Test Weighbridge";
    settings.CFONT1 = settings.CFONT2 = settings.CFONT3 = "Tahoma";
    settings.CHEIGHT1 = settings.CHEIGHT2 = settings.CHEIGHT3 = "-16";
    settings.CWIDTH1 = settings.CWIDTH2 = settings.CWIDTH3 = "0";
    settings.CPEN1 = "1";
    settings.CPEN2 = "2";
    settings.CPEN3 = "3";
    settings.TMARGIN = settings.BMARGIN = settings.LMARGIN = settings.RMARGIN = "0.5";
    settings.CPAGEL = "45";
    settings.CPLENGHT = " 35";
    // Doubles the font height: -16 reaches the canvas as -32.
    settings.CPRNFAC = 2;
    user.CUSER = "ADMIN ";
    // This is the today that initialSelection gets, so a test with tickets on other days has to
    // change the selection's dates.
    clock.set(day(10), platform::TimeOfDay{9, 0, 0, 0});
    addCodes("Cartype", {{"IN", "Incoming"}, {"OUT", "Outgoing"}});
    addCodes("Company", {{"C1", "First Co"}, {"C2", "Second Co"}, {"C3", "Third Co"}});
    addCodes("Product", {{"P1", "Sand"}, {"P2", "Stone"}, {"P3", "Gravel"}});
    addCodes("Subcon", {{"S1", "Lorry"}});
    addCodes("Userlist", {{"ADMIN", "Admin"}});
  }

  // A code listed in deleted is still appended and then marked, so its record remains in the
  // table. Names are converted to TIS-620, codes are stored as given.
  void addCodes(const std::string& table, const std::vector<std::pair<std::string, std::string>>& rows,
                const std::vector<std::string>& deleted = {}) {
    const data::TableDef* def = data::findTable(table);
    auto t = openTable(data::tablePath(folders, *def));
    for (const auto& [code, name] : rows) {
      ASSERT_TRUE(t->append());
      ASSERT_TRUE(t->put("CODE", dbf::Value::character(code)));
      ASSERT_TRUE(t->put("NAME", dbf::Value::character(text::utf8ToTis620(name))));
      for (const auto& d : deleted)
        if (d == code) {
          ASSERT_TRUE(t->setDeleted(true));
        }
    }
    // Closing ends the exclusive hold before reindexTable works on the same table.
    ASSERT_TRUE(t->close());
    ASSERT_TRUE(data::reindexTable(folders, *def));
  }

  void addTickets(const std::vector<TestTicket>& tickets) {
    auto head = openTable(data::tablePath(folders, *data::findTable("Data")));
    auto lines = openTable(data::tablePath(folders, *data::findTable("WData")));
    for (const TestTicket& tk : tickets) {
      char indent[24];
      // The date plus a running number, 202403100000001 for a first ticket on day(10). The number
      // goes on across calls, so a second call does not repeat a key.
      std::snprintf(indent, sizeof indent, "%s%07d", text::dtos(tk.date).c_str(), ++serial_);
      ASSERT_TRUE(head->append());
      ASSERT_TRUE(head->put("TICKET", dbf::Value::character(tk.ticket)));
      ASSERT_TRUE(head->put("DATE", dbf::Value::ofDate(tk.date)));
      ASSERT_TRUE(head->put("TIME", dbf::Value::character(tk.time)));
      ASSERT_TRUE(head->put("CARTYPE", dbf::Value::character(tk.cartype)));
      ASSERT_TRUE(head->put("COMPANY", dbf::Value::character(tk.company)));
      ASSERT_TRUE(head->put("SUBCON", dbf::Value::character(tk.subcon)));
      ASSERT_TRUE(head->put("STAFF", dbf::Value::character(tk.staff)));
      ASSERT_TRUE(head->put("INDENT", dbf::Value::character(indent)));
      if (tk.deleted) {
          ASSERT_TRUE(head->setDeleted(true));
        }
      int item = 0;
      for (const TestLine& l : tk.lines) {
        char rec[64], it[16];
        std::snprintf(rec, sizeof rec, "%s%02d", indent, ++item % 100);
        std::snprintf(it, sizeof it, "%04d", item % 10000);
        ASSERT_TRUE(lines->append());
        ASSERT_TRUE(lines->put("INDENT", dbf::Value::character(indent)));
        ASSERT_TRUE(lines->put("RECORD", dbf::Value::character(rec)));
        ASSERT_TRUE(lines->put("ITEM", dbf::Value::character(it)));
        ASSERT_TRUE(lines->put("DATE", dbf::Value::ofDate(tk.date)));
        ASSERT_TRUE(lines->put("PRODUCT", dbf::Value::character(l.product)));
        ASSERT_TRUE(lines->put("TARE", dbf::Value::numeric(l.tare, 10, 3)));
        ASSERT_TRUE(lines->put("GROSS", dbf::Value::numeric(l.gross, 10, 3)));
        if (l.deleted) {
          ASSERT_TRUE(lines->setDeleted(true));
        }
      }
    }
    ASSERT_TRUE(head->close());
    ASSERT_TRUE(lines->close());
    ASSERT_TRUE(data::reindexTable(folders, *data::findTable("Data")));
    ASSERT_TRUE(data::reindexTable(folders, *data::findTable("WData")));
  }

  // A report file in the table folder (UTF-8 text given, stored as TIS-620, lines ended CR LF) and
  // its RepList record.
  void addReport(const std::string& code, const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream out(folders.table + code + ".txt", std::ios::binary);
    for (const std::string& l : lines) out << text::utf8ToTis620(l) << "\r\n";
    out.close();
    // The code names both file and record. A second call with the same code replaces the file but
    // appends another record.
    addCodes("RepList", {{code, name}});
  }

  // The session with the report tables open and the selection at its initial values.
  void open() {
    session = std::make_unique<core::ProgramSession>(settings, user, ui, clock);
    ASSERT_TRUE(openReportTables(session->tableContext(), folders, "Lorry"));
    // Follows openReportTables because it takes the session's tables. It replaces the whole
    // selection, so changes made before open() are lost.
    selection = initialSelection(session->tables(), clock.today());
    binding = std::make_unique<SelectionBinding>(session->env(), selection);
    context = std::make_unique<ReportContext>(
        ReportContext{session->tableContext(), session->env(), folders, "ADMIN", selection, {}});
  }

  // The work table's records in index order, one text each: TICKET ITEM PRODUCT.
  std::vector<std::string> workRows() {
    std::vector<std::string> rows;
    // Without a work table the list is empty. The walk leaves RepData at its end and gives texts
    // such as 0000000001 0001 P1.
    rdd::WorkArea* rep = session->tables().find("RepData");
    if (rep == nullptr) return rows;
    EXPECT_TRUE(rep->goTop());
    while (!rep->eof()) {
      auto trim = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
      };
      rows.push_back(trim(rep->get("TICKET").value().text) + " " + rep->get("ITEM").value().text + " " +
                     trim(rep->get("PRODUCT").value().text));
      EXPECT_TRUE(rep->skip(1));
    }
    return rows;
  }

  // Declared before folders, which is initialised from it. Members are destroyed in reverse order,
  // so context and binding end before selection and session, and root goes last.
  data::testing::TempFolder root;
  data::SiteFolders folders;
  core::Settings settings;
  core::CurrentUser user;
  platform::FakeUi ui;
  platform::FakeClock clock;
  std::unique_ptr<core::ProgramSession> session;
  ReportSelection selection;
  std::unique_ptr<SelectionBinding> binding;
  std::unique_ptr<ReportContext> context;

 private:
  // The exclusive open is why codes and tickets are added before open(). EXPECT is used because
  // ASSERT cannot stand in a function that returns a value.
  static std::unique_ptr<dbf::Table> openTable(const std::string& path) {
    dbf::TableOptions exclusive;
    exclusive.exclusive = true;
    auto t = dbf::Table::open(path, exclusive);
    EXPECT_TRUE(t.ok()) << path;
    return std::move(t.value());
  }
  int serial_ = 0;
};

}  // namespace quiln::reports::testing
