#include "maintenance/settings_editor.h"

#include <QString>
#include <cctype>

#include "core/settings.h"
#include "data/counter.h"
#include "platform/ports/profile.h"
#include "platform/ports/ui.h"
#include "runtime/rdd/workarea.h"

namespace quiln::maintenance {

namespace {

using data::check;

std::string padded(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void deadLock(platform::Ui& ui) {
  ui.information(QStringLiteral("Variable dead lock !"), QStringLiteral("Access file error"));
}

constexpr const char* kPortPicture = "99999,!,9,9,999,999,999";

}  // namespace

const std::vector<SettingsPage>& SettingsEditor::pages() {
  static const std::vector<SettingsPage> p = {
      {"&Register", {{"&บริษัท", "CHLINE", "@S35", 60, true}, {"เ&ลขที่", "COUNTER", "9999999999", 10}}},
      {"&Path",
       {{"&ตารางรหัส", "CDRV1", "@!", 60}, {"โ&ปรแกรม", "CDRV2", "@!", 60}, {"&สำเนา", "CDRV3", "@!", 60},
        {"&ทำงาน", "CDRV4", "@!", 60}}},
      {"&Comm.port",
       {{"Port#&1", "CCPORT1", kPortPicture, 23}, {"Port#&2", "CCPORT2", kPortPicture, 23},
        {"Port#&3", "CCPORT3", kPortPicture, 23}, {"Port#&4", "CCPORT4", kPortPicture, 23},
        {"เครื่อง&ชั่ง", "CCPORT", "9", 1}, {"I/O &Port", "CIOADDR", "99999", 5}, {"&LPT Set", "CPPORT", "99999", 5},
        {"Line &Feed", "CPLENGHT", "99999", 5}}},
      {"&Assign",
       {{"&ตารางพิเศษ", "CTABLE", "", 30}, {"หมายเหตุ&1", "CRMK1", "", 30}, {"หมายเหตุ&2", "CRMK2", "", 30},
        {"หมายเหตุ&3", "CRMK3", "", 30}, {"หมายเหตุ&4", "CRMK4", "", 30}, {"หมายเหตุ&5", "CRMK5", "", 30}}},
      {"&Misc.",
       {{"&วิธีการชั่ง", "CMETHOD", "9", 1}, {"เ&สียงพูด", "CSOUND", "!", 1}, {"&บันทึกแก้ไข", "CAUDITR", "!", 1},
        {"Preview", "CPRINTER", "!", 1}}},
  };
  return p;
}

SettingsEditor::SettingsEditor(core::Settings& settings, platform::Profile& profile, data::TableContext& tables,
                               std::string tableFolder, std::function<void(int)> eventSound)
    : settings_(settings),
      profile_(profile),
      tables_(tables),
      tableFolder_(std::move(tableFolder)),
      eventSound_(std::move(eventSound)) {}

std::string* SettingsEditor::text(const std::string& variable) const {
  if (variable == "COUNTER") return const_cast<std::string*>(&counter_);
  if (variable == "CIOADDR") return const_cast<std::string*>(&ioAddress_);
  auto ref = core::findSetting(settings_, variable);
  return ref && ref->text ? ref->text : nullptr;
}

bool SettingsEditor::open() {
  if (!data::withCounter(tables_, tableFolder_, [&](rdd::WorkArea& consec) { counter_ = data::counterText(consec); })) {
    deadLock(tables_.ui);
    return false;
  }
  counterRead_ = counter_;
  ioAddress_ = core::numberText(settings_.CIOADDR);
  if (eventSound_) eventSound_(7);
  return true;
}

std::string SettingsEditor::value(const std::string& variable) const {
  const std::string* t = text(variable);
  return t ? *t : std::string();
}

std::optional<std::string> SettingsEditor::applyPicture(const std::string& picture, int width,
                                                       const std::string& typed) {
  std::string t = typed.substr(0, static_cast<size_t>(width));
  if (picture == "@!" || picture == "!") return upper(t);
  if (picture.empty() || picture.rfind("@S", 0) == 0) return t;
  // A template: 9 a digit (or a blank), ! any character upper-cased, anything else itself.
  if (t.size() > picture.size()) return std::nullopt;
  for (size_t i = 0; i < t.size(); ++i) {
    const char p = picture[i];
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (p == '9') {
      if (!std::isdigit(c) && c != ' ') return std::nullopt;
    } else if (p == '!') {
      t[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    } else if (t[i] != p) {
      return std::nullopt;
    }
  }
  return t;
}

std::string SettingsEditor::setValue(const std::string& variable, const std::string& typed) {
  std::string* t = text(variable);
  if (!t) return {};
  for (const SettingsPage& page : pages()) {
    for (const SettingsField& f : page.fields) {
      if (variable != f.variable || f.readOnly) continue;
      if (auto v = applyPicture(f.picture, f.width, typed)) *t = *v;
    }
  }
  return *t;
}

bool SettingsEditor::valid(const std::string& variable, const std::string& text) {
  const char first = text.empty() ? ' ' : text[0];
  if (variable == "CMETHOD") return first == '1' || first == '2';
  if (variable == "CSOUND" || variable == "CAUDITR" || variable == "CPRINTER") return first == 'Y' || first == 'N';
  return true;
}

std::optional<size_t> SettingsEditor::overtypePosition(const SettingsField& field, const std::string& text,
                                                       size_t cursor) {
  const std::string picture = field.picture;
  if (field.readOnly || picture.empty() || picture[0] == '@') return std::nullopt;
  auto literal = [&](size_t i) { return i < picture.size() && picture[i] != '9' && picture[i] != '!'; };
  size_t at = cursor;
  while (at < text.size() && literal(at)) ++at;
  if (at < text.size()) return at;
  if (!text.empty() && text.size() >= static_cast<size_t>(field.width)) return text.size() - 1;
  return std::nullopt;
}

bool SettingsEditor::close() {
  if (auto v = std::strtod(ioAddress_.c_str(), nullptr); ioAddress_.find_first_not_of(' ') != std::string::npos)
    settings_.CIOADDR = v;
  core::trimDialogFields(settings_);
  const size_t first = settings_.CHLINE.find_first_not_of(' ');
  settings_.CHLINE = first == std::string::npos
                         ? std::string()
                         : settings_.CHLINE.substr(first, settings_.CHLINE.find_last_not_of(' ') - first + 1);
  core::writeDialogSettings(settings_, profile_);
  if (padded(counter_, 10) == padded(counterRead_, 10)) return true;

  if (!data::withCounter(tables_, tableFolder_,
                         [&](rdd::WorkArea& consec) { data::setCounterText(consec, counter_); })) {
    deadLock(tables_.ui);
    return false;
  }
  counterRead_ = counter_;
  return true;
}

}  // namespace quiln::maintenance
