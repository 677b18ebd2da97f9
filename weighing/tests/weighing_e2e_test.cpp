// The real quiln under Xvfb on a fresh demo site, by keyboard only: log in, open the weighing screen,
// start a ticket, type existing type, company and third codes, save, add two lines with the weigh
// buttons, leave; then the tables as quiln-admin dumps them. Screenshots of the weighing screen and
// the line dialog are kept in the site folder when the test fails. Skipped only when Xvfb, xdotool or
// the accessibility bus is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>

#include "platform/testing/pdf_words.h"
#include "runtime/testing/support.h"
#include "shell/testing/e2e.h"

namespace {
namespace fs = std::filesystem;

namespace e2e = quiln::testing::e2e;

using e2e::Widget;
using quiln::testing::readAll;
using quiln::platform::testing::missingWords;
using quiln::platform::testing::pdfWords;
using quiln::platform::testing::PdfWord;

// The weighing screen's print button on a machine where no printer is named "Ticket": the print
// dialog on the file printer, then its preview, whose print button writes file without asking
// again. Steps "dialog", "preview" and "printed" as they are reached.
void printToFile(e2e::Desktop& d, const Widget& print, const fs::path& file, e2e::Steps& step,
                 const fs::path& previewShot) {
  std::string dialog;
  for (int attempt = 0; attempt < 3 && dialog.empty(); ++attempt) {
    d.press(print);
    dialog = d.window("^Print$", e2e::kPatience / 3);
  }
  if (dialog.empty()) return;
  step("dialog");
  d.focus(dialog);
  const std::string preview = d.pressUntil(dialog, "^ส่วนการพิมพ์เอกสาร$", {"Return"});
  if (preview.empty()) return;
  step("preview");
  d.screenshot(previewShot);
  d.focus(preview);
  if (!d.pressUntilDone({"alt+Thai_phophan"}, [&] { return fs::exists(file) && d.gone(preview, e2e::Seconds(1)); }))
    return;
  step("printed");
}

TEST(WeighingEndToEnd, ATicketWithTwoWeighedLinesByKeyboard) {
  if (const std::string missing = e2e::missingTools(); !missing.empty()) GTEST_SKIP() << "missing: " << missing;
  const fs::path root = e2e::freshFolder("quiln_weighing_e2e");
  const fs::path site = root / "site";
  std::string created;
  ASSERT_TRUE(e2e::createDemoSite(QUILN_ADMIN, site, "demo12", &created)) << created;
  // The weigh buttons take the simulated reading here, not the demo's live indicator.
  e2e::changeSetting(site, "Live=Y", "Live=N");

  e2e::Desktop d;
  ASSERT_EQ(d.failure(), "");
  d.start(site, QUILN, {"QUILN.INI"});
  e2e::Steps step;
  std::string last;
  auto shows = [&](const std::function<bool(const std::vector<Widget>&)>& check) {
    return d.waitForWidgets([&](const std::vector<Widget>& ws) {
      last = e2e::describe(ws);
      return check(ws);
    });
  };
  // A code typed and left with Tab: its name shows beside it.
  auto code = [&](const std::string& typed) {
    d.type(typed);
    d.key({"Tab"});
    return shows([&](auto& ws) {
      const std::optional<std::string> name = e2e::textAfter(ws, typed);
      return name && !name->empty();
    });
  };
  auto fieldText = [](const std::vector<Widget>& ws, const std::string& caption) {
    const std::optional<Widget> f = e2e::fieldAfter(ws, caption);
    return f ? f->text : std::string("?");
  };
  // One weigh button reached by Tab and pressed by Space; the weight it shows changes.
  auto weigh = [&](const std::string& button, const std::string& caption) {
    const std::string before = fieldText(d.widgets(), caption);
    if (!d.moveFocusUntil([&](auto& ws) { return e2e::focusOn(ws, "push button", button); })) return false;
    d.key({"space"});
    return shows([&](auto& ws) { return fieldText(ws, caption) != before; });
  };
  // A second press after a save that did happen finds the button disabled, or the next line's dialog
  // unweighed and still waiting.
  auto save = [&](const std::function<bool()>& done) { return d.pressUntilDone({"alt+Thai_bobaimai"}, done); };
  const char* const kLineTitle = "เพิ่มรายการใหม่$";
  auto run = [&] {
    const std::string main = e2e::logIn(d, "admin", "demo12");
    if (main.empty()) return;
    step("main");
    const std::string w = d.pressUntil(main, "ส่วนบันทึกการชั่งน้ำหนัก$", {"alt+Thai_bobaimai"});
    if (w.empty()) return;
    step("weighing");
    d.focus(w);
    if (!shows([](auto& ws) { return e2e::focusOn(ws, "push button", "เริ่มบันทึกการชั่ง"); })) return;
    d.screenshot(site / "weighing.png");
    d.key({"space"});  // new
    if (!shows([](auto& ws) { return e2e::focused(ws, "text").has_value(); })) return;
    if (!code("IN") || !code("C001") || !code("S01")) return;
    d.type("AB-1234");
    if (!shows([](auto& ws) { return e2e::showsText(ws, "AB-1234"); })) return;
    if (!save([&] { return e2e::lastRecord(QUILN_ADMIN, site, "Data").find("REMARK1=AB-1234") != std::string::npos; })) return;
    step("saved");

    if (!d.moveFocusUntil([](auto& ws) { return e2e::focusOn(ws, "push button", "เพิ่มรายการ"); })) return;
    d.key({"space"});
    if (d.window(kLineTitle).empty()) return;
    step("line");
    // Two lines: the dialog comes back for the next one after each save.
    for (const char* item : {"0001", "0002"}) {
      if (!shows([&](auto& ws) { return fieldText(ws, "ลำดับที่") == item; })) return;
      d.focus(d.window(kLineTitle));  // each line has a dialog of its own
      if (std::string(item) == "0001" && !code("SAND")) return;
      if (!weigh("ชั่งภาชนะ", "น้ำหนักภาชนะ") || !weigh("ชั่งน้ำหนักรวม", "น้ำหนักรวม")) return;
      if (std::string(item) == "0001") d.screenshot(site / "line.png");
      const std::string next = std::string(item) == "0001" ? "0002" : "0003";
      if (!save([&] { return fieldText(d.widgets(), "ลำดับที่") == next; })) return;
    }
    // The dialog comes back for a third line: cancelled.
    if (!shows([&](auto& ws) { return fieldText(ws, "ลำดับที่") == "0003"; })) return;
    d.focus(d.window(kLineTitle));
    if (!d.pressUntilDone({"alt+Thai_yoyak"},  // "&ยกเลิก"
                          [&] { return !e2e::fieldAfter(d.widgets(), "ลำดับที่"); }))
      return;
    step("lines");
    d.focus(w);
    if (!d.moveFocusUntil([](auto& ws) { return e2e::focusOn(ws, "push button", "ออกจากการชั่ง"); }, 30)) return;
    d.key({"space"});
    if (!d.gone(w)) return;
    step("left");
    if (e2e::leave(d, main)) step("exit");
  };
  run();
  if (step.seen.find("exit") == std::string::npos) d.screenshot(site / "failure.png");
  EXPECT_EQ(step.seen, "main\nweighing\nsaved\nline\nlines\nleft\nexit\n") << last << d.windows() << e2e::readOutput(site);
  EXPECT_FALSE(fs::exists(site / "Error.log")) << readAll(site / "Error.log");

  auto dump = [&](const char* table) {
    std::string out;
    EXPECT_EQ(e2e::runAdmin(QUILN_ADMIN, {"dump", site.string(), table}, &out), 0) << out;
    return out;
  };
  // The new ticket is the last record: its codes, the remark typed, the user, and the totals of
  // its two lines; the lines carry its link key.
  std::istringstream data(dump("Data"));
  std::string line;
  last.clear();
  while (std::getline(data, line)) last = line;
  EXPECT_NE(last.find("CARTYPE=IN\tCOMPANY=C001\tSUBCON=S01\tREMARK1=AB-1234"), std::string::npos) << last;
  EXPECT_NE(last.find("STAFF=ADMIN"), std::string::npos) << last;
  const size_t at = last.find("INDENT=");
  ASSERT_NE(at, std::string::npos);
  const std::string indent = last.substr(at, 7 + 15);
  const size_t ticketAt = last.find("TICKET=");
  ASSERT_NE(ticketAt, std::string::npos);
  EXPECT_EQ(last.substr(ticketAt + 7, 10).find_first_not_of("0123456789"), std::string::npos);
  std::istringstream lines(dump("WData"));
  int count = 0;
  while (std::getline(lines, line))
    if (line.find(indent) != std::string::npos) {
      ++count;
      EXPECT_NE(line.find("PRODUCT=SAND"), std::string::npos) << line;
      EXPECT_NE(line.find(count == 1 ? "ITEM=0001" : "ITEM=0002"), std::string::npos) << line;
    }
  EXPECT_EQ(count, 2);
  std::string check;
  EXPECT_EQ(e2e::runAdmin(QUILN_ADMIN, {"check", site.string()}, &check), 0) << check;
  if (!HasFailure()) fs::remove_all(root);
}

// The print button on a machine without printers: the print dialog offers the file printer with
// the ticket's own file name in the working folder, the preview's print button writes it without
// asking again, and the file holds the ticket as the site tool draws it: the same words in the
// same places and sizes (it used to come out a quarter of the size).
TEST(WeighingEndToEnd, TheTicketPrintedToAFileIsTheSiteToolsTicket) {
  if (const std::string missing = e2e::missingTools(); !missing.empty()) GTEST_SKIP() << "missing: " << missing;
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "missing: pdftotext";
  const fs::path root = e2e::freshFolder("quiln_weighing_print_e2e");
  const fs::path site = root / "site";
  std::string created;
  ASSERT_TRUE(e2e::createDemoSite(QUILN_ADMIN, site, "demo12", &created)) << created;
  e2e::changeSetting(site, "Live=Y", "Live=N");

  e2e::Desktop d;
  ASSERT_EQ(d.failure(), "");
  d.start(site, QUILN, {"QUILN.INI"});
  e2e::Steps step;
  std::string last, ticket;
  fs::path file;
  auto run = [&] {
    const std::string main = e2e::logIn(d, "admin", "demo12");
    if (main.empty()) return;
    const std::string w = d.pressUntil(main, "ส่วนบันทึกการชั่งน้ำหนัก$", {"alt+Thai_bobaimai"});
    if (w.empty()) return;
    step("weighing");
    std::optional<Widget> print, previous;
    bool marked = false;
    auto read = [&] {
      return d.waitForWidgets([&](const std::vector<Widget>& ws) {
        last = e2e::describe(ws);
        const std::optional<Widget> number = e2e::fieldAfter(ws, "เลขที่");
        if (number) ticket = number->text;
        print = e2e::find(ws, "push button", "พิมพ์บัตรชั่ง");
        previous = e2e::find(ws, "push button", "บัตรชั่งก่อนหน้านี้");
        marked = e2e::showsText(ws, "สั่งลบข้อมูล");
        return print && previous && ticket.size() == 10;
      });
    };
    if (!read()) return;
    // A ticket marked for deletion is not printed ("ข้อมูลถูกสั่งลบ"); the demo marks some, now and
    // then its last one: the print goes to the nearest one before it that stands.
    for (int back = 0; marked && back < 20; ++back) {
      const std::string was = ticket;
      d.press(*previous);
      if (!d.waitForWidgets([&](const std::vector<Widget>& ws) {
            const std::optional<Widget> number = e2e::fieldAfter(ws, "เลขที่");
            return number && number->text != was;
          }) ||
          !read())
        return;
    }
    if (marked) return;
    file = site / ("ส่วนการพิมพ์เอกสาร " + ticket + ".pdf");
    printToFile(d, *print, file, step, root / "preview.png");
  };
  run();
  EXPECT_EQ(step.seen, "weighing\ndialog\npreview\nprinted\n") << last << d.windows() << e2e::readOutput(site);
  if (step.seen.find("printed") == std::string::npos) d.screenshot(root / "failure.png");
  ASSERT_TRUE(fs::exists(file)) << file;

  const fs::path tool = root / "tool.pdf";
  std::string out;
  ASSERT_EQ(e2e::runAdmin(QUILN_ADMIN,
                          {"print-ticket", "--settings", (site / "QUILN.INI").string(), "--ticket", ticket, "--out",
                           tool.string()},
                          &out),
            0)
      << out;
  const std::vector<PdfWord> printed = pdfWords(file.string()), drawn = pdfWords(tool.string());
  ASSERT_GT(drawn.size(), 20u);
  // Each of the tool's words found in the printed file at its place and size (the print count's
  // line may differ). Latin letters and digits only: how a Thai word splits into pdftotext's words
  // is the fonts'.
  std::vector<PdfWord> compared;
  std::copy_if(drawn.begin(), drawn.end(), std::back_inserter(compared), [](const PdfWord& w) {
    return std::none_of(w.text.begin(), w.text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  });
  const std::vector<std::string> unmatched = missingWords(compared, printed, 2);
  EXPECT_GT(compared.size(), 20u);
  EXPECT_LE(unmatched.size(), 1u) << compared.size() - unmatched.size() << " of " << compared.size()
                                  << " words in the same place and size; not:" << ::testing::PrintToString(unmatched);
  e2e::leave(d, d.window("โปรแกรมบันทึกข้อมูลการชั่งน้ำหนัก : ."));
  if (!HasFailure()) fs::remove_all(root);
}

// A code field left a second time without a change runs its look-up and the remark expressions
// again: the remark typed over is recomputed.
TEST(WeighingEndToEnd, ACodeFieldLeftUnchangedASecondTimeRecomputesTheRemarks) {
  if (const std::string missing = e2e::missingTools(); !missing.empty()) GTEST_SKIP() << "missing: " << missing;
  const fs::path root = e2e::freshFolder("quiln_weighing_e2e2");
  const fs::path site = root / "site";
  const fs::path shots = fs::path(QUILN_BINARY_DIR) / "weighing_e2e";
  fs::create_directories(shots);
  std::string created;
  ASSERT_TRUE(e2e::createDemoSite(QUILN_ADMIN, site, "demo12", &created)) << created;
  ASSERT_TRUE(e2e::changeSetting(site, "\nRemark1=", "\nRemark1=\"R-\"+trim(cCarType)"));

  e2e::Desktop d;
  ASSERT_EQ(d.failure(), "");
  d.start(site, QUILN, {"QUILN.INI"});
  e2e::Steps step;
  std::string last;
  auto shows = [&](const std::function<bool(const std::vector<Widget>&)>& check) {
    return d.waitForWidgets([&](const std::vector<Widget>& ws) {
      last = e2e::describe(ws);
      return check(ws);
    });
  };
  auto focusedText = [](const std::vector<Widget>& ws) {
    const std::optional<Widget> f = e2e::focused(ws, "text");
    return f ? f->text : std::string("?");
  };
  auto run = [&] {
    const std::string main = e2e::logIn(d, "admin", "demo12");
    if (main.empty()) return;
    const std::string w = d.pressUntil(main, "ส่วนบันทึกการชั่งน้ำหนัก$", {"alt+Thai_bobaimai"});
    if (w.empty()) return;
    d.focus(w);
    if (!shows([](auto& ws) { return e2e::focusOn(ws, "push button", "เริ่มบันทึกการชั่ง"); })) return;
    d.key({"space"});  // new
    for (const char* code : {"IN", "C001", "S01"}) {
      if (!shows([&](auto& ws) { return focusedText(ws).empty(); })) return;
      d.type(code);
      d.key({"Tab"});
      if (!shows([&](auto& ws) { return e2e::textAfter(ws, code).value_or("").size() > 0; })) return;
    }
    // On remark 1, filled by its expression: typed over.
    if (!shows([&](auto& ws) { return focusedText(ws) == "R-IN"; })) return;
    step("remark filled");
    d.key({"ctrl+a"});
    d.type("typed");
    if (!shows([&](auto& ws) { return focusedText(ws) == "typed"; })) return;
    d.screenshot(shots / "remark-typed.png");
    d.key({"shift+Tab"});  // back to the third code, then left unchanged
    if (!shows([&](auto& ws) { return focusedText(ws) == "S01"; })) return;
    d.key({"Tab"});
    if (!shows([&](auto& ws) { return focusedText(ws) == "R-IN"; })) return;
    step("recomputed");
    d.screenshot(shots / "remark-recomputed.png");
    d.focus(w);
    if (!d.pressUntilDone({"alt+Thai_yoyak"},  // "&ยกเลิก"
                          [&] { return e2e::focusOn(d.widgets(), "push button", "เริ่มบันทึกการชั่ง"); }))
      return;
    d.key({"Escape"});
    if (!d.gone(w)) return;
    if (e2e::leave(d, main)) step("exit");
  };
  run();
  if (step.seen.find("exit") == std::string::npos) d.screenshot(shots / "failure-unchanged.png");
  EXPECT_EQ(step.seen, "remark filled\nrecomputed\nexit\n") << last << d.windows() << e2e::readOutput(site);
  EXPECT_FALSE(fs::exists(site / "Error.log")) << readAll(site / "Error.log");
  if (!HasFailure()) fs::remove_all(root);
}

// Two trucks weighed in (gross only), the first recalled from the list of trucks on site (F2) by its
// ticket number typed without its zeros and Enter, weighed out (tare) and saved: its line has both
// weights, only the second truck is still on site, and its final ticket prints to a file. Screenshots of the list and of the line
// dialog for the second weighing are kept in the build folder's weighing_e2e.
TEST(WeighingEndToEnd, ATruckOnSiteRecalledByItsNumberIsWeighedOut) {
  if (const std::string missing = e2e::missingTools(); !missing.empty()) GTEST_SKIP() << "missing: " << missing;
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "missing: pdftotext";
  const fs::path root = e2e::freshFolder("quiln_weighing_onsite_e2e");
  const fs::path site = root / "site";
  const fs::path shots = fs::path(QUILN_BINARY_DIR) / "weighing_e2e";
  fs::create_directories(shots);
  std::string created;
  ASSERT_TRUE(e2e::createDemoSite(QUILN_ADMIN, site, "demo12", &created)) << created;
  e2e::changeSetting(site, "Live=Y", "Live=N");

  e2e::Desktop d;
  ASSERT_EQ(d.failure(), "");
  d.start(site, QUILN, {"QUILN.INI"});
  e2e::Steps step;
  std::string last, first, second;
  fs::path finalTicket;
  auto shows = [&](const std::function<bool(const std::vector<Widget>&)>& check) {
    return d.waitForWidgets([&](const std::vector<Widget>& ws) {
      last = e2e::describe(ws);
      return check(ws);
    });
  };
  auto code = [&](const std::string& typed) {
    d.type(typed);
    d.key({"Tab"});
    return shows([&](auto& ws) { return e2e::textAfter(ws, typed).value_or("").size() > 0; });
  };
  auto fieldText = [](const std::vector<Widget>& ws, const std::string& caption) {
    const std::optional<Widget> f = e2e::fieldAfter(ws, caption);
    return f ? f->text : std::string("?");
  };
  auto weigh = [&](const std::string& button, const std::string& caption) {
    const std::string before = fieldText(d.widgets(), caption);
    if (!d.moveFocusUntil([&](auto& ws) { return e2e::focusOn(ws, "push button", button); })) return false;
    d.key({"space"});
    return shows([&](auto& ws) { return fieldText(ws, caption) != before; });
  };
  auto save = [&](const std::function<bool()>& done) { return d.pressUntilDone({"alt+Thai_bobaimai"}, done); };
  auto lineGone = [&] { return !e2e::fieldAfter(d.widgets(), "ลำดับที่"); };
  const char* const kNewLine = "เพิ่มรายการใหม่$";
  std::string w;
  // A new ticket with this plate and one line weighed once (gross); its number.
  auto truckIn = [&](const std::string& plate) -> std::string {
    d.focus(w);
    // Back from the lines the focus is on the add-line button, three before.
    if (!d.moveFocusUntil([](auto& ws) { return e2e::focusOn(ws, "push button", "เริ่มบันทึกการชั่ง"); }, 12,
                          "shift+Tab"))
      return "";
    d.key({"space"});
    if (!shows([](auto& ws) { return e2e::focused(ws, "text").has_value(); })) return "";
    if (!code("IN") || !code("C001") || !code("S01")) return "";
    d.type(plate);
    if (!shows([&](auto& ws) { return e2e::showsText(ws, plate); })) return "";
    if (!save([&] { return e2e::lastRecord(QUILN_ADMIN, site, "Data").find("REMARK1=" + plate) != std::string::npos; }))
      return "";
    if (!d.moveFocusUntil([](auto& ws) { return e2e::focusOn(ws, "push button", "เพิ่มรายการ"); })) return "";
    d.key({"space"});
    if (d.window(kNewLine).empty()) return "";
    if (!shows([&](auto& ws) { return fieldText(ws, "ลำดับที่") == "0001"; })) return "";
    d.focus(d.window(kNewLine));
    if (!code("SAND") || !weigh("ชั่งน้ำหนักรวม", "น้ำหนักรวม")) return "";
    if (!save([&] { return fieldText(d.widgets(), "ลำดับที่") == "0002"; })) return "";
    d.focus(d.window(kNewLine));
    if (!d.pressUntilDone({"alt+Thai_yoyak"}, lineGone)) return "";  // no second line
    return fieldText(d.widgets(), "เลขที่");
  };
  auto run = [&] {
    const std::string main = e2e::logIn(d, "admin", "demo12");
    if (main.empty()) return;
    w = d.pressUntil(main, "ส่วนบันทึกการชั่งน้ำหนัก$", {"alt+Thai_bobaimai"});
    if (w.empty()) return;
    if ((first = truckIn("AB-1234")).size() != 10) return;
    finalTicket = site / ("ส่วนการพิมพ์เอกสาร " + first + ".pdf");
    if ((second = truckIn("CD-5678")).size() != 10) return;
    step("in");
    const std::string list = d.pressUntil(w, "รถในลาน รอชั่งครั้งที่สอง$", {"F2"});
    if (list.empty()) return;
    // The list's rows (the screen behind shows the second ticket's plate too).
    auto listed = [](const std::vector<Widget>& ws, const char* plate) { return e2e::find(ws, "cell", plate).has_value(); };
    if (!shows([&](auto& ws) { return listed(ws, "AB-1234") && listed(ws, "CD-5678"); })) return;
    d.focus(list);
    d.type(first.substr(first.find_first_not_of('0')));
    if (!shows([&](auto& ws) { return listed(ws, "AB-1234") && !listed(ws, "CD-5678"); })) return;
    step("found");
    d.screenshot(shots / "on-site-list.png");
    d.key({"Return"});
    const std::string line = d.window("แก้ไขรายการเดิม$");
    if (line.empty()) return;
    d.focus(line);
    if (!shows([&](auto& ws) { return fieldText(ws, "ลำดับที่") == "0001" && fieldText(ws, "เลขที่") == first; }))
      return;
    step("recalled");
    if (!weigh("ชั่งภาชนะ", "น้ำหนักภาชนะ")) return;
    d.screenshot(shots / "on-site-line.png");
    if (!save(lineGone)) return;
    step("out");
    // The final ticket, shown again behind the line dialog: printed to a file.
    std::optional<Widget> print;
    if (!shows([&](auto& ws) {
          print = e2e::find(ws, "push button", "พิมพ์บัตรชั่ง");
          return print && fieldText(ws, "เลขที่") == first;
        }))
      return;
    printToFile(d, *print, finalTicket, step, shots / "on-site-preview.png");
    if (!fs::exists(finalTicket)) return;
    d.focus(w);
    if (!d.moveFocusUntil([](auto& ws) { return e2e::focusOn(ws, "push button", "ออกจากการชั่ง"); }, 30)) return;
    d.key({"space"});
    if (!d.gone(w)) return;
    if (e2e::leave(d, main)) step("exit");
  };
  run();
  if (step.seen.find("exit") == std::string::npos) d.screenshot(shots / "failure-on-site.png");
  EXPECT_EQ(step.seen, "in\nfound\nrecalled\nout\ndialog\npreview\nprinted\nexit\n")
      << "tickets [" << first << "] [" << second << "]\n" << last << d.windows() << e2e::readOutput(site);
  EXPECT_FALSE(fs::exists(site / "Error.log")) << readAll(site / "Error.log");

  // The first ticket's line: both weights.
  std::string data, lines;
  ASSERT_EQ(e2e::runAdmin(QUILN_ADMIN, {"dump", site.string(), "Data"}, &data), 0) << data;
  const size_t at = data.find("TICKET=" + first);
  ASSERT_NE(at, std::string::npos) << data;
  const size_t indentAt = data.find("INDENT=", at);
  ASSERT_NE(indentAt, std::string::npos);
  const std::string indent = data.substr(indentAt, 7 + 15);
  ASSERT_EQ(e2e::runAdmin(QUILN_ADMIN, {"dump", site.string(), "WData"}, &lines), 0) << lines;
  std::istringstream in(lines);
  std::string record;
  int found = 0;
  double net = 0;
  const std::regex weights(R"(GROSS=\s*([\d.]+).*TARE=\s*([\d.]+))");
  while (std::getline(in, record)) {
    if (record.find(indent) == std::string::npos) continue;
    ++found;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(record, m, weights)) << record;
    EXPECT_GT(std::stod(m[1]), 0) << record;
    EXPECT_GT(std::stod(m[2]), 0) << record;
    net = std::stod(m[1]) - std::stod(m[2]);
  }
  EXPECT_EQ(found, 1);
  // The final ticket as printed: its number, plate and net weight as the demo's form shows them.
  std::string printed;
  e2e::runAdmin("/bin/sh", {"-c", "pdftotext -layout '" + finalTicket.string() + "' -"}, &printed);
  // "999,999"; the simulated readings may give a tare above the gross: "-724".
  std::string netText = std::to_string(std::labs(std::lround(net)));
  for (int comma = int(netText.size()) - 3; comma > 0; comma -= 3) netText.insert(size_t(comma), ",");
  if (net < 0) netText.insert(0, "-");
  for (const std::string& expected : {first, std::string("AB-1234"), netText})
    EXPECT_NE(printed.find(expected), std::string::npos) << expected << " not in\n" << printed;
  std::string onSite;
  EXPECT_EQ(e2e::runAdmin(QUILN_ADMIN, {"on-site", "--settings", site.string()}, &onSite), 0) << onSite;
  EXPECT_EQ(onSite.find(first), std::string::npos) << onSite;
  EXPECT_NE(onSite.find(second), std::string::npos) << onSite;
  std::string check;
  EXPECT_EQ(e2e::runAdmin(QUILN_ADMIN, {"check", site.string()}, &check), 0) << check;
  if (!HasFailure()) fs::remove_all(root);
}

}  // namespace
