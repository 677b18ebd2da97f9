// The font set-up on the settings: ratio, minimum heights, the eighteen keys.
#include <gtest/gtest.h>

#include "core/program_session.h"
#include "core/rights.h"
#include "core/settings.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_sound.h"
#include "platform/fakes/fake_ui.h"
#include "platform/fakes/memory_profile.h"
#include "platform/fakes/recording_canvas.h"
#include "printing/program_printing.h"
#include "printing/ticket_print_runs.h"

namespace quiln::printing {
namespace {

class FontSelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.VARFILE = "q.ini";
    settings.CFONT1 = "Tahoma";
    settings.CHEIGHT1 = "-10";
    settings.CWIDTH1 = "0";
    settings.CFONT4 = "EucrosiaUPC";
    settings.CHEIGHT4 = "30";
    settings.CWIDTH4 = "0";
    settings.CFONT5 = "EucrosiaUPC";
    settings.CHEIGHT5 = "29";
    settings.CFONT6 = "EucrosiaUPC";
    settings.CHEIGHT6 = "-40";
    settings.CPEN1 = "2";
  }
  core::Settings settings;
  platform::MemoryProfile profile;
  platform::FakeUi ui;
};

TEST_F(FontSelTest, ChosenHeightScaledByRatioAndShownBackDivided) {
  settings.NFONTRATIO = 1.5;
  ui.answerFont(platform::FontChoice{QStringLiteral("Norasi"), -20, 12});
  FONTSEL(settings, profile, ui, 6);
  EXPECT_EQ(settings.CHEIGHT6, "-30");
  EXPECT_EQ(settings.CWIDTH6, "12");
  EXPECT_EQ(settings.CFONT6, "Norasi");
  EXPECT_EQ(profile.get("q.ini", "Font", "Height6"), "-30");
  ui.answerFont(std::nullopt);
  FONTSEL(settings, profile, ui, 6);
  EXPECT_EQ(ui.lastFontInitial.height, -20);
  EXPECT_EQ(ui.lastFontInitial.face, QStringLiteral("Norasi"));
}

TEST_F(FontSelTest, CancelledStillWritesAllKeysWithMinimumHeights) {
  ui.answerFont(std::nullopt);
  FONTSEL(settings, profile, ui, 1);
  EXPECT_EQ(profile.get("q.ini", "Font", "Height1"), "-16");
  EXPECT_EQ(profile.get("q.ini", "Font", "Height4"), "30");
  EXPECT_EQ(profile.get("q.ini", "Font", "Height5"), "-30");
  for (const char* key : {"Font1", "Width3", "Height3", "Font6", "Width6", "Height6"})
    EXPECT_TRUE(profile.get("q.ini", "Font", key).has_value()) << key;
}

TEST_F(FontSelTest, TicketStyleUsesFonts4To6AfterTheMinimum) {
  const TicketStyle style = ticketStyle(settings);
  EXPECT_EQ(style.fonts[0].height, 30);
  EXPECT_EQ(style.fonts[1].height, -30);
  EXPECT_EQ(style.fonts[2].height, -40);
  EXPECT_EQ(style.fonts[0].face, QStringLiteral("EucrosiaUPC"));
  EXPECT_FALSE(style.fonts[1].bold);
  EXPECT_EQ(style.pens[0].width, 2);
  EXPECT_EQ(settings.CHEIGHT1, "-16");
}

TEST(TicketPrintRunsTest, LineTicketByBarcodeSettingWithMessagesInBoxes) {
  core::Settings settings;
  core::CurrentUser user;
  platform::FakeUi ui;
  platform::FakeClock clock;
  platform::FakeSound sound;
  platform::RecordingPrintDevice device;
  core::ProgramSession session(settings, user, ui, clock);
  TicketPrintRuns printer(session, settings, user, ui, sound, device, nullptr, nullptr);
  printer.printLine(true);  // no line to print: the line ticket's message
  settings.CBARCODE = 2;    // changed after the printer was made
  printer.printLine(true);
  ASSERT_EQ(ui.shown().size(), 2u);
  EXPECT_EQ(ui.shown()[0].title, QString::fromUtf8("  ส่วนการพิมพ์เอกสาร"));
  EXPECT_EQ(ui.shown()[1].text, QString::fromUtf8("ข้อมูลถูกทำเครื่องหมายลบ"));
  EXPECT_EQ(ui.shown()[1].title, QString::fromUtf8("  ส่วนการพิมพ์บัตรชั่ง"));
}

}  // namespace
}  // namespace quiln::printing
