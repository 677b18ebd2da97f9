#pragma once
// A site folder with one ticket and its lines open as Head and Detail, and a print context
// drawing on recording canvases.
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "data/access.h"
#include "data/catalogue.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_sound.h"
#include "platform/fakes/fake_ui.h"
#include "platform/fakes/recording_canvas.h"
#include "printing/ticket_runs.h"
#include "runtime/xbase/session.h"

namespace quiln::printing::testing {

struct TicketLine {
  std::string product;
  std::string remark;  // REMARK1
  double gross = 0;
  double tare = 0;
  bool deleted = false;
};

class PrintFixture {
 public:
  PrintFixture();
  // Writes the ticket (weighing type cartype) and its lines, and opens Head and Detail on them.
  void makeTicket(const std::string& cartype, const std::vector<TicketLine>& lines);
  // A file in the table folder.
  void writeTemplate(const std::string& name, const std::string& text);
  std::string folder() const { return tables_; }

  // The messages shown, "title|text" each.
  std::vector<std::string> messages;
  std::vector<ReprintRecord> audits;
  platform::RecordingPrintDevice device;
  platform::FakeSound sound;
  std::unique_ptr<PrintContext> ctx;
  xbase::Session session;

 private:
  QTemporaryDir dir_;
  std::string tables_;
  platform::FakeUi ui_;
  platform::FakeClock clock_;
  data::TableContext tableContext_;
};

}  // namespace quiln::printing::testing
