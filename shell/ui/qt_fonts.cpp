#include "shell/ui/qt_fonts.h"

#include <QStringList>
#include <cstdlib>

#include "runtime/text/tis620.h"

namespace quiln::shell {
namespace {

QString face(const core::FontSpec& font) {
  std::string name = text::tis620ToUtf8(font.face);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

void installFontSubstitutions() {
  const QStringList sans = {QStringLiteral("Loma"), QStringLiteral("Garuda"), QStringLiteral("Waree"),
                            QStringLiteral("DejaVu Sans")};
  const QStringList serif = {QStringLiteral("Norasi"), QStringLiteral("Kinnari"), QStringLiteral("Laksaman"),
                             QStringLiteral("DejaVu Serif")};
  for (const char* f : {"MS Sans Serif", "Microsoft Sans Serif", "Tahoma", "Arial", "CordiaUPC",
                        "Cordia New", "BrowalliaUPC", "Browallia New", "System"})
    QFont::insertSubstitutions(QString::fromLatin1(f), sans);
  for (const char* f : {"EucrosiaUPC", "AngsanaUPC", "Angsana New", "Times New Roman", "JasmineUPC",
                        "IrisUPC", "FreesiaUPC", "KodchiangUPC", "LilyUPC", "DilleniaUPC"})
    QFont::insertSubstitutions(QString::fromLatin1(f), serif);
  QFont::insertSubstitutions(QStringLiteral("Courier New"),
                             {QStringLiteral("TlwgMono"), QStringLiteral("DejaVu Sans Mono")});
}

QFont screenFont(const core::FontSpec& font) {
  QFont f(face(font));
  f.setPixelSize(std::max(kMinScreenPixels, std::abs(font.height)));
  return f;
}

QFont printFont(const core::FontSpec& font) {
  QFont f(face(font));
  f.setPixelSize(std::max(1, std::abs(font.height)));
  f.setBold(font.bold);
  return f;
}

}  // namespace quiln::shell
