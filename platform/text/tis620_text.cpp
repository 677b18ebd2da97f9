#include "platform/text/tis620_text.h"

#include <algorithm>

#include "runtime/text/tis620.h"

namespace quiln::platform {

QString fromTis620(std::string_view tis620) {
  // Codes, numbers and dates are plain ASCII, the same bytes in both: no conversion (a report
  // shows a million such cells).
  if (std::all_of(tis620.begin(), tis620.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return QString::fromLatin1(tis620.data(), static_cast<qsizetype>(tis620.size()));
  const std::string utf8 = text::tis620ToUtf8(tis620);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString fromTis620Field(std::string_view tis620) {
  while (!tis620.empty() && tis620.back() == ' ') tis620.remove_suffix(1);
  return fromTis620(tis620);
}

std::string toTis620(const QString& text) { return text::utf8ToTis620(text.toStdString()); }

}  // namespace quiln::platform
