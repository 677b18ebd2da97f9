#include "masterdata/user_screen.h"

#include "core/password.h"
#include "core/rights.h"
#include "data/access.h"
#include "masterdata/code_table.h"
#include "platform/ports/sound.h"
#include "platform/ports/ui.h"
#include "platform/text/tis620_text.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/blanks.h"
#include "runtime/text/tis620.h"

namespace quiln::masterdata {

const char* const kRightCaptions[kRightBoxes] = {
    "การ&บันทึกข้อมูลการชั่ง",   "การจัดทำ&รายงานต่างๆ",  "การ&กำหนดรหัสข้อมูล",
    "การจัดการแ&ฟ้มข้อมูล",     "การกำหนด&วันและเวลา",   "การกำหนดค่าตัวแ&ปร",
    "การแก้ไข&ข้อมูลการชั่ง",   "การแก้ไข&น้ำหนัก",       "การกำหนดอำนาจผู้ใช้"};
const char* const kPasswordTitle = "  ส่วนการกำหนดรหัสผ่าน";

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

using data::check;

std::string typed6(const QString& typed) {
  return core::typedField(text::utf8ToTis620(typed.toStdString())).value_or(std::string(core::kPasswordLength, '?'));
}

}  // namespace

std::string UserRecordDialogs::field(const char* name) {
  rdd::WorkArea& a = screen_.area();
  const int i = a.fieldIndex(name);
  return i < 0 || a.eof() ? std::string() : a.get(i).text;
}

QString UserRecordDialogs::passwordDialogTitle() {
  return QStringLiteral("  ") + platform::fromTis620(text::trimBlanksBothEnds(field("CODE"))) + QStringLiteral(" - ") +
         platform::fromTis620(text::trimBlanksBothEnds(field("NAME")));
}

UserRecordDialogs::PasswordOutcome UserRecordDialogs::PASSUSER(const QString& oldTyped, const QString& newTyped,
                                                               const QString& repeatTyped) {
  const std::string old6 = typed6(oldTyped), new6 = typed6(newTyped), repeat6 = typed6(repeatTyped);
  platform::Ui& ui = ctx_.tables.ui;
  rdd::WorkArea& a = screen_.area();
  const int hashField = a.fieldIndex("PASSHASH");
  if (hashField < 0) {
    ctx_.sound.tone(900, 1);
    ui.warning(q("ตารางผู้ใช้ยังไม่มีที่เก็บรหัสผ่านแบบใหม่ เปลี่ยนรหัสผ่านไม่ได้\n"
                 "กรุณาให้ผู้ดูแลระบบสั่ง quiln-admin upgrade ก่อน"),
               q(kPasswordTitle));
    return PasswordOutcome::NotUpgraded;
  }
  if (new6 != repeat6) {
    ctx_.sound.tone(900, 1);
    ui.warning(q("การทวนรหัสใหม่ไม่ถูกต้อง"), q(kPasswordTitle));
    return PasswordOutcome::Mismatch;
  }
  const core::StoredPassword stored{field("PASS_W"), field("PASSHASH")};
  if (core::hasPassword(stored) && !core::PASSCHK(stored, old6)) {
    ctx_.sound.tone(900, 1);
    ui.warning(q("ระบุรหัสเดิมไม่ถูกต้อง"), q(kPasswordTitle));
    return PasswordOutcome::WrongOld;
  }
  (void)ctx_.tables.workspace.select(a.number());
  if (!data::REC_LOCK(ctx_.tables, 0)) return PasswordOutcome::WrongOld;
  std::string hash = core::makePasswordHash(new6);
  if (hash.empty()) data::raiseTableError(Status(ErrorCode::Invalid, "no memory for the password hash"), "PASSUSER");
  hash.resize(a.fields()[size_t(hashField)].width, ' ');
  check(a.put(hashField, dbf::Value::character(hash)), "REPLACE");
  check(a.put("PASS_W", dbf::Value::character(std::string(core::kPasswordLength, ' '))), "REPLACE");
  check(a.unlockAll(), "DBUNLOCK");
  check(a.commit(), "DBCOMMIT");
  ctx_.sound.tone(900, 1);
  ui.warning(q("การเปลี่ยนรหัสใหม่เรียบร้อย"), q(kPasswordTitle));
  return PasswordOutcome::Changed;
}

QString UserRecordDialogs::rightsDialogTitle() { return q("รหัสผู้ใช้ : ") + platform::fromTis620(field("CODE")); }

RightBoxes UserRecordDialogs::rightBoxes() {
  const std::string trustee = field("TRUSTEE");
  RightBoxes boxes{};
  for (int n = 1; n <= kRightBoxes; ++n) boxes[size_t(n - 1)] = core::hasRight(trustee, n);
  return boxes;
}

void UserRecordDialogs::TRUSUSER(const RightBoxes& boxes) {
  rdd::WorkArea& a = screen_.area();
  if (a.eof()) return;
  std::string trustee = field("TRUSTEE");
  trustee.resize(core::kRightsLength, ' ');  // an old, shorter string reads as blanks beyond its end
  for (int n = 1; n <= kRightBoxes; ++n) trustee[size_t(n - 1)] = boxes[size_t(n - 1)] ? core::kRightGranted : ' ';
  (void)ctx_.tables.workspace.select(a.number());
  if (!data::REC_LOCK(ctx_.tables, 0)) return;
  check(a.put("TRUSTEE", dbf::Value::character(trustee)), "REPLACE");
  const std::string code = field("CODE");
  check(a.unlockAll(), "DBUNLOCK");
  if (code == ctx_.user.CUSER) {
    ctx_.user.cTrustee = trustee;
    if (applyMenuRights_) applyMenuRights_(trustee);
  }
  check(a.commit(), "DBCOMMIT");
}

}  // namespace quiln::masterdata
