/*
 * Gives archive tests a temporary site, a Housekeeping over it and helpers to fill and read its
 * tables. Tests describe tickets as Ticket values, and add writes them with their lines through a
 * workspace of its own, closing it before the code under test runs. That code works through ws,
 * with its messages and sounds recorded by the fake Ui and the sounds list. Results are then read
 * back from the table files through a fresh workspace, so they show what reached the files rather
 * than what an open work area holds.
 */
#pragma once
// A site in a temporary folder with tickets and lines written straight into Data and WData, a fake
// Ui and clock, and a second workspace standing for another workstation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/testing/site.h"
#include "maintenance/housekeeping.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"
#include "runtime/rdd/workarea.h"

namespace quiln::maintenance::testing {

// The number needs at least five characters, since add takes its last five for the link. With
// lines at 0 just the header is written, and deleted marks the header and its lines alike.
struct Ticket {
  std::string number;
  text::Date date;
  std::string time = "08:00:00";
  bool deleted = false;
  int lines = 1;
  int print = 1;
  std::string staff = "ADM";
};

class ArchiveTest : public ::testing::Test {
 protected:
  // The order of these members matters: each is built from those above it (site from root, tables
  // from ws, ui and clock, hk from tables and site), and destruction runs backwards, so the folder
  // outlives what uses it.
  data::testing::TempFolder root;
  data::SiteFolders site = data::testing::makeSite(root);
  rdd::Workspace ws;
  rdd::Workspace other;
  platform::FakeUi ui;
  platform::FakeClock clock{text::fromYmd(2024, 5, 20), {9, 0, 0, 0}};
  data::TableContext tables{ws, ui, clock};
  std::vector<int> sounds;
  Housekeeping hk{tables, site, [this](int n) { sounds.push_back(n); }};

  static text::Date d(int day, int month = 5) { return text::fromYmd(2024, month, day); }

  // Goes round the TableContext, so neither its messages nor its waiting play a part. The table
  // name must be one the catalogue knows, as the result of findTable is dereferenced at once.
  rdd::WorkArea& openPlain(rdd::Workspace& w, int n, const char* table) {
    rdd::WorkArea& a = w.area(n);
    const data::TableDef& def = *data::findTable(table);
    EXPECT_TRUE(a.use(data::tablePath(site, def)));
    EXPECT_TRUE(a.openIndex(data::indexPath(site, def)));
    return a;
  }

  void add(const std::vector<Ticket>& tickets) {
    rdd::WorkArea& h = openPlain(other, 1, "Data");
    rdd::WorkArea& l = openPlain(other, 2, "WData");
    for (const Ticket& t : tickets) {
      // The link between header and lines: number "0000000001" on 1 May 2024 gives "20240501" +
      // "00" + "00001", that is "202405010000001". Tickets of one day must therefore differ in
      // their last five digits.
      const std::string indent = text::dtos(t.date) + "00" + t.number.substr(t.number.size() - 5);
      ASSERT_TRUE(h.append());
      ASSERT_TRUE(h.put("TICKET", dbf::Value::character(t.number)));
      ASSERT_TRUE(h.put("DATE", dbf::Value::ofDate(t.date)));
      ASSERT_TRUE(h.put("TIME", dbf::Value::character(t.time)));
      ASSERT_TRUE(h.put("INDENT", dbf::Value::character(indent)));
      ASSERT_TRUE(h.put("PRINT", dbf::Value::numeric(t.print)));
      ASSERT_TRUE(h.put("STAFF", dbf::Value::character(t.staff)));
      // The sum of the lines written below, 1000.5 each: two lines give 2001.
      ASSERT_TRUE(h.put("GROSS", dbf::Value::numeric(1000.5 * t.lines)));
      ASSERT_TRUE(h.setDeleted(t.deleted));
      ASSERT_TRUE(h.unlockAll());
      for (int i = 1; i <= t.lines; ++i) {
        ASSERT_TRUE(l.append());
        ASSERT_TRUE(l.put("INDENT", dbf::Value::character(indent)));
        ASSERT_TRUE(l.put("RECORD", dbf::Value::character(indent.substr(0, 14) + std::to_string(i))));
        // Four characters wide for up to nine lines: "0001" to "0009".
        ASSERT_TRUE(l.put("ITEM", dbf::Value::character("000" + std::to_string(i))));
        ASSERT_TRUE(l.put("DATE", dbf::Value::ofDate(t.date)));
        ASSERT_TRUE(l.put("PRODUCT", dbf::Value::character("P" + std::to_string(i))));
        ASSERT_TRUE(l.put("GROSS", dbf::Value::numeric(1000.5)));
        ASSERT_TRUE(l.setDeleted(t.deleted));
        ASSERT_TRUE(l.unlockAll());
      }
    }
    ASSERT_TRUE(other.closeAll());
  }

  // "number[*] print staff" per ticket of a table file, in natural order (lines: "indent/item").
  std::vector<std::string> rows(const std::string& path, bool lines = false) {
    std::vector<std::string> out;
    // No index is opened, which is what gives the natural order, and marked records are listed
    // too.
    rdd::Workspace w;
    rdd::WorkArea& a = w.area(1);
    EXPECT_TRUE(a.use(path));
    EXPECT_TRUE(a.goTop());
    for (; !a.eof(); (void)a.skip(1)) {
      std::string r;
      if (lines) {
        r = a.get(a.fieldIndex("INDENT")).text + "/" + a.get(a.fieldIndex("ITEM")).text;
      } else {
        r = a.get(a.fieldIndex("TICKET")).text;
        r += a.deleted() ? "* " : " ";
        // A ticket printed twice by SOM reads "0000000001 2 SOM", and "0000000001* 2 SOM" once
        // marked. STAFF is cut to three characters to drop the field's padding.
        r += std::to_string(static_cast<int>(a.get(a.fieldIndex("PRINT")).number)) + " " +
             a.get(a.fieldIndex("STAFF")).text.substr(0, 3);
      }
      out.push_back(r);
    }
    EXPECT_TRUE(a.close());
    return out;
  }
  std::vector<std::string> tickets() { return rows(data::tablePath(site, *data::findTable("Data"))); }
  // Includes lines marked as deleted, which rows does not tell apart.
  size_t lineCount() { return rows(data::tablePath(site, *data::findTable("WData")), true).size(); }

  std::vector<QString> texts() const {
    std::vector<QString> t;
    for (const auto& s : ui.shown()) t.push_back(s.text);
    return t;
  }
};

}  // namespace quiln::maintenance::testing
