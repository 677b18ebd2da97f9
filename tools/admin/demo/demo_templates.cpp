/*
 * Builds the print templates as lists of text lines and the ticket's background as a binary
 * metafile, then writes them into the table folder. The layout functions put commands at fixed
 * columns through L, LL and Box; what follows a command is mostly an expression kept as text and
 * evaluated at printing, not here. The text is converted to TIS-620 only when writeText stores it.
 * ticket1 and ticketForm share one coordinate system, hundredths of an inch, so moving a column or
 * rule in one means moving it in the other.
 */
#include "tools/admin/demo/demo_templates.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "runtime/text/tis620.h"

namespace quiln::admin {
namespace {

// One sectioned line: section, command, row and column in hundredths of an inch, then the
// expression (or row 2 and column 2, or a file) from column 21.
std::string L(char section, const char* command, int row, int column, const std::string& rest) {
  // The head is exactly 20 characters, which puts the rest at column 21, as long as the command
  // has at most 5 letters and the numbers at most 5 digits. Longer values would push the rest out
  // of its column.
  char head[32];
  std::snprintf(head, sizeof head, "%c %-5s %5d %5d ", section, command, row, column);
  return head + rest;
}
// The end point of a line, in the same five-character columns as the start: Box(530, 787) gives "
// 530   787".
std::string Box(int row2, int column2) {
  char b[16];
  std::snprintf(b, sizeof b, "%5d %5d", row2, column2);
  return b;
}
// The line layout: the same without the section letter.
std::string LL(const char* command, int row, int column, const std::string& rest) {
  // Drops the section letter and the space after it, so the rest begins at column 19 here.
  return L(' ', command, row, column, rest).substr(2);
}

// The picture has six digits and no decimals, so it has room for weights up to 999,999.
const std::string kWeight = "TRANSFORM(%s, \"999,999\")";
// Puts an expression, not a number, into the pattern: weight("pSum[1]") gives TRANSFORM(pSum[1],
// "999,999").
std::string weight(const std::string& value) {
  std::string s = kWeight;
  return s.replace(s.find("%s"), 2, value);
}

// The date in Thai: day, month name, Buddhist-era year.
const std::string kThaiDate =
    "STR(DAY(HEAD->DATE),2)+\" \"+SPLIT(\"ม.ค.,ก.พ.,มี.ค.,เม.ย.,พ.ค.,มิ.ย.,ก.ค.,ส.ค.,"
    "ก.ย.,ต.ค.,พ.ย.,ธ.ค.\", MONTH(HEAD->DATE),\",\",\"C\")+STR(YEAR(HEAD->DATE)+543,5)";

// The S lines repeat the form, title and column heads for a continued page and add the page
// number. In the D lines, SUM01 to SUM03 collect gross, tare and net, which the F lines print as
// pSum[1] to pSum[3], so the numbers must stay paired. The WMFIM lines have no position: cutting
// the head to 8 characters puts the file name at column 9. Column heads at row 315 lie between the
// form's rules at 300 and 345, and the totals at 540 lie below its rule at 530.
std::vector<std::string> ticket1() {
  std::vector<std::string> t = {
      L('H', "WMFIM", 0, 0, "").substr(0, 8) + "ticket_form.wmf",
      L('H', "SAYC3", 45, 413, "ALLTRIM(CHLINE)"),
      L('H', "SAYC1", 92, 413, "ALLTRIM(CHADDR1) + \"  \" + ALLTRIM(CHADDR2)"),
      L('H', "SAYC1", 112, 413, "ALLTRIM(CHADDR3)"),
      L('H', "SAYC2", 140, 413, "\"ใบชั่งน้ำหนัก / WEIGHING TICKET\""),
      L('H', "SAYR2", 185, 60, "\"เลขที่ \" + ALLTRIM(HEAD->TICKET)"),
      L('H', "SAYL1", 180, 767, "\"วันที่ \" + " + kThaiDate),
      L('H', "SAYL1", 200, 767, "\"เวลา \" + HEAD->TIME"),
      L('H', "SAYR1", 220, 60, "\"ประเภทการชั่ง  \" + ALLTRIM(HEAD->CARTYPE) + \"  \" + ALLTRIM(CARTYPE->NAME)"),
      L('H', "SAYR1", 245, 60, "\"บริษัท  \" + ALLTRIM(COMPANY->NAME)"),
      L('H', "SAYR1", 270, 60, "ALLTRIM(CTABLE) + \"  \" + ALLTRIM(SUBCON->NAME)"),
      L('H', "SAYR1", 220, 480, "\"ทะเบียนรถ  \" + ALLTRIM(HEAD->REMARK1)"),
      L('H', "SAYR1", 245, 480, "\"คนขับ  \" + ALLTRIM(HEAD->REMARK2)"),
      L('H', "SAYR1", 270, 480, "ALLTRIM(HEAD->REMARK3)"),
      L('H', "SAYR2", 315, 55, "\"ลำดับ\""),
      L('H', "SAYR2", 315, 120, "\"สินค้า\""),
      L('H', "SAYL2", 315, 540, "\"น้ำหนักรวม\""),
      L('H', "SAYL2", 315, 655, "\"น้ำหนักรถ\""),
      L('H', "SAYL2", 315, 767, "\"น้ำหนักสุทธิ\""),
      L('S', "WMFIM", 0, 0, "").substr(0, 8) + "ticket_form.wmf",
      L('S', "SAYC3", 45, 413, "ALLTRIM(CHLINE)"),
      L('S', "SAYR2", 185, 60, "\"เลขที่ \" + ALLTRIM(HEAD->TICKET) + \"  (ต่อ) หน้า \" + LTRIM(STR(nPage))"),
      L('S', "SAYR2", 315, 55, "\"ลำดับ\""),
      L('S', "SAYR2", 315, 120, "\"สินค้า\""),
      L('S', "SAYL2", 315, 540, "\"น้ำหนักรวม\""),
      L('S', "SAYL2", 315, 655, "\"น้ำหนักรถ\""),
      L('S', "SAYL2", 315, 767, "\"น้ำหนักสุทธิ\""),
      L('D', "SAYR1", 360, 60, "DETAIL->ITEM"),
      L('D', "SAYR1", 360, 120, "ALLTRIM(PRODUCT->NAME)"),
      L('D', "SAYL1", 360, 540, weight("DETAIL->GROSS")),
      L('D', "SAYL1", 360, 655, weight("DETAIL->TARE")),
      L('D', "SAYL1", 360, 767, weight("DETAIL->GROSS - DETAIL->TARE")),
      L('D', "SUM01", 0, 0, "DETAIL->GROSS"),
      L('D', "SUM02", 0, 0, "DETAIL->TARE"),
      L('D', "SUM03", 0, 0, "DETAIL->GROSS - DETAIL->TARE"),
      L('I', "SAYR1", 360, 140, "IIF(EMPTY(DETAIL->REMARK1), \"\", \"หมายเหตุ  \" + ALLTRIM(DETAIL->REMARK1))"),
      L('F', "LINE2", 530, 40, Box(530, 787)),
      L('F', "SAYR2", 540, 120, "\"รวม \" + LTRIM(STR(nI)) + \" รายการ\""),
      L('F', "SAYL2", 540, 540, weight("pSum[1]")),
      L('F', "SAYL2", 540, 655, weight("pSum[2]")),
      L('F', "SAYL2", 540, 767, weight("pSum[3]")),
      // In words: BAHT() spells money, so its currency word gives way to the unit.
      L('F', "SAYR1", 580, 60,
        "\"น้ำหนักสุทธิ (ตัวอักษร)  \" + STRTRAN(BAHT(INT(pSum[3])), \"บาทถ้วน\", \" กิโลกรัม\")"),
      L('F', "LINE1", 660, 90, Box(660, 320)),
      L('F', "LINE1", 660, 500, Box(660, 730)),
      L('F', "SAYC1", 668, 205, "\"ผู้ชั่ง  \" + ALLTRIM(CSTAFF)"),
      L('F', "SAYC1", 668, 615, "\"ผู้ขับรถ / ผู้รับสินค้า\""),
      L('F', "SAYR1", 695, 60, "\"พิมพ์ครั้งที่ \" + LTRIM(STR(HEAD->PRINT + 1))"),
  };
  return t;
}

// Has a single sum, so pSum[1] is the net weight here, while in the full ticket it is the gross.
// Copying a footer line from one layout to the other would print the wrong total.
std::vector<std::string> ticket2() {
  return {
      L('H', "SAYR2", 40, 40, "ALLTRIM(CHLINE)"),
      L('H', "SAYR1", 75, 40, "\"บัตรชั่ง \" + ALLTRIM(HEAD->TICKET) + \"   \" + DTOC(HEAD->DATE) + \" \" + HEAD->TIME"),
      L('H', "SAYR1", 95, 40, "ALLTRIM(COMPANY->NAME) + \"  /  \" + ALLTRIM(CARTYPE->NAME)"),
      L('H', "SAYR1", 115, 40, "\"ทะเบียน \" + ALLTRIM(HEAD->REMARK1)"),
      L('H', "LINE1", 135, 40, Box(135, 500)),
      L('D', "SAYR1", 145, 40, "DETAIL->ITEM + \"  \" + LEFT(PRODUCT->NAME, 24)"),
      L('D', "SAYL1", 145, 500, weight("DETAIL->GROSS - DETAIL->TARE") + " + \" กก.\""),
      L('D', "SUM01", 0, 0, "DETAIL->GROSS - DETAIL->TARE"),
      L('F', "LINE1", 320, 40, Box(320, 500)),
      L('F', "SAYL2", 330, 500, "\"สุทธิ \" + " + weight("pSum[1]") + " + \" กก.\""),
  };
}

// Covers one weighing, so it needs no sections or sums; the net is worked out in the expression
// itself.
std::vector<std::string> detail() {
  return {
      LL("SAYC2", 40, 200, "ALLTRIM(CHLINE)"),
      LL("SAYC1", 80, 200, "\"บัตรชั่งรายการ\""),
      LL("SAYR1", 110, 20, "\"เลขที่ \" + ALLTRIM(HEAD->TICKET) + \" / \" + DETAIL->ITEM"),
      LL("SAYR1", 135, 20, "DTOC(HEAD->DATE) + \" \" + HEAD->TIME + \"  ทะเบียน \" + ALLTRIM(HEAD->REMARK1)"),
      LL("SAYR1", 160, 20, "ALLTRIM(PRODUCT->NAME)"),
      LL("SAYR1", 190, 20, "\"น้ำหนักรวม\""),
      LL("SAYL1", 190, 380, weight("DETAIL->GROSS") + " + \" กก.\""),
      LL("SAYR1", 215, 20, "\"น้ำหนักรถ\""),
      LL("SAYL1", 215, 380, weight("DETAIL->TARE") + " + \" กก.\""),
      LL("LINE1", 240, 20, Box(240, 380)),
      LL("SAYR2", 250, 20, "\"สุทธิ\""),
      LL("SAYL2", 250, 380, weight("DETAIL->GROSS - DETAIL->TARE") + " + \" กก.\""),
  };
}

// Each entry is an expression whose result is text for the printer, which is why the commands
// stand in quotes of their own. ^XA and ^XZ open and close the label, and ^FS ends a field. The
// bar code holds the ticket number and the item with nothing between them, unlike the readable
// line above it, which has a slash.
std::vector<std::string> bar() {
  return {
      "\"^XA^CI0\"",
      "\"^FO40,30^A0N,34,34^FDTICKET \" + ALLTRIM(HEAD->TICKET) + \" / \" + DETAIL->ITEM + \"^FS\"",
      "\"^FO40,75^A0N,26,26^FD\" + DTOC(HEAD->DATE) + \" \" + HEAD->TIME + \"^FS\"",
      "",
      "\"^FO40,115^BCN,90,Y,N,N^FD\" + ALLTRIM(HEAD->TICKET) + DETAIL->ITEM + \"^FS\"",
      "\"^FO40,250^A0N,40,40^FDNET \" + LTRIM(STR(DETAIL->GROSS - DETAIL->TARE, 10, 0)) + \" KG^FS\"",
      "\"^XZ\"",
  };
}

Status writeText(const std::string& path, const std::vector<std::string>& lines) {
  // Binary mode keeps the CR LF written below exactly as it is on every platform.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << text::utf8ToTis620(line) << "\r\n";
  // Closed before the check because closing writes out the buffer, and a full disk may show only
  // then.
  out.close();
  if (!out) return Status(ErrorCode::Io, "cannot write " + path);
  return Status::success();
}

// A placeable metafile in hundredths of an inch over an A4 page: the ticket's frame, the
// heading band and the ruled table.
std::vector<uint8_t> ticketForm() {
  // The records are collected first because the header, which comes before them in the file, needs
  // their total size.
  std::vector<uint16_t> body;
  // Appends one record: its size as two 16-bit words, low word first, then the function and its
  // parameters. The size counts words and includes itself and the function, so LineTo with two
  // parameters has size 5.
  auto rec = [&](uint16_t fn, std::initializer_list<uint16_t> params) {
    const uint32_t size = 3 + static_cast<uint32_t>(params.size());
    body.push_back(static_cast<uint16_t>(size & 0xFFFF));
    body.push_back(static_cast<uint16_t>(size >> 16));
    body.push_back(fn);
    body.insert(body.end(), params);
  };
  // Parameters are stored in reverse order of the drawing call, so y comes before x here, and
  // rectangles are given as bottom, right, top, left.
  auto line = [&](int x1, int y1, int x2, int y2) {
    rec(0x0214, {static_cast<uint16_t>(y1), static_cast<uint16_t>(x1)});  // MoveTo
    rec(0x0213, {static_cast<uint16_t>(y2), static_cast<uint16_t>(x2)});  // LineTo
  };
  rec(0x020B, {0, 0});         // window origin
  rec(0x020C, {1169, 827});    // window extent
  rec(0x02FA, {0, 2, 0, 0, 0});  // pen: solid, 2 units, black
  // Objects are numbered in order of creation: the pen is 0 and the brush below is 1. Swapping
  // their creation would mean swapping these numbers.
  rec(0x012D, {0});
  // A hollow brush leaves the inside of both rectangles unpainted, so only their outlines are
  // drawn.
  rec(0x02FC, {1, 0, 0, 0});   // brush: hollow
  rec(0x012D, {1});
  rec(0x041B, {720, 797, 30, 30});  // the ticket's frame
  rec(0x041B, {165, 797, 30, 30});  // the heading band
  line(30, 300, 797, 300);
  line(30, 345, 797, 345);
  // These rules separate the columns of the full ticket: its weights are placed at 540 and 655,
  // ten units before the rules at 550 and 665.
  for (int x : {110, 430, 550, 665}) line(x, 300, x, 530);
  line(30, 530, 797, 530);
  // The closing record, with no parameters; it must stay last.
  rec(0x0000, {});
  // The placeable header gives the page as 827 by 1169 at 100 units to the inch, that is 8.27 by
  // 11.69 inches. It must agree with the window extent above.
  std::vector<uint16_t> head = {0xCDD7, 0x9AC6, 0, 0, 0, 827, 1169, 100, 0, 0};
  uint16_t sum = 0;
  // The checksum is the exclusive or of the ten words before it, here 0x50DF. It is computed, so a
  // change of page size needs no change here.
  for (uint16_t v : head) sum ^= v;
  head.push_back(sum);
  // Counts the nine words of the standard header and the records, but not the placeable header in
  // front.
  const uint32_t words = 9 + static_cast<uint32_t>(body.size());
  // The 2 is the number of objects created above and the 8 is the size of the largest record, the
  // pen's 3 + 5 words. Adding an object or a longer record means raising them.
  std::vector<uint16_t> meta = {1, 9, 0x0300, static_cast<uint16_t>(words & 0xFFFF),
                                      static_cast<uint16_t>(words >> 16), 2, 8, 0, 0};
  std::vector<uint8_t> out;
  for (const std::vector<uint16_t>* list : {&head, &meta, &body})
    for (uint16_t v : *list) {
      // Low byte first, written by shifts so that the result does not depend on the machine's byte
      // order.
      out.push_back(static_cast<uint8_t>(v & 0xFF));
      out.push_back(static_cast<uint8_t>(v >> 8));
    }
  return out;
}

}  // namespace

// Stops at the first failure; files written before it stay in place.
Status writeDemoTemplates(const std::string& tableFolder) {
  if (Status s = writeText(tableFolder + "Ticket1.txt", ticket1()); !s) return s;
  if (Status s = writeText(tableFolder + "Ticket2.txt", ticket2()); !s) return s;
  if (Status s = writeText(tableFolder + "detail.txt", detail()); !s) return s;
  if (Status s = writeText(tableFolder + "Ticket.Bar", bar()); !s) return s;
  const std::vector<uint8_t> form = ticketForm();
  // Written directly, since writeText would convert the bytes and add line ends. The name must
  // match the one in ticket1's WMFIM lines.
  std::ofstream out(tableFolder + "ticket_form.wmf", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(form.data()), static_cast<std::streamsize>(form.size()));
  out.close();
  if (!out) return Status(ErrorCode::Io, "cannot write " + tableFolder + "ticket_form.wmf");
  return Status::success();
}

}  // namespace quiln::admin
