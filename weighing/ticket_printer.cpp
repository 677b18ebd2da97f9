#include "weighing/ticket_printer.h"

#include "platform/ports/ui.h"

namespace quiln::weighing {

// The main window's box for a function that is not ready.
void PendingPrinter::pending() {
  ui_.information(QString::fromUtf8("ยังอยู่ในขั้นตอนการจัดทำ"), QString::fromUtf8("โปรแกรมบันทึกการชั่งน้ำหนัก"));
}

}  // namespace quiln::weighing
