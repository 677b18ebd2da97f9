#include <gtest/gtest.h>

#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"
#include "platform/fakes/memory_profile.h"
#include "platform/fakes/recording_canvas.h"

namespace quiln::platform {
namespace {

TEST(FakeClock, SleepingAdvancesAcrossMidnight) {
  FakeClock clock(text::fromYmd(2024, 2, 28), {23, 59, 59, 50});
  clock.sleep(std::chrono::milliseconds(1500));
  EXPECT_EQ(clock.today(), text::fromYmd(2024, 2, 29));
  EXPECT_EQ(clock.timeText(), "00:00:01");
  EXPECT_DOUBLE_EQ(clock.secondsSinceMidnight(), 1.0);
  EXPECT_EQ(clock.slept(), std::chrono::milliseconds(1500));
}

TEST(FakeUi, RecordsBoxesAndAnswersFromItsScript) {
  FakeUi ui;
  ui.information(QStringLiteral("saved"));
  ui.warning(QStringLiteral("refused"));
  ui.answerQuestion(false);
  EXPECT_FALSE(ui.question(QStringLiteral("delete?"), QStringLiteral("confirm"), DefaultButton::No));
  ASSERT_EQ(ui.shown().size(), 3u);
  EXPECT_EQ(ui.shown()[0].title, QStringLiteral("Information"));
  EXPECT_EQ(ui.shown()[1].title, QStringLiteral("Alert"));
  EXPECT_EQ(ui.shown()[2].byDefault, DefaultButton::No);
  // A question the test did not expect is a fault of the test, not a silent "No".
  EXPECT_THROW(ui.question(QStringLiteral("again?"), {}, DefaultButton::Yes), std::logic_error);
}

TEST(MemoryProfile, ReadOnlyFileRefusesWrites) {
  MemoryProfile p;
  p.files["x.ini"] = "[a]\nk=1\n";
  p.readOnly.insert("x.ini");
  EXPECT_FALSE(p.put("x.ini", "a", "k", "2"));
  EXPECT_EQ(p.get("x.ini", "a", "k"), "1");
  EXPECT_EQ(p.get("y.ini", "a", "k", "dflt"), "dflt");
}

TEST(ChoosePrinter, ExactNameBeforeOneContainingIt) {
  const QStringList installed{QStringLiteral("HP-Ticket2"), QStringLiteral("ticket"),
                              QStringLiteral("Office")};
  EXPECT_EQ(choosePrinter(installed, QStringLiteral("Ticket")), QStringLiteral("ticket"));
  EXPECT_EQ(choosePrinter(installed, QStringLiteral("TICKET2")), QStringLiteral("HP-Ticket2"));
  EXPECT_EQ(choosePrinter({QStringLiteral("HP-Ticket2")}, QStringLiteral("Ticket")),
            QStringLiteral("HP-Ticket2"));
  EXPECT_EQ(choosePrinter(installed, QStringLiteral("Label")), QString());
}

TEST(RecordingPrintDevice, NoPrinterBeepsAndCancelledDialogGivesNoJob) {
  RecordingPrintDevice device;
  device.installed = {QStringLiteral("Office")};
  EXPECT_EQ(device.startJob(QStringLiteral("Ticket"), QStringLiteral("doc"), true), nullptr);
  EXPECT_EQ(device.beeps, 1);
  device.dialogPicks = true;
  device.dpiX = 200;
  auto job = device.startJob(QStringLiteral("Ticket"), QStringLiteral("doc"), false);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->resolutionX(), 200);
  job->beginPage();
  PrintFont font{QStringLiteral("Tahoma"), -30, 0, true};
  job->text(10, 20, QString::fromUtf8("ตั๋ว"), font, Align::Centre);
  job->line(0, 1, 2, 3, PrintPen{2});
  job->endPage();
  EXPECT_TRUE(job->end());
  EXPECT_EQ(job->textWidth(QStringLiteral("abcd"), font), 60);
  EXPECT_EQ(device.jobs.at(0).canvas->log(),
            "page\ntext 10 20 C \"ตั๋ว\" Tahoma/-30/0/B\nline 0 1 2 3 pen 2\nendpage\n"
            "end printed\n");
}

}  // namespace
}  // namespace quiln::platform
