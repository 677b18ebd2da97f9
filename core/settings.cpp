/*
 * Loads the settings file into a Settings object, writes parts of it back and finds its members by
 * variable name. One table, built by makeKeys, ties a file key to its default text, variable name
 * and member; reading, writing and lookup all go through it, so a new setting needs a row there.
 * fill converts and limits the values for both readSettings and defaultSettings. The writers save
 * to VARFILE, which readSettings sets, so reading comes first.
 */
#include "core/settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "platform/ports/profile.h"
#include "runtime/os/path.h"
#include "runtime/text/blanks.h"
#include "runtime/text/number.h"

namespace quiln::core {

namespace {

using K = SettingKind;
using S = Settings;

constexpr const char* kPortDefault = "09600,E,7,1,002,005,005";
// Holds a dot already, so settingsPath appends nothing to it.
constexpr const char* kDefaultFile = ".\\QUILN.INI";

// Leaves the number member null, as number() below leaves the text member null; code that uses a
// row must look at kind before it follows either pointer.
SettingKey text(const char* section, const char* key, const char* def, const char* name,
                std::string S::*member) {
  return {section, key, def, name, K::Text, member, nullptr};
}
SettingKey number(const char* section, const char* key, const char* def, const char* name,
                  double S::*member) {
  return {section, key, def, name, K::Number, nullptr, member};
}

// The order of the rows is the order of reading, of adding missing keys to the file and of
// settingRefs. Defaults are text even for numbers, and readSettings compares them with the file
// character by character, so blanks and zeros as in " 300" or "000" count: a stored "0" is not
// equal to "000".
std::vector<SettingKey> makeKeys() {
  return {
      text("Main", "Name", "Norvik Co.Ltd.", "CHLINE", &S::CHLINE),
      text("Main", "Address1", "Quiln Weighing Systems, 100 Example Road", "CHADDR1", &S::CHADDR1),
      text("Main", "Address2", "Mueang District, Bangkok 10000", "CHADDR2", &S::CHADDR2),
      text("Main", "Address3", "Tel. 0-2000-0000  Fax 0-2000-0001", "CHADDR3", &S::CHADDR3),
      text("Main", "Tax ID", "123456789", "CHTAXID", &S::CHTAXID),

      text("Path", "Table", "C:\\QUILN\\", "CDRV1", &S::CDRV1),
      text("Path", "Exe", "C:\\QUILN\\", "CDRV2", &S::CDRV2),
      text("Path", "BackUp", "A:\\", "CDRV3", &S::CDRV3),
      text("Path", "Work", "C:\\QUILN\\", "CDRV4", &S::CDRV4),

      text("Comm", "Port#1", kPortDefault, "CCPORT1", &S::CCPORT1),
      text("Comm", "Port#2", kPortDefault, "CCPORT2", &S::CCPORT2),
      text("Comm", "Port#3", kPortDefault, "CCPORT3", &S::CCPORT3),
      text("Comm", "Port#4", kPortDefault, "CCPORT4", &S::CCPORT4),
      text("Comm", "Default", "2", "CCPORT", &S::CCPORT),
      number("Comm", "I/O", "640", "CIOADDR", &S::CIOADDR),
      number("Comm", "Out#1", "000", "CIOADD1", &S::CIOADD1),
      number("Comm", "Out#2", "255", "CIOADD2", &S::CIOADD2),
      number("Comm", "Reset", "255", "CIOADD3", &S::CIOADD3),
      number("Comm", "Mode", "130", "CIOADD4", &S::CIOADD4),
      text("Comm", "LPT", "111", "CPPORT", &S::CPPORT),
      text("Comm", "Feed", " 35", "CPLENGHT", &S::CPLENGHT),
      number("Comm", "Timer", " 300", "NINTERV", &S::NINTERV),
      text("Comm", "Format", " 999,999.999", "CWFORMAT", &S::CWFORMAT),
      text("Comm", "Minus", "0", "CMINUS", &S::CMINUS),
      text("Comm", "Stable", "3", "CSTABLE", &S::CSTABLE),
      text("Comm", "StatBit", "3", "CTLDST", &S::CTLDST),
      text("Comm", "Weight1", "0", "CBTNW1", &S::CBTNW1),
      text("Comm", "Weight2", "0", "CBTNW2", &S::CBTNW2),
      text("Comm", "Zero", "0", "CZEROW", &S::CZEROW),
      text("Comm", "Live", "N", "CLIVEW", &S::CLIVEW),
      text("Comm", "Device#1", "/dev/ttyS0", "CCDEV1", &S::CCDEV1),
      text("Comm", "Device#2", "/dev/ttyS1", "CCDEV2", &S::CCDEV2),
      text("Comm", "Device#3", "/dev/ttyS2", "CCDEV3", &S::CCDEV3),
      text("Comm", "Device#4", "/dev/ttyS3", "CCDEV4", &S::CCDEV4),

      text("Assign", "Table", "Group", "CTABLE", &S::CTABLE),
      text("Assign", "Remark#1", "Document", "CRMK1", &S::CRMK1),
      text("Assign", "Remark#2", "Refer", "CRMK2", &S::CRMK2),
      text("Assign", "Remark#3", "Remark", "CRMK3", &S::CRMK3),
      text("Assign", "Remark#4", "Description", "CRMK4", &S::CRMK4),
      text("Assign", "Remark#5", "Quantity", "CRMK5", &S::CRMK5),

      text("Misc", "Method", "1", "CMETHOD", &S::CMETHOD),
      text("Misc", "Sound", "Y", "CSOUND", &S::CSOUND),
      text("Misc", "Audit", "N", "CAUDITR", &S::CAUDITR),
      text("Misc", "Printer", "Y", "CPRINTER", &S::CPRINTER),
      number("Misc", "Barcode", "0", "CBARCODE", &S::CBARCODE),
      text("Misc", "Factor", "1", "CFACTOR", &S::CFACTOR),
      number("Misc", "PrnFac", "2.0", "CPRNFAC", &S::CPRNFAC),
      number("Misc", "PrnDpi", "300", "NPRNDPI", &S::NPRNDPI),
      text("Misc", "PageL", "45", "CPAGEL", &S::CPAGEL),
      text("Misc", "Update", "0", "CWEDIT", &S::CWEDIT),
      text("Misc", "Limit", "12", "CDLIMIT", &S::CDLIMIT),
      text("Misc", "TwoPass", "N", "CTWOPASS", &S::CTWOPASS),
      text("Misc", "PlateField", "REMARK1", "CPLATEF", &S::CPLATEF),

      text("Font", "Font0", "MS Sans Serif", "CFONT0", &S::CFONT0),
      text("Font", "Width0", "7", "CWIDTH0", &S::CWIDTH0),
      text("Font", "Height0", "10", "CHEIGHT0", &S::CHEIGHT0),
      text("Font", "Font1", "EucrosiaUPC", "CFONT1", &S::CFONT1),
      text("Font", "Width1", "0", "CWIDTH1", &S::CWIDTH1),
      text("Font", "Height1", "-10", "CHEIGHT1", &S::CHEIGHT1),
      text("Font", "Font2", "EucrosiaUPC", "CFONT2", &S::CFONT2),
      text("Font", "Width2", "0", "CWIDTH2", &S::CWIDTH2),
      text("Font", "Height2", "-10", "CHEIGHT2", &S::CHEIGHT2),
      text("Font", "Font3", "EucrosiaUPC", "CFONT3", &S::CFONT3),
      text("Font", "Width3", "0", "CWIDTH3", &S::CWIDTH3),
      text("Font", "Height3", "-10", "CHEIGHT3", &S::CHEIGHT3),
      text("Font", "Font4", "EucrosiaUPC", "CFONT4", &S::CFONT4),
      text("Font", "Width4", "8", "CWIDTH4", &S::CWIDTH4),
      text("Font", "Height4", "30", "CHEIGHT4", &S::CHEIGHT4),
      text("Font", "Font5", "EucrosiaUPC", "CFONT5", &S::CFONT5),
      text("Font", "Width5", "16", "CWIDTH5", &S::CWIDTH5),
      text("Font", "Height5", "50", "CHEIGHT5", &S::CHEIGHT5),
      text("Font", "Font6", "EucrosiaUPC", "CFONT6", &S::CFONT6),
      text("Font", "Width6", "24", "CWIDTH6", &S::CWIDTH6),
      text("Font", "Height6", "80", "CHEIGHT6", &S::CHEIGHT6),
      text("Font", "Pen1", "1", "CPEN1", &S::CPEN1),
      text("Font", "Pen2", "3", "CPEN2", &S::CPEN2),
      text("Font", "Pen3", "6", "CPEN3", &S::CPEN3),
      number("Font", "Ratio", "1", "NFONTRATIO", &S::NFONTRATIO),

      text("Page", "Top", "0.2", "TMARGIN", &S::TMARGIN),
      text("Page", "Bottom", "1.0", "BMARGIN", &S::BMARGIN),
      text("Page", "Left", "0.2", "LMARGIN", &S::LMARGIN),
      text("Page", "Right", "0.2", "RMARGIN", &S::RMARGIN),

      text("Condition", "Value1", "", "CPVAR1", &S::CPVAR1),
      text("Condition", "Value2", "", "CPVAR2", &S::CPVAR2),
      text("Condition", "Value3", "", "CPVAR3", &S::CPVAR3),
      text("Condition", "Remark1", "", "CCOND1", &S::CCOND1),
      text("Condition", "Remark2", "", "CCOND2", &S::CCOND2),
      text("Condition", "Remark3", "", "CCOND3", &S::CCOND3),
      text("Condition", "Checker", "", "CCOND7", &S::CCOND7),
      text("Condition", "Minimum", "", "CCOND8", &S::CCOND8),
      text("Condition", "Maximum", "", "CCOND9", &S::CCOND9),
      text("Condition", "Message", "", "CCOND10", &S::CCOND10),
      text("Condition", "Valid", "123456", "CCONDV", &S::CCONDV),
      text("Condition", "Detail1", "", "CDCOND1", &S::CDCOND1),
      text("Condition", "Detail2", "", "CDCOND2", &S::CDCOND2),
      text("Condition", "Tare", "", "CMTARE", &S::CMTARE),
  };
}

// Changes A to Z only, whatever the locale, so TIS-620 bytes pass through as they are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes must be compared first: this form of std::equal reads as many characters from b as a
// has.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// For names written in this file. A name from outside belongs in findSettingKey, which answers
// null where this ends the program.
const SettingKey& keyOf(std::string_view variable) {
  const SettingKey* k = findSettingKey(variable);
  if (!k) std::abort();  // a name in this file that the table lacks
  return *k;
}

void putText(const Settings& s, platform::Profile& profile, const char* variable) {
  const SettingKey& k = keyOf(variable);
  // A number is written afresh from its value, not as it stood in the file: "0640" read into
  // CIOADDR goes back as "640".
  std::string value = k.kind == K::Text ? s.*k.text : numberText(s.*k.number);
  profile.put(s.VARFILE, k.section, k.key, value);
}

}  // namespace

const std::vector<SettingKey>& settingKeys() {
  // Built at the first call and never changed, so the SettingKey pointers given out by
  // findSettingKey and settingRefs stay valid for the whole run.
  static const std::vector<SettingKey> keys = makeKeys();
  return keys;
}

const SettingKey* findSettingKey(std::string_view variable) {
  for (const SettingKey& k : settingKeys())
    if (sameName(k.variable, variable)) return &k;
  return nullptr;
}

std::string settingsPath(std::optional<std::string_view> firstArgument) {
  // "SITE" becomes "SITE.ini", while "SITE.CFG" stays as it is.
  std::string path(firstArgument ? *firstArgument : std::string_view(kDefaultFile));
  // The dot is looked for in the text as given, before any drive mapping adds folders.
  if (path.find('.') == std::string::npos) path += ".ini";
  return os::nativePath(path);
}

namespace {
// Every key from valueOf(key), then the derived values, as start-up reads them.
void fill(Settings& s, const std::function<std::string(const SettingKey&)>& valueOf) {
  // Ratio and PrnFac are held back as text because they get limits after the loop; the other
  // numbers are stored as converted.
  std::string ratio, prnFac;
  for (const SettingKey& k : settingKeys()) {
    std::string value = valueOf(k);
    if (k.kind == K::Text) {
      s.*k.text = std::move(value);
    } else if (k.number == &S::NFONTRATIO) {
      ratio = std::move(value);
    } else if (k.number == &S::CPRNFAC) {
      prnFac = std::move(value);
    } else {
      s.*k.number = text::VAL(value);
    }
  }
  // Needs all the heights in place, so it runs after the loop.
  raiseFontHeights(s);
  // The sign is dropped, then the value is kept within 1 to 2: "-1.5" gives 1.5, "0" gives 1 and
  // "5" gives 2.
  s.NFONTRATIO = std::max(1.0, std::min(2.0, std::fabs(text::VAL(ratio))));
  // Has a lower limit only: "0.5" gives 1, "2.0" stays 2.
  s.CPRNFAC = std::max(1.0, text::VAL(prnFac));
}
}  // namespace

void readSettings(Settings& s, std::optional<std::string_view> firstArgument,
                  platform::Profile& profile) {
  // Must be set before fill, whose callback reads and writes the file by this path. It has no row
  // in the table, so fill leaves it alone.
  s.VARFILE = settingsPath(firstArgument);
  fill(s, [&](const SettingKey& k) {
    std::optional<std::string> found = profile.get(s.VARFILE, k.section, k.key);
    // The default steps in only when get returns nothing; a blank text that it returns is kept.
    std::string value = found ? std::move(*found) : std::string(k.defaultText);
    // A value equal to its default is written back; so a missing key is added.
    if (value == k.defaultText) profile.put(s.VARFILE, k.section, k.key, value);
    // The file gets the text before any limit is applied: a missing Height1 is added as "-10",
    // while the variable ends up as "-16".
    return value;
  });
}

Settings defaultSettings() {
  Settings s;
  // Uses the same fill as a real read, so the derived values match: CHEIGHT1 is "-16", not the
  // table's "-10". No profile is involved and nothing is written.
  fill(s, [](const SettingKey& k) { return std::string(k.defaultText); });
  return s;
}

void raiseFontHeights(Settings& s) {
  std::string* heights[] = {&s.CHEIGHT1, &s.CHEIGHT2, &s.CHEIGHT3,
                            &s.CHEIGHT4, &s.CHEIGHT5, &s.CHEIGHT6};
  for (int i = 0; i < 6; ++i) {
    const double minimum = i < 3 ? 16 : 30;
    // Only the size is compared, but the replacement is negative: for font 1 "-10" and "12" both
    // become "-16", while "20" stays. For font 4 the default "30" just passes. A second call
    // changes nothing, so reading and saving can both run it.
    if (std::fabs(text::VAL(*heights[i])) < minimum) *heights[i] = i < 3 ? "-16" : "-30";
  }
}

// Works on the object in place. The writer below takes a const object and trims nothing, so call
// this before it if the file should get the trimmed text. CPLENGHT is not in the list and keeps a
// leading blank, as in " 35".
void trimDialogFields(Settings& s) {
  for (std::string* f : {&s.CHLINE, &s.CDRV1, &s.CDRV2, &s.CDRV3, &s.CDRV4, &s.CTABLE, &s.CRMK1, &s.CRMK2,
                         &s.CRMK3, &s.CRMK4, &s.CRMK5})
    *f = text::trimBlanksBothEnds(*f);
}

void writeDialogSettings(const Settings& s, platform::Profile& profile) {
  // Each name must match a variable in the table, odd spellings included; one that does not makes
  // keyOf abort at the moment of saving.
  for (const char* v : {"CDRV1", "CDRV2", "CDRV3", "CDRV4", "CCPORT1", "CCPORT2", "CCPORT3",
                        "CCPORT4", "CPPORT", "CPLENGHT", "CCPORT", "CIOADDR", "CTABLE", "CRMK1",
                        "CRMK2", "CRMK3", "CRMK4", "CRMK5", "CMETHOD", "CSOUND", "CAUDITR",
                        "CPRINTER"})
    putText(s, profile, v);
}

void writeFontSettings(Settings& s, platform::Profile& profile) {
  // Raised before writing, so the variables and the file hold the same heights; this is why s is
  // not const.
  raiseFontHeights(s);
  // Fonts 1 to 6 only: Font0, the pens and Ratio are left as the file has them.
  static const char* const kFontVars[] = {
      "CFONT1", "CWIDTH1", "CHEIGHT1", "CFONT2", "CWIDTH2", "CHEIGHT2",
      "CFONT3", "CWIDTH3", "CHEIGHT3", "CFONT4", "CWIDTH4", "CHEIGHT4",
      "CFONT5", "CWIDTH5", "CHEIGHT5", "CFONT6", "CWIDTH6", "CHEIGHT6"};
  for (const char* v : kFontVars) putText(s, profile, v);
}

std::string numberText(double value) {
  // The test for 0 also catches negative zero, which would come out as "-0".
  if (value == 0 || std::isnan(value)) return "0";
  // Fixed notation never uses an exponent, so 1e9 gives "1000000000", and a tiny double can need
  // over 320 characters. 400 holds any double, which is why the error code in r is not looked at.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::vector<SettingRef> settingRefs(Settings& s) {
  std::vector<SettingRef> refs;
  refs.reserve(settingKeys().size() + 1);
  // VARFILE names the file and is not a key in it, hence the null key and the one extra place
  // reserved.
  refs.push_back({nullptr, "VARFILE", K::Text, &s.VARFILE, nullptr});
  for (const SettingKey& k : settingKeys()) {
    if (k.kind == K::Text)
      refs.push_back({&k, k.variable, K::Text, &(s.*k.text), nullptr});
    else
      refs.push_back({&k, k.variable, K::Number, nullptr, &(s.*k.number)});
  }
  // The pointers lead into s, so s must outlive the refs. An assignment through one changes the
  // variable alone: no limit is applied and no file is written.
  return refs;
}

std::optional<SettingRef> findSetting(Settings& s, std::string_view name) {
  // Tested apart because the table has no row for it; a search there would report the name as
  // unknown.
  if (sameName(name, "VARFILE")) return SettingRef{nullptr, "VARFILE", K::Text, &s.VARFILE, nullptr};
  const SettingKey* k = findSettingKey(name);
  if (!k) return std::nullopt;
  if (k->kind == K::Text) return SettingRef{k, k->variable, K::Text, &(s.*k->text), nullptr};
  return SettingRef{k, k->variable, K::Number, nullptr, &(s.*k->number)};
}

}  // namespace quiln::core
