/*
 * Builds the texts and settings of one code-table member as a filled MemberTexts. describe first
 * sets a few values that several members keep; the member's case then calls a shared helper where
 * it has one and writes what is its own. A later assignment replaces an earlier one, so a helper
 * has to run before the case's own lines. Small builders turn a label into an edit field with its
 * rule and picture, and the order of these fields is the order of the edit dialog's values.
 * Nothing is remembered between calls: the result depends on the member and the caption passed in.
 */
#include "masterdata/members.h"

namespace quiln::masterdata {

namespace {

using Rule = EditField::Rule;

// The braces fill EditField by position: label, field, rule, picture. Swapping two strings of the
// struct would still compile and put the texts in the wrong place.
EditField code(std::string label) { return {std::move(label), "CODE", Rule::Code, "@!"}; }
EditField name(std::string label) { return {std::move(label), "NAME", Rule::NotBlank, ""}; }
// Unlike the two above, the table field comes from the caller, and neither a rule nor a picture is
// set.
EditField plain(std::string label, std::string field) { return {std::move(label), std::move(field), Rule::None, ""}; }

// What products, weighing types and the third table say alike.
void productLike(MemberTexts& m) {
  // Product and Cartype keep these six texts as they are. RepList and Users replace some of them
  // after the call, and Company writes its own without calling this.
  m.addMessage = "สั่งเพิ่มข้อมูลในตารางรหัส";
  m.editMessage = "สั่งแก้ไขข้อมูลในตารางรหัส";
  m.addTitle = "เพิ่มข้อมูลใหม่ในตารางรหัส";
  m.editTitle = "แก้ไขข้อมูลในตารางรหัส";
  m.unmarkQuestion = "ยกเลิกเครื่องหมายลบข้อมูล";
  m.markQuestion = "ทำเครื่องหมายลบข้อมูล";
}

// What the third table and the vehicles say alike.
void subconLike(MemberTexts& m) {
  // Comes first because the lines below replace four of its six texts, both titles and both
  // questions. addMessage and editMessage are what remains, so changing those two in productLike
  // also changes Subcon and Vehicles.
  productLike(m);
  m.chooseCaption = "เลื&อก";  // Alt+ล is the bottom's; ก is edit's
  m.chooseWarningTitle = m.editWarningTitle = "ส่วนจัดการตารางรหัส";
  m.searchMessage = "สั่งค้นหาข้อมูลในตารางรหัส";
  m.deleteMessage = "สั่งทำหรือยกเลิกเครื่องหมายลบข้อมูล";
  m.addTitle = "ส่วนเพิ่มข้อมูลใหม่ในตารางรหัส";
  m.editTitle = "ส่วนแก้ไขข้อมูลในตารางรหัส";
  m.notFoundText = "ไม่พบข้อความที่ระบุ";
  m.notFoundTitle = "ส่วนการค้นหาข้อมูล";
  m.unmarkQuestion = "สั่งยกเลิกเครื่องหมายลบ";
  m.markQuestion = "สั่งทำเครื่องหมายลบ";
}

}  // namespace

// t is joined to UTF-8 literals, so the TIS-620 caption of CodeTableContext has to be converted
// before it comes here. Only the Subcon case reads it; for another member an empty string gives
// the same result.
MemberTexts describe(Member member, const std::string& t) {
  MemberTexts m;
  // MemberTexts gives member no initial value, so it is set at once. lookup, needsRight9 and
  // ownTable start as false, and a case names them only to turn them on.
  m.member = member;
  // Company, Product and Cartype keep this caption; the other four replace it.
  m.chooseCaption = "&ตกลง";
  // Users replaces this warning with its own wording, as Product does with the search title below.
  m.chooseWarning = common::kMarkedWarning;
  m.searchTitle = "ส่วนการค้นหาข้อมูล";
  // There is no default because each enumerator has its case. A new member without one would come
  // back with an empty table name and no fields.
  switch (member) {
    case Member::Company:
      m.table = "Company";
      m.operation = "COMPANY";
      m.lookup = true;
      m.displayName = "รหัสบริษัท";
      m.title = "ตารางข้อมูลรหัสบริษัท";
      m.codeHeading = "รหัสบริษัท";
      m.nameHeading = "ชื่อบริษัท";
      m.gridMessage = "ส่วนจัดการข้อมูลรหัสบริษัท";
      m.chooseWarningTitle = m.editWarningTitle = "ส่วนตารางรหัส";
      m.searchMessage = "สั่งค้นหาข้อมูล";
      m.addMessage = "สั่งเพิ่มข้อมูล";
      m.editMessage = "สั่งแก้ไขข้อมูล";
      m.deleteMessage = "สั่งหรือยกเลิกเครื่องหมายลบ";
      m.addTitle = "เพิ่มข้อมูลรหัสใหม่";
      m.editTitle = "แก้ไขข้อมูลรหัสเดิม";
      // Seven entries under five labels: an empty label ties ADDR2 and PLACE2 to the entry just
      // before them, so moving ADDR2 behind PLACE1 would make it a second line of PLACE1.
      m.fields = {code("&รหัส"),          name("&ชื่อ"),
                  plain("&ที่อยู่", "ADDR1"), plain("", "ADDR2"),
                  plain("&สถานที่ส่ง", "PLACE1"), plain("", "PLACE2"),
                  plain("&หมายเหตุ", "REMARKS")};
      m.notFoundText = "ไม่พบข้อมูลที่ระบุ !";
      m.notFoundTitle = "ส่วนทำการค้นหา";
      m.unmarkQuestion = "ยกเลิกเครื่องหมายลบ";
      m.markQuestion = "สั่งทำเครื่องหมายลบ";
      break;
    case Member::Product:
      productLike(m);
      m.table = "Product";
      m.operation = "PRODUCT";
      m.lookup = true;
      m.displayName = "รหัสสินค้า";
      m.title = "ตารางข้อมูลรหัสสินค้า";
      m.codeHeading = "รหัสสินค้า";
      m.nameHeading = "ชื่อสินค้า";
      m.gridMessage = "ตารางข้อมูลรหัสสินค้า";
      m.chooseWarningTitle = "ส่วนจัดการรหัสข้อมูล";
      m.editWarningTitle = "ส่วนแก้ไขข้อมูลในตารางรหัส";
      m.searchMessage = "ส่วนการค้นหาข้อมูลในตาราง";
      m.deleteMessage = "ทำหรือยกเลิกเครื่องหมายลบข้อมูล";
      m.fields = {code("&รหัสสินค้า"), name("&ชื่อสินค้า")};
      m.searchTitle = "ส่วนการค้นหาข้อมูลในตารางรหัส";
      m.notFoundText = "ไม่พบข้อความที่ระบุ !";
      m.notFoundTitle = "ส่วนการค้นหาข้อมูล";
      break;
    case Member::Cartype:
      productLike(m);
      m.table = "Cartype";
      m.operation = "CARTYPE";
      m.lookup = true;
      m.displayName = "รหัสประเภท";
      m.title = "ตารางรหัสข้อมูลประเภทการชั่ง";
      m.codeHeading = "รหัสประเภท";
      m.nameHeading = "ชื่อประเภท";
      m.gridMessage = "ตารางรหัสประเภทข้อมูลการชั่ง";
      m.chooseWarningTitle = "ส่วนตารางรหัสข้อมูล";
      m.editWarningTitle = "ส่วนแก้ไขข้อมูลในตารางรหัส";
      m.searchMessage = "ส่วนค้นหาข้อมูลในตาราง";
      m.deleteMessage = "ทำหรือยกเลิกเครื่องหมายลบข้อมูล";
      // QIN is written out in full because plain() would leave its picture empty. The & stands
      // behind the leading vowel เ, which makes the consonant ข the access key.
      m.fields = {code("&รหัสประเภท"), name("&ชื่อประเภท"), {"ลำดับเ&ข้า", "QIN", Rule::None, "9999999999"}};
      m.notFoundText = "ไม่พบข้อความที่ระบุ !";
      m.notFoundTitle = "ส่วนการค้นหาข้อมูล";
      break;
    case Member::Subcon:
      subconLike(m);
      m.table = "Subcon";
      m.operation = "SUBCON";
      m.lookup = true;
      m.displayName = "รหัส" + t;
      m.title = "ตารางข้อมูลรหัส" + t;
      m.codeHeading = "รหัส" + t;
      m.nameHeading = "ชื่อ" + t;
      m.gridMessage = "ตารางข้อมูลรหัส" + t;
      // The caption is added at the end, so the access keys ร and ช do not depend on it: with
      // "ขนส่ง" the second label becomes "&ชื่อขนส่ง".
      m.fields = {code("&รหัส" + t), name("&ชื่อ" + t), plain("ราย&ละเอียด", "DESCRIP"),
                  plain("&หมายเหตุ", "REMARKS")};
      break;
    case Member::RepList:
      productLike(m);
      m.table = "RepList";
      m.operation = "REPLIST";
      m.displayName = "รหัสรายงาน";
      m.title = "ตารางข้อมูลรหัสรายงาน";
      m.codeHeading = "รหัสรายงาน";
      m.nameHeading = "ชื่อรายงาน";
      m.gridMessage = "ตารางข้อมูลรหัสรายงาน";
      m.chooseCaption = "เลื&อก";  // Alt+ล is the bottom's; ก is edit's
      m.chooseWarningTitle = m.editWarningTitle = "ส่วนจัดการตารางรหัส";
      m.searchMessage = "สั่งค้นหาข้อมูลในตารางรหัส";
      // Replaces productLike's text; addMessage, addTitle and editTitle stay as the helper set
      // them.
      m.editMessage = "สั่งแก้ข้อมูลในตารางรหัส";
      m.deleteMessage = "สั่งทำหรือยกเลิกการทำเครื่องหมายลบ";
      m.fields = {code("&รหัสรายงาน"), name("&ชื่อรายงาน")};
      m.notFoundText = "ไม่พบข้อความที่ระบุ !";
      m.notFoundTitle = "ส่วนการค้นหาข้อมูล";
      m.unmarkQuestion = "คุณสั่งยกเลิกเครื่องหมายลบ ?";
      m.markQuestion = "คุณสั่งทำเครื่องหมายลบ ?";
      break;
    case Member::Users:
      productLike(m);
      // Differs from the enumerator's name, as Vehicle does below, so a table name cannot be
      // derived from Member.
      m.table = "Userlist";
      m.operation = "USERLIST";
      m.needsRight9 = true;
      m.displayName = "รหัสผู้ใช้โปรแกรม";
      m.title = "ตารางข้อมูลรหัสผู้ใช้โปรแกรม";
      m.codeHeading = "รหัสผู้ใช้โปรแกรม";
      m.nameHeading = "ชื่อผู้ใช้โปรแกรม";
      m.gridMessage = "ตารางข้อมูลรหัสผู้ใช้โปรแกรม";
      m.chooseCaption = "เลื&อก";  // Alt+ล is the bottom's; ก is edit's
      m.chooseWarning = "ข้อมูลนี้ถูกทำเครื่องหมายลบ";
      m.chooseWarningTitle = "ส่วนจัดการตารางรหัส";
      m.editWarningTitle = "ส่วนกำหนดตารางรหัส";
      m.searchMessage = "สั่งค้นหาข้อมูลในตารางรหัส";
      m.deleteMessage = "สั่งทำหรือยกเลิกเครื่องหมายลบ";
      m.addTitle = "ส่วนเพิ่มข้อมูลใหม่ในตารางรหัส";
      m.editTitle = "ส่วนแก้ไขข้อมูลในตารางรหัส";
      m.fields = {code("&รหัสผู้ใช้"), name("&ชื่อผู้ใช้")};
      m.notFoundText = "ไม่พบข้อความที่ระบุ";
      m.notFoundTitle = "ส่วนการค้นหาข้อมูล";
      m.unmarkQuestion = "คุณสั่งยกเลิกเครื่องหมายลบ";
      m.markQuestion = "คุณสั่งทำเครื่องหมายลบ";
      break;
    case Member::Vehicles:
      subconLike(m);
      m.table = "Vehicle";
      m.operation = "VEHICLE";
      m.ownTable = true;
      m.displayName = "ทะเบียนรถ";
      m.title = "ตารางข้อมูลทะเบียนรถและน้ำหนักรถเปล่า";
      m.codeHeading = "ทะเบียนรถ";
      m.nameHeading = "ชื่อเจ้าของหรือผู้ขนส่ง";
      // TARE and DATE are named here for the grid and again in fields for editing; a renamed table
      // field has to change in both places.
      m.moreColumns = {{"น้ำหนักรถเปล่า", "TARE"}, {"วันที่ชั่งรถเปล่า", "DATE"}};
      m.gridMessage = "ตารางข้อมูลทะเบียนรถและน้ำหนักรถเปล่า";
      m.fields = {code("&ทะเบียนรถ"), name("&ชื่อเจ้าของหรือผู้ขนส่ง"),
                  {"น้ำหนักรถเ&ปล่า", "TARE", Rule::None, kWeightPicture},
                  {"&วันที่ชั่งรถเปล่า", "DATE", Rule::Date, kDatePicture}};
      break;
  }
  return m;
}

}  // namespace quiln::masterdata
