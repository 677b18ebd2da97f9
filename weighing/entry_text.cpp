/*
 * Checks and converts operator input before it reaches a field. parseWeight passes its result
 * through showWeight, so a weight it accepts can also be displayed in the same picture.
 */
#include "weighing/entry_text.h"

#include <QList>

#include "runtime/text/format.h"
#include "runtime/text/tis620.h"

namespace quiln::weighing {

bool fitsTis620(const QString& text) {
  // A result of 0 means no TIS-620 byte, so U+0000 is let through by its own test.
  for (char32_t cp : text.toUcs4())
    if (cp != 0 && text::codePointToTis620(cp) == 0) return false;
  return true;
}

std::string showWeight(double value, const std::string& picture) {
  return text::transformNumber(value, picture, {kWeightWidth, kWeightDecimals});
}

std::optional<double> parseWeight(const QString& typed, const std::string& picture) {
  const QString t = typed.trimmed();
  QString digits;
  bool point = false, any = false;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c == u'-' && i == 0) {
      digits += c;
    } else if (c == u',') {
      // Commas are dropped wherever they stand: "9,520.000" and "95,20.000" both give 9520.
      continue;
    } else if (c == u'.' && !point) {
      point = true;
      digits += c;
    } else if (c.isDigit() && c.unicode() < 128) {
      // isDigit also accepts digits of other scripts, such as Thai ones; the range test keeps
      // ASCII only.
      any = true;
      digits += c;
    } else {
      return std::nullopt;
    }
  }
  // Empty input counts as 0, but a lone "-", "." or "," is refused.
  if (!any) return t.isEmpty() ? std::optional<double>(0) : std::nullopt;
  bool ok = false;
  const double v = digits.toDouble(&ok);
  if (!ok) return std::nullopt;
  // 999999.999 just fills the ten characters; 1000000.000 needs eleven and is refused.
  if (text::STR(v, kWeightWidth, kWeightDecimals).find('*') != std::string::npos) return std::nullopt;
  if (showWeight(v, picture).find('*') != std::string::npos) return std::nullopt;
  return v;
}

}  // namespace quiln::weighing
