#include "platform/text/tis620_text.h"

#include "runtime/text/tis620.h"

namespace quiln::platform {

QString fromTis620(std::string_view tis620) {
  const std::string utf8 = text::tis620ToUtf8(tis620);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toTis620(const QString& text) { return text::utf8ToTis620(text.toStdString()); }

}  // namespace quiln::platform
