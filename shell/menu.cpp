/*
 * Builds the menu tree and the button bar as plain data, and answers which right an entry, a
 * button or a click on the picture needs. Two kinds of right run through it: a position that greys
 * an entry out, read by menuEntryEnabled, and a right tested when the entry is chosen, which
 * decide turns into Run or Refuse. In both, 0 means that no right is needed. Nothing here keeps
 * state apart from the constant button table.
 */
#include "shell/menu.h"

#include "core/rights.h"

namespace quiln::shell {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// an Action is added. The return after it serves values outside the enumeration.
const char* actionName(Action a) {
  switch (a) {
    case Action::None: return "None";
    case Action::Weighing: return "Weighing";
    case Action::Reports: return "Reports";
    case Action::Audit: return "Audit";
    case Action::Company: return "Company";
    case Action::Product: return "Product";
    case Action::Cartype: return "Cartype";
    case Action::Subcon: return "Subcon";
    case Action::RepList: return "RepList";
    case Action::Users: return "Users";
    case Action::Vehicles: return "Vehicles";
    case Action::IndexMaintenance: return "IndexMaintenance";
    case Action::Backup: return "Backup";
    case Action::Purge: return "Purge";
    case Action::Restore: return "Restore";
    case Action::SetDate: return "SetDate";
    case Action::Settings: return "Settings";
    case Action::PrinterSetup: return "PrinterSetup";
    case Action::Font1: return "Font1";
    case Action::Font2: return "Font2";
    case Action::Font3: return "Font3";
    case Action::Font4: return "Font4";
    case Action::Font5: return "Font5";
    case Action::Font6: return "Font6";
    case Action::Calculator: return "Calculator";
    case Action::TextEditor: return "TextEditor";
    case Action::Exit: return "Exit";
  }
  return "None";
}

namespace {

// The defaults describe an entry open to everyone: no enabling position, no right tested on
// choice, no OMENU name.
MenuEntry item(std::string caption, std::string message, Action action, int enablePosition = 0,
               int actionRight = 0, std::string omenu = {}) {
  MenuEntry e;
  e.caption = std::move(caption);
  e.message = std::move(message);
  e.action = action;
  e.enablePosition = enablePosition;
  e.actionRight = actionRight;
  e.omenu = std::move(omenu);
  return e;
}

// An empty caption is the whole mark of a separator, so no real entry may have one. The Subcon
// entry keeps its "&" even when CTABLE is empty and so stays an entry.
MenuEntry separator() { return MenuEntry{}; }

// A title starts nothing itself, hence Action::None and no right on choice. It needs at least one
// child, since MenuEntry::submenu() goes by the children.
MenuEntry submenu(std::string caption, std::string message, int enablePosition, std::string omenu,
                  std::vector<MenuEntry> children) {
  MenuEntry e = item(std::move(caption), std::move(message), Action::None, enablePosition, 0,
                     std::move(omenu));
  e.children = std::move(children);
  return e;
}

}  // namespace

std::vector<MenuEntry> BUILDMENU(const std::string& ctableUtf8) {
  std::vector<MenuEntry> bar;
  bar.push_back(item("&บันทึกการชั่ง", "ส่วนบันทึกการชั่งน้ำหนัก", Action::Weighing, 1, 0, "OMENU01"));
  // The audit entry has position 0 and right 9: it is enabled whenever this title is, and the
  // right is left to be tested when it is chosen.
  bar.push_back(submenu("&รายงาน", "ส่วนการทำรายงานต่างๆ", 2, "OMENU02",
                        {
                            item("ราย&งาน", "ส่วนจัดทำรายงานข้อมูลการชั่ง", Action::Reports),
                            separator(),
                            item("&บันทึกการแก้ไข", "ส่วนข้อมูลบันทึกการแก้ไข", Action::Audit, 0, 9),
                        }));
  bar.push_back(submenu("ตารางร&หัส", "ส่วนกำหนดรหัสข้อมูลต่างๆ", 3, "OMENU03",
                        {
                            item("&บริษัท", "ส่วนกำหนดรหัสบริษัท", Action::Company),
                            item("&สินค้า", "ส่วนกำหนดรหัสสินค้า", Action::Product),
                            item("&ประเภท", "ส่วนกำหนดประเภทของการชั่ง", Action::Cartype),
                            item("&" + ctableUtf8, "ส่วนกำหนดรหัส" + ctableUtf8, Action::Subcon),
                            separator(),
                            item("&รายงาน", "ส่วนกำหนดรหัสและชื่อของรายงาน", Action::RepList),
                            item("&ทะเบียนรถ", "ส่วนกำหนดทะเบียนรถและน้ำหนักรถเปล่า", Action::Vehicles),
                            separator(),
                            item("&ผู้ใช้โปรแกรม", "ส่วนกำหนดรหัสผู้ใช้โปรแกรม", Action::Users),
                        }));
  // These entries carry no position of their own; position 4 on the title guards them all through
  // menuEntryEnabled.
  bar.push_back(submenu("แ&ฟ้มข้อมูล", "ส่วนจัดการระบบแฟ้มข้อมูล", 4, "OMENU04",
                        {
                            item("&บำรุงรักษา", "ส่วนบำรุงรักษาแฟ้มข้อมูล", Action::IndexMaintenance),
                            separator(),
                            item("&สำเนา", "ส่วนการทำสำเนาแฟ้มข้อมูล", Action::Backup),
                            item("&ลบข้อมูล", "ส่วนการสั่งลบข้อมูลการชั่ง", Action::Purge),
                            item("&อ่านข้อมูล", "ส่วนการอ่านข้อมูลการชั่งจากสำเนา", Action::Restore),
                        }));
  // This title is open to everyone because its entries differ: date and settings need positions 5
  // and 6, while printer, fonts and text editor need none.
  bar.push_back(submenu(
      "&กำหนดค่า", "ส่วนการกำหนดและตั้งค่าตัวแปรต่างๆ", 0, {},
      {
          item("&วันที่/เวลา", "ส่วนกำหนดค่าวันที่และเวลาของระบบ", Action::SetDate, 5, 0, "OMENU05"),
          item("กำหนด&ค่าระบบ", "ส่วนกำหนดค่าตัวแปรของระบบ", Action::Settings, 6, 0, "OMENU06"),
          separator(),
          item("เครื่อง&พิมพ์", "ส่วนการตั้งค่าเครื่องพิมพ์", Action::PrinterSetup),
          separator(),
          item("อักษรรายงาน 1", "ส่วนกำหนดรูปแบบอักษรข้อมูลรายงาน", Action::Font1),
          item("อักษรรายงาน 2", "ส่วนกำหนดรูปแบบอักษรกลุ่มรายงาน", Action::Font2),
          item("อักษรรายงาน 3", "ส่วนกำหนดรูปแบบอักษรหัวรายงาน", Action::Font3),
          separator(),
          item("อักษรบัตรชั่ง 1", "ส่วนกำหนดรูปแบบอักษรบัตรชั่ง #1", Action::Font4),
          item("อักษรบัตรชั่ง 2", "ส่วนกำหนดรูปแบบอักษรบัตรชั่ง #2", Action::Font5),
          item("อักษรบัตรชั่ง 3", "ส่วนกำหนดรูปแบบอักษรบัตรชั่ง #3", Action::Font6),
          separator(),
          item("&NotePad", "ส่วนเรียกใช้ Text editor", Action::TextEditor),
      }));
  bar.push_back(item("&ออกจากโปรแกรม", "เสร็จการทำงานและออกจากโปรแกรม", Action::Exit));
  return bar;
}

// The path must hold the titles as well as the entry, outermost first. For the date entry it is
// the settings title (0, skipped) and the entry (5), so the answer rests on right 5 alone. An
// empty path counts as enabled.
bool menuEntryEnabled(const std::vector<const MenuEntry*>& pathFromTop, const std::string& trustee) {
  for (const MenuEntry* e : pathFromTop) {
    if (e->enablePosition != 0 && !core::hasRight(trustee, e->enablePosition)) return false;
  }
  return true;
}

// The table is built at the first call and lives until the program ends, so references to it stay
// valid. Its rights repeat the menu's positions for the same actions (Weighing 1, Reports 2,
// IndexMaintenance 4, SetDate 5, Settings 6); change both together.
const std::vector<BarButton>& barButtons() {
  static const std::vector<BarButton> buttons = {
      {"bitmaps\\Process.bmp", "บันทึกการชั่ง", "ส่วนบันทึกการชั่งน้ำหนัก", Action::Weighing, 1, true},
      {"bitmaps\\Report2.bmp", "รายงาน", "ส่วนจัดทำรายงาน", Action::Reports, 2, false},
      {"bitmaps\\Prjadd.bmp", "บำรุงรักษา", "ส่วนซ่อมบำรุงรักษาแฟ้มข้อมูล", Action::IndexMaintenance, 4,
       true},
      {"bitmaps\\Timer.bmp", "ตั้งวันและเวลา", "ส่วนกำหนดวันที่และเวลาของระบบ", Action::SetDate, 5, false},
      {"bitmaps\\Folder.bmp", "ตั้งค่าตัวแปร", "ส่วนกำหนดค่าตัวแปรของระบบ", Action::Settings, 6, false},
      {"bitmaps\\Calc.bmp", "เครื่องคิดเลข", "เรียกใช้เครื่องคิดเลข", Action::Calculator, 0, true},
      {"bitmaps\\report.bmp", "ตั้งค่าเครื่องพิมพ์", "กำหนดและตั้งค่าเครื่องพิมพ์", Action::PrinterSetup, 0,
       false},
      {"bitmaps\\newfile.bmp", "Notepad", "เรียกใช้ Text Editor", Action::TextEditor, 0, false},
      {"bitmaps\\door.bmp", "ออกจากโปรแกรม", "เสร็จการทำงานและออกจากโปรแกรม", Action::Exit, 0, true},
  };
  return buttons;
}

// Right 0 is answered before hasRight is asked, so 0 never reaches it as a position.
Decision decide(int right, const std::string& trustee) {
  return right == 0 || core::hasRight(trustee, right) ? Decision::Run : Decision::Refuse;
}

// Row comes before column, and both edges of each area belong to it. Row 200, column 100 gives
// Weighing; swapped, row 100 lies above 169 and gives nothing.
ClickArea MAPSEL(int row, int column) {
  if (column >= 76 && column <= 218 && row >= 169 && row <= 318) return {Action::Weighing, 1};
  if (column >= 479 && column <= 572 && row >= 323 && row <= 384) return {Action::Reports, 2};
  // Outside the areas the right is 0, for which decide says Run, so a caller has to look at the
  // action for None.
  return {};
}

}  // namespace quiln::shell
