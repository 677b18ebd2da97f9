#pragma once
// The members of the code-table family as data: one screen serves them all, and each member only
// names its table and its texts. Texts are UTF-8; "T" in the third table's texts is the caption of
// [Assign] Table, filled in when a screen opens.
#include <string>
#include <vector>

namespace quiln::masterdata {

enum class Member { Company, Product, Cartype, Subcon, RepList, Users, Vehicles };

inline constexpr Member kAllMembers[] = {Member::Company, Member::Product, Member::Cartype, Member::Subcon,
                                         Member::RepList, Member::Users,   Member::Vehicles};

struct EditField {
  enum class Rule { None, Code, NotBlank, Date };
  std::string label;  // with "&"; empty: a second line of the field above, without a label
  std::string field;  // table field
  Rule rule = Rule::None;
  std::string picture;  // "@!" for codes, "9999999999" for QIN, kWeightPicture, kDatePicture, or empty
};

inline constexpr const char* kWeightPicture = "999999.999";
inline constexpr const char* kDatePicture = "99/99/9999";  // dd/mm/yyyy; blank for no date

struct ExtraColumn {
  std::string heading;
  std::string field;
};

struct MemberTexts {
  Member member;
  std::string table;      // file, alias and index name
  std::string operation;  // COMPANY, PRODUCT, ...: EDIT.., SEEK.., DEL.. follow from it
  bool lookup = false;    // serves the code look-up of the weighing screen
  bool needsRight9 = false;
  // A table of the site's own in the data folder ([Path] Exe), made when missing; the others are in
  // the table folder and made by the site tool.
  bool ownTable = false;

  std::string displayName;  // for OPEN's messages
  std::string title;
  std::string codeHeading, nameHeading;
  std::vector<ExtraColumn> moreColumns;  // after code and name
  std::string gridMessage;
  std::string chooseCaption;
  std::string chooseWarningTitle, editWarningTitle;
  std::string chooseWarning;  // the marked-record warning of the choose button
  std::string searchMessage, addMessage, editMessage, deleteMessage;
  std::string addTitle, editTitle;
  std::vector<EditField> fields;
  std::string searchTitle;
  std::string notFoundText, notFoundTitle;
  std::string unmarkQuestion, markQuestion;
};

// The member's texts; captionT is [Assign] Table as UTF-8.
MemberTexts describe(Member member, const std::string& captionT);

// The texts every member shares.
namespace common {
inline const char* const kChooseMessage = "เลือกข้อมูลนี้";
// Alt+ล is the bottom's, so delete takes บ and top ด (ลบ has no other letter).
inline const char* const kTopCaption = "บนสุ&ด";
inline const char* const kTopMessage = "ไปข้อมูลแรกสุด";
inline const char* const kBottomCaption = "&ล่างสุด";
inline const char* const kBottomMessage = "ไปข้อมูลท้ายสุด";
inline const char* const kSearchCaption = "&ค้นหา";
inline const char* const kAddCaption = "เ&พิ่ม";
inline const char* const kEditCaption = "แ&ก้ไข";
inline const char* const kDeleteCaption = "ล&บ";
inline const char* const kSearchLabel = "ค้นหาข้อความ";
inline const char* const kConfirmTitle = "กรุณายืนยันการทำงาน";
inline const char* const kEnterWarningTitle = "ส่วนตารางรหัส";
inline const char* const kMarkedWarning = "ข้อมูลถูกทำเครื่องหมายลบ";
inline const char* const kDuplicateCode = "รหัสนี้มีในตารางข้อมูลแล้ว !";
inline const char* const kDuplicateTitle = "คำเตือน";
inline const char* const kOkCaption = "&ตกลง";
inline const char* const kCancelCaption = "&ยกเลิก";
inline constexpr int kSearchLength = 20;
}  // namespace common

}  // namespace quiln::masterdata
