/*
 * Drives the weighing screen with condition expressions placed in the settings and checks what
 * they do to looked-up codes, remark defaults, the save check and the container weight. Several
 * tests change a setting after the screen is open and expect the next call to follow it, so the
 * conditions must not be cached at opening. The last test needs no screen: it feeds fixed random
 * numbers to the simulated reader.
 */
#include "weighing/conditions.h"

#include "platform/fakes/fake_random.h"
#include "runtime/expr/error.h"
#include "weighing/simulated_reader.h"
#include "weighing/tests/screen_fixture.h"

namespace quiln::weighing::testing {
namespace {

TEST_F(ScreenTest, WithEveryConditionEmptyCodesAreOnlyLookedUp) {
  WeighingScreen& s = open();
  s.press(ImageButton::New);
  s.vars().cRemark2 = "typed";
  s.vars().cCompany = "B2        ";
  s.leaveCodeField(CodeKind::Company);
  EXPECT_TRUE(picker.asked.empty());
  EXPECT_EQ(var("cComName"), "Beta");
  EXPECT_EQ(var("cRemark2"), "typed");
  EXPECT_EQ(s.focusField(), "cSubcon");
  // With no condition set, the save check passes and the container weight comes back unchanged.
  EXPECT_TRUE(s.conditions().COMPCHK(ui));
  EXPECT_EQ(s.conditions().MACTARE(12.5), 12.5);
}

TEST_F(ScreenTest, ACodeNotFoundGoesToThePickerAndTakesWhereItLeftTheTable) {
  WeighingScreen& s = open();
  s.press(ImageButton::New);
  picker.choose = [&](CodeKind) {  // the list opened on the first code beginning with "A" and was closed
    // The second argument asks for a soft seek, which stops at the first key not below "A", here
    // A1. The screen then takes code and name from that record.
    ASSERT_TRUE(session.tables().find("Company")->seek("A", true));
  };
  s.vars().cCompany = "A         ";
  s.leaveCodeField(CodeKind::Company);
  ASSERT_EQ(picker.asked.size(), 1u);
  // The picker receives the code without its padding.
  EXPECT_EQ(picker.asked[0], std::make_pair(CodeKind::Company, std::string("A")));
  EXPECT_EQ(var("cCompany"), "A1");
  EXPECT_EQ(var("cComName"), "Alpha");
  // The picker may move between tables, but Head must be the current one again afterwards.
  EXPECT_EQ(session.tables().currentNumber(), session.tables().find("Head")->number());
  // A picker closed on an empty position leaves both blank.
  picker.choose = [&](CodeKind) { ASSERT_TRUE(session.tables().find("Subcon")->seek("ZZ")); };
  s.vars().cSubcon = "Q";
  s.leaveCodeField(CodeKind::Subcon);
  EXPECT_EQ(var("cSubcon"), "");
  EXPECT_EQ(var("cSubName"), "");
}

TEST_F(ScreenTest, RemarkDefaultsFollowTheFieldLeftAndTheTypableDigits) {
  settings.CPVAR1 = "'V' + Head->TICKET";  // an alias field, and the value used by a remark below
  settings.CCOND1 = "CVAR1";
  settings.CCOND2 = "'auto2'";
  settings.CCOND3 = "cCarName";
  WeighingScreen& s = open();
  s.press(ImageButton::New);
  s.vars().cCarType = "OUT";
  s.leaveCodeField(CodeKind::CarType);  // PCOND(0): every remark with an expression
  // Head->TICKET adds nothing visible while the new ticket is unsaved, so just the V remains.
  EXPECT_EQ(var("cRemark1"), "V");
  EXPECT_EQ(var("cRemark2"), "auto2");
  EXPECT_EQ(var("cRemark3"), "ชั่งออก");
  s.vars().cRemark2 = "typed";
  // Leaving remark n recomputes the remarks after it, so typed text in remark 2 survives leaving 2
  // but not leaving 1.
  s.leaveRemarkField(2);  // keeps remark 2, recomputes remark 3
  EXPECT_EQ(var("cRemark2"), "typed");
  s.leaveRemarkField(1);  // overwrites remark 2
  EXPECT_EQ(var("cRemark2"), "auto2");
  settings.CCONDV = "13";  // remark 2 cannot be typed into: always recomputed
  s.vars().cRemark2 = "typed";
  s.leaveRemarkField(3);
  EXPECT_EQ(var("cRemark2"), "auto2");
  EXPECT_FALSE(s.fieldEnabled("cRemark2"));
  EXPECT_TRUE(s.fieldEnabled("cRemark3"));
  EXPECT_FALSE(s.fieldEnabled("cTicket"));
}

TEST_F(ScreenTest, LineRemarkDefaultsFollowTheProduct) {
  settings.CDCOND1 = "'of ' + Product->NAME";
  WeighingScreen& s = open();
  newTicket();
  // The step is queued before the button is pressed, because the press itself runs the dialog and
  // the checks inside it.
  lineDialog.steps.push_back({[](WeighingScreen& w) {
    w.line().cdProduct = "P1";
    w.leaveProductField();
    EXPECT_EQ(trim(w.line().cdProName), "Sand");
    EXPECT_EQ(trim(w.line().cdRemark1), "of Sand");
    EXPECT_EQ(w.focusField(), "cdRemark1");
  }});
  s.press(ImageButton::AddLine);
}

TEST_F(ScreenTest, ASaveOutsideTheConditionRangeIsAbandoned) {
  // CCOND7 is the value checked, CCOND8 and CCOND9 its lower and upper bounds. As text, "A1" sorts
  // below "B" and is refused, while "B2" lies between "B" and "C" and is saved.
  settings.CCOND7 = "cCompany";
  settings.CCOND8 = "'B'";
  settings.CCOND9 = "'C'";
  // Shown as it stands, so unlike the bounds it carries no inner quotes.
  settings.CCOND10 = "Company out of range";
  WeighingScreen& s = open();
  newTicket("IN", "A1");
  EXPECT_EQ(*s.head().recordCount(), 0u);
  EXPECT_EQ(s.mode(), Mode::Browsing);
  EXPECT_EQ(ui.shown().back().text, QStringLiteral("Company out of range"));
  // An abandoned save must not use up a ticket number, or the numbering would have a gap.
  EXPECT_EQ(consecCode(), "1");
  newTicket("IN", "B2");
  EXPECT_EQ(*s.head().recordCount(), 1u);
  // Bounds of another type than the checker are the runtime error.
  settings.CCOND8 = "1";
  EXPECT_THROW(s.conditions().COMPCHK(ui), expr::RuntimeError);
}

TEST_F(ScreenTest, ConditionValuesAreDefinedInOrder) {
  settings.CPVAR1 = "2";
  settings.CPVAR2 = "CVAR1 * 10";
  WeighingScreen& s = open();
  s.conditions().VARDEFINE();
  // CVAR1 is 2 by the time the second expression runs, giving 2 * 10 = 20. CVAR3 has no expression
  // and is defined as 0.
  EXPECT_EQ(session.env().get("CVAR2").number(), 20);
  EXPECT_EQ(session.env().get("CVAR3").number(), 0);
  // A container weight expression has to yield a number; text raises the runtime error.
  settings.CMTARE = "'text'";
  EXPECT_THROW(s.conditions().MACTARE(1), expr::RuntimeError);
}

TEST(SimulatedReader, DividesARandomReadingByThreeTimesTheFactor) {
  expr::Environment env;
  env.define("cdTare", expr::Value::num(100));
  platform::FakeRandom random;
  // One value is used per reading. With factor 2, 300 / (3 * 2) = 50, and the total adds the 100
  // in cdTare to make 150.
  random.values = {300, 300, 65535};
  std::string factor = "2";
  SimulatedReader r(random, factor, env);
  EXPECT_EQ(*r.read(1), 50);
  EXPECT_EQ(*r.read(2), 150);  // on top of the container weight
  // The reader holds a reference to this string, so the change counts at the next reading. Even
  // the largest random value then gives 0.
  factor = "0";
  EXPECT_EQ(*r.read(1), 0);
}

}  // namespace
}  // namespace quiln::weighing::testing
