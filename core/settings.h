#pragma once
// The settings file: its keys read once at start-up into program-wide variables, the values
// derived from them, the two write-backs, and the registry through which expressions read and
// assign the variables by name.
//
// Text values are TIS-620 bytes, as stored in the file. The converted values (I/O, Out#1-2,
// Reset, Mode, Timer, Barcode, PrnFac, Ratio) are numbers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quiln::platform {
class Profile;
}

namespace quiln::core {

struct Settings {
  std::string VARFILE;  // the settings file, for every later write

  // [Main]
  std::string CHLINE, CHADDR1, CHADDR2, CHADDR3, CHTAXID;
  // [Path] folders, each ending with its separator
  std::string CDRV1, CDRV2, CDRV3, CDRV4;
  // [Comm]
  std::string CCPORT1, CCPORT2, CCPORT3, CCPORT4, CCPORT;
  double CIOADDR = 0, CIOADD1 = 0, CIOADD2 = 0, CIOADD3 = 0, CIOADD4 = 0;
  std::string CPPORT, CPLENGHT;
  double NINTERV = 0;
  std::string CWFORMAT, CMINUS, CSTABLE, CTLDST, CBTNW1, CBTNW2, CZEROW;
  // Live: "Y" puts the live scale behind the weigh buttons. Device#n: the device of COMn.
  std::string CLIVEW, CCDEV1, CCDEV2, CCDEV3, CCDEV4;
  // [Assign]
  std::string CTABLE, CRMK1, CRMK2, CRMK3, CRMK4, CRMK5;
  // [Misc]
  std::string CMETHOD, CSOUND, CAUDITR, CPRINTER;
  double CBARCODE = 0;
  std::string CFACTOR;
  double CPRNFAC = 1;
  // Dots an inch of the file printer and of a printer that reports no resolution of its own.
  double NPRNDPI = 300;
  std::string CPAGEL, CWEDIT, CDLIMIT;
  // TwoPass "Y": lines weighed once wait for their second weighing, kept in the site's OnSite
  // table. PlateField: the ticket field that holds the truck's plate.
  std::string CTWOPASS, CPLATEF;
  // [Font]
  std::string CFONT0, CWIDTH0, CHEIGHT0, CFONT1, CWIDTH1, CHEIGHT1, CFONT2, CWIDTH2, CHEIGHT2,
      CFONT3, CWIDTH3, CHEIGHT3, CFONT4, CWIDTH4, CHEIGHT4, CFONT5, CWIDTH5, CHEIGHT5, CFONT6,
      CWIDTH6, CHEIGHT6;
  std::string CPEN1, CPEN2, CPEN3;
  double NFONTRATIO = 1;
  // [Page]
  std::string TMARGIN, BMARGIN, LMARGIN, RMARGIN;
  // [Condition]
  std::string CPVAR1, CPVAR2, CPVAR3, CCOND1, CCOND2, CCOND3, CCOND7, CCOND8, CCOND9, CCOND10,
      CCONDV, CDCOND1, CDCOND2, CMTARE;
};

// ---- The keys of the file ----

enum class SettingKind { Text, Number };

struct SettingKey {
  const char* section;
  const char* key;
  const char* defaultText;  // TIS-620 bytes
  const char* variable;
  SettingKind kind;
  std::string Settings::*text;  // set for text variables
  double Settings::*number;     // set for numbers
};

// Every key in the order start-up reads them.
const std::vector<SettingKey>& settingKeys();
// The key behind a variable name (case-insensitive), or null.
const SettingKey* findSettingKey(std::string_view variable);

// ---- Reading (start-up) ----

// The settings file path: the first command-line argument, else ".\QUILN.INI"; ".ini" appended
// when the text holds no "."; then mapped onto this file system (runtime/os/path.h nativePath).
std::string settingsPath(std::optional<std::string_view> firstArgument);

// Reads every key in order (a key whose text equals its default is written back, so missing keys
// are added), raises the font heights, and derives Ratio, PrnFac and the numeric keys. A refused
// write is ignored; the values still apply.
void readSettings(Settings& settings, std::optional<std::string_view> firstArgument,
                  platform::Profile& profile);

// Every key at its default, as reading a settings file that holds none of them gives (VARFILE blank).
Settings defaultSettings();

// CHKFONT: fonts 1-3 with a height below 16 in magnitude get "-16", fonts 4-6 below 30 get "-30".
void raiseFontHeights(Settings& settings);

// ---- Writing back, into the file named by VARFILE ----

// The settings dialog's fields with their surrounding blanks removed: folders, captions, the
// third table's name.
void trimDialogFields(Settings& settings);
// The settings dialog's keys in its order: [Path] Table, Exe, BackUp, Work; [Comm] Port#1-4, LPT,
// Feed, Default, I/O; [Assign] Table, Remark#1-5; [Misc] Method, Sound, Audit, Printer.
void writeDialogSettings(const Settings& settings, platform::Profile& profile);
// The font chooser's save: raises the heights, then writes Font1, Width1, Height1 ... Height6.
void writeFontSettings(Settings& settings, platform::Profile& profile);

// Shortest decimal text of a number: 640 -> "640", 1.5 -> "1.5".
std::string numberText(double value);

// ---- Access by name, for the expression environment ----

// A variable of one Settings object: exactly one of text and number is set.
struct SettingRef {
  const SettingKey* key;  // null for VARFILE
  std::string_view name;
  SettingKind kind;
  std::string* text;
  double* number;
};

// Every variable, VARFILE first, then in the order of reading.
std::vector<SettingRef> settingRefs(Settings& settings);
// The variable named name (case-insensitive), or nothing.
std::optional<SettingRef> findSetting(Settings& settings, std::string_view name);

}  // namespace quiln::core
