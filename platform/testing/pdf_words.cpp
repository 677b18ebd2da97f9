#include "platform/testing/pdf_words.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <cmath>

namespace quiln::platform::testing {

std::vector<PdfWord> pdfWords(const std::string& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QString::fromStdString(pdf), QStringLiteral("-")});
  if (!p.waitForFinished(60000)) return {};
  const QString html = QString::fromUtf8(p.readAllStandardOutput());
  static const QRegularExpression word(QStringLiteral(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
  std::vector<PdfWord> out;
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
    out.push_back({m.captured(5).toStdString(), x0, y0, m.captured(3).toDouble() - x0, m.captured(4).toDouble() - y0});
  }
  return out;
}

std::vector<std::string> missingWords(const std::vector<PdfWord>& expected, const std::vector<PdfWord>& found,
                                      double tolerance) {
  std::vector<std::string> missing;
  for (const PdfWord& e : expected) {
    bool there = false;
    for (const PdfWord& f : found)
      if (f.text == e.text && std::abs(f.height - e.height) <= 0.05 * e.height && std::abs(f.x - e.x) < tolerance &&
          std::abs(f.y - e.y) < tolerance) {
        there = true;
        break;
      }
    if (!there) missing.push_back("[" + e.text + " " + std::to_string(e.x) + "," + std::to_string(e.y) + "]");
  }
  return missing;
}

}  // namespace quiln::platform::testing
