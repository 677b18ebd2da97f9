#include "printing/testing/print_fixture.h"

#include <QDir>
#include <fstream>

#include "runtime/dbf/table.h"
#include "runtime/rdd/workarea.h"

namespace quiln::printing::testing {

PrintFixture::PrintFixture()
    : tables_(dir_.path().toStdString() + "/"),
      tableContext_{session.tables(), ui_, clock_, std::chrono::milliseconds(0)} {
  device.installed = {QStringLiteral("Ticket"), QStringLiteral("Ticket2")};
  ctx = std::make_unique<PrintContext>(session.env(), tableContext_, sound, device);
  ctx->tableFolder = tables_;
  ctx->workFolder = tables_;
  ctx->user = "ADMIN ";
  ctx->printer = "Y";
  ctx->style = [] {
    TicketStyle s;
    s.fonts = {platform::PrintFont{QStringLiteral("EucrosiaUPC"), -30, 0, false},
               platform::PrintFont{QStringLiteral("EucrosiaUPC"), -40, 0, true},
               platform::PrintFont{QStringLiteral("Tahoma"), -50, 20, true}};
    s.pens = {platform::PrintPen{1}, platform::PrintPen{2}, platform::PrintPen{3}};
    return s;
  };
  ctx->audit = [this](const ReprintRecord& r) { audits.push_back(r); };
  // As the weighing screen does: form 1 leaves its line list on the first line.
  ctx->refreshLines = [this](bool toFirst) {
    if (rdd::WorkArea* detail = session.tables().find("Detail"); detail && toFirst)
      (void)detail->goTop();
  };
  ctx->message = [this](const std::string& text, const std::string& title) {
    messages.push_back(title + "|" + text);
  };
}

void PrintFixture::writeTemplate(const std::string& name, const std::string& text) {
  std::ofstream(tables_ + name, std::ios::binary) << text;
}

void PrintFixture::makeTicket(const std::string& cartype, const std::vector<TicketLine>& lines) {
  rdd::Workspace& ws = session.tables();
  const std::string indent = "202401150830001";
  auto open = [&](const char* table, const char* alias) -> rdd::WorkArea& {
    const data::TableDef* def = data::findTable(table);
    const std::string path = tables_ + def->name + ".DBF";
    (void)dbf::Table::create(path, def->fields);
    (void)ws.select(0);
    rdd::WorkArea& area = ws.current();
    (void)area.use(path, alias);
    (void)area.createIndex(tables_ + def->index + ".NTX", def->key);
    return area;
  };
  rdd::WorkArea& head = open("Data", "Head");
  (void)head.append();
  (void)head.put("TICKET", rdd::KeyValue::character("0000123"));
  (void)head.put("DATE", rdd::KeyValue::ofDate(text::fromYmd(2024, 1, 15)));
  (void)head.put("TIME", rdd::KeyValue::character("08:30:00"));
  (void)head.put("CARTYPE", rdd::KeyValue::character(cartype));
  (void)head.put("INDENT", rdd::KeyValue::character(indent));
  (void)head.unlockAll();
  rdd::WorkArea& detail = open("WData", "Detail");
  int n = 0;
  for (const TicketLine& line : lines) {
    ++n;
    char record[24], item[16];
    std::snprintf(record, sizeof record, "%015d", n);
    std::snprintf(item, sizeof item, "%04d", n);
    (void)detail.append();
    (void)detail.put("INDENT", rdd::KeyValue::character(indent));
    (void)detail.put("RECORD", rdd::KeyValue::character(record));
    (void)detail.put("ITEM", rdd::KeyValue::character(item));
    (void)detail.put("PRODUCT", rdd::KeyValue::character(line.product));
    (void)detail.put("REMARK1", rdd::KeyValue::character(line.remark));
    (void)detail.put("GROSS", rdd::KeyValue::numeric(line.gross, 10, 3));
    (void)detail.put("TARE", rdd::KeyValue::numeric(line.tare, 10, 3));
    if (line.deleted) (void)detail.setDeleted(true);
    (void)detail.unlockAll();
  }
  // The code tables the templates name, empty: their names read as blanks.
  for (const char* table : {"Company", "Cartype", "Subcon", "Product"}) open(table, table);
  (void)detail.goTop();
  (void)head.goTop();
  (void)ws.select("Head");
}

}  // namespace quiln::printing::testing
