/*
 * Checks that program state and functions can be reached from expression text, that the console
 * user interface answers without a user, and that font sizes taken from settings stay bounded. The
 * first two tests bind or register into an expr::Environment and evaluate text against it.
 * Settings are bound by reference, so an assignment in an expression lands in the Settings object
 * itself.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/console_ui.h"
#include "core/fonts.h"
#include "core/program_environment.h"
#include "runtime/expr/error.h"
#include "runtime/text/tis620.h"

using namespace quiln;

TEST(ProgramEnvironment, SettingsAndUserAreReadAndAssignedByName) {
  core::Settings settings;
  settings.CTABLE = "Group";
  settings.NINTERV = 300;
  core::CurrentUser user;
  user.CUSER = "ADMIN ";
  expr::Environment env;
  core::bindSettings(env, settings);
  core::bindCurrentUser(env, user);

  EXPECT_EQ(env.evaluate("ctable").string(), "Group");
  EXPECT_EQ(env.evaluate("NInterv * 2").number(), 600);
  // CUSER is held padded to six, hence TRIM. The M-> prefix reaches the same variable as the bare
  // name.
  EXPECT_EQ(env.evaluate("TRIM(cuser) + '/' + M->CTABLE").string(), "ADMIN/Group");
  env.evaluate("CTABLE := 'Driver'");
  EXPECT_EQ(settings.CTABLE, "Driver");
  env.evaluate("nInterv += 1");
  EXPECT_EQ(settings.NINTERV, 301);
  // A text variable keeps its type.
  EXPECT_THROW(env.evaluate("CTABLE := 5"), expr::RuntimeError);
}

TEST(ProgramEnvironment, SystemFunctionsAreCallable) {
  expr::Environment env;
  core::registerProgramFunctions(env);
  EXPECT_EQ(env.evaluate("ZERO(7, 4)").string(), "0007");
  // With no type given the field comes back as a number; 'C' as fourth argument, as in the next
  // call, asks for text.
  EXPECT_EQ(env.evaluate("SPLIT('a,12.5,c', 2)").number(), 12.5);
  EXPECT_EQ(env.evaluate("SPLIT('a,b', 2, ',', 'C')").string(), "b");
  EXPECT_DOUBLE_EQ(env.evaluate("XROUND(1.2345, 2)").number(), 1.23);
  EXPECT_EQ(text::tis620ToUtf8(env.evaluate("BAHT(21)").string()), "(ยี่สิบเอ็ดบาทถ้วน)");
}

TEST(ConsoleUi, PrintsBoxesAndAnswersAsNobodyIsThere) {
  std::ostringstream out;
  core::ConsoleUi ui(out);
  ui.information(QString::fromUtf8("ไม่พบแฟ้ม Data"), QString::fromUtf8("  ส่วนการเปิดแฟ้ม"));
  ui.warning(QStringLiteral("Careful"));
  // The title comes first, without its leading blanks, and a message given no title goes out as
  // Alert.
  EXPECT_EQ(out.str(), "ส่วนการเปิดแฟ้ม: ไม่พบแฟ้ม Data\nAlert: Careful\n");
  // Questions take their default button (destructive ones default to No); dialogs are cancelled.
  EXPECT_FALSE(ui.question(QStringLiteral("Delete?"), QStringLiteral("Q"), platform::DefaultButton::No));
  EXPECT_TRUE(ui.question(QStringLiteral("Go on?"), QStringLiteral("Q"), platform::DefaultButton::Yes));
  EXPECT_FALSE(ui.inputLine(QStringLiteral("T"), QStringLiteral("L"), QStringLiteral("x"), 5).has_value());
  EXPECT_FALSE(ui.openFile(QStringLiteral("T"), QStringLiteral("/"), QStringLiteral("*")).has_value());
}

TEST(ProgramFonts, SizesFromTheSettingsFileAreBounded) {
  core::Settings s;
  s.CFONT1 = "EucrosiaUPC";
  s.CHEIGHT1 = "-2147483648";
  s.CWIDTH1 = "99999999999999999999999999999999999999";
  s.CHEIGHT0 = "abc";
  s.CPEN1 = "-3";
  core::ProgramFonts f = core::programFonts(s);
  // Both extremes stop at 1000 with their sign kept, though the width has too many digits for a
  // 64-bit integer. CHEIGHT1 lands in slot 0, while OFONT0 is a separate field fed by CHEIGHT0.
  EXPECT_EQ(f.OFONT[0].height, -1000);
  EXPECT_EQ(f.OFONT[0].width, 1000);
  EXPECT_EQ(f.OFONT0.height, 0);
  EXPECT_EQ(f.OPEN[0], -3);
}
