#include "platform/ports/print_device.h"

namespace quiln::platform {

QString choosePrinter(const QStringList& installed, const QString& wanted) {
  for (const QString& name : installed)
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return name;
  for (const QString& name : installed)
    if (name.contains(wanted, Qt::CaseInsensitive)) return name;
  return {};
}

}  // namespace quiln::platform
