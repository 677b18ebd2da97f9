/*
 * Pins down how settings travel between an INI file and a Settings object: choice of path,
 * defaults, limits, writing back and lookup by name. Tests on values use an in-memory profile, or
 * RecordingProfile where the writes themselves count; tests on exact bytes, file modes or bad
 * paths use IniFileProfile in a temporary folder. Reading also writes, because readSettings puts
 * defaults back into the file, so several tests compare the file before and after.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/fakes/memory_profile.h"
#include "platform/profile/ini_file_profile.h"
#include "platform/profile/ini_text.h"
#include "runtime/testing/support.h"

namespace quiln::core {
namespace {

namespace fs = std::filesystem;
using platform::MemoryProfile;

// Records every write in order on top of the in-memory files.
class RecordingProfile : public MemoryProfile {
 public:
  std::vector<std::string> puts;  // "Section/Key=value"
  // The request is noted before it is passed on, so a put that repeats the value already held is
  // seen too.
  bool put(const std::string& file, std::string_view section, std::string_view key,
           std::string_view value) override {
    puts.push_back(std::string(section) + "/" + std::string(key) + "=" + std::string(value));
    return MemoryProfile::put(file, section, key, value);
  }
};

std::string readFile(const fs::path& p) {
  // Binary mode keeps \r\n as stored, which the byte comparisons need. A file that cannot be
  // opened gives an empty string.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The members must stay in this order, since dir_ is built from folder_ and inDir_ from dir_, and
// C++ destroys them in reverse. The working directory matters because tests use bare names such as
// "site.ini" and the default path is "./QUILN.INI".
class TempFolder : public ::testing::Test {
 protected:
  quiln::testing::TempFolder folder_;
  fs::path dir_ = folder_.path();
  quiln::testing::WorkingDirectory inDir_{dir_};  // put back before the folder goes
  platform::IniFileProfile files_;
};

// Reads settings from a file holding just [section] key=value.
Settings readWith(const char* section, const char* key, const std::string& value) {
  MemoryProfile p;
  p.files["t.ini"] = "[" + std::string(section) + "]\n" + key + "=" + value + "\n";
  Settings s;
  // The other keys take their defaults, and the profile ends with the call, so nothing carries
  // over from one case to the next.
  readSettings(s, "t.ini", p);
  return s;
}

TEST_F(TempFolder, NoFileAndNoArgumentGivesDefaultsAndWritesEveryKey) {
  Settings s;
  readSettings(s, std::nullopt, files_);
  EXPECT_EQ(s.VARFILE, "./QUILN.INI");
  const std::string bytes = readFile(dir_ / "QUILN.INI");
  ASSERT_FALSE(bytes.empty());
  for (const SettingKey& k : settingKeys()) {
    // Blanks around values drop on reading, so " 35" comes back as "35".
    std::string def = k.defaultText;
    // An empty or all-blank default has no first non-blank character; the full size then stands in
    // for npos and the expected text becomes empty.
    def.erase(0, def.find_first_not_of(' ') == std::string::npos ? def.size()
                                                                  : def.find_first_not_of(' '));
    EXPECT_EQ(platform::ini::lookup(bytes, k.section, k.key), def) << k.variable;
  }
  EXPECT_EQ(s.CHLINE, "Norvik Co.Ltd.");
  EXPECT_EQ(s.CDRV1, "C:\\QUILN\\");
  // On the first read the default is used as it stands, blank included. Only the second read below
  // takes it from the file and loses the blank.
  EXPECT_EQ(s.CPLENGHT, " 35");
  EXPECT_EQ(s.CWFORMAT, " 999,999.999");
  EXPECT_EQ(s.CHEIGHT1, "-16") << "raised on reading";
  EXPECT_EQ(s.CHEIGHT4, "30");
  EXPECT_EQ(s.CIOADDR, 640);
  EXPECT_EQ(s.CIOADD1, 0);
  EXPECT_EQ(s.NINTERV, 300);
  EXPECT_EQ(s.CBARCODE, 0);
  EXPECT_EQ(s.CPRNFAC, 2);
  EXPECT_EQ(s.NFONTRATIO, 1);
  EXPECT_EQ(s.CCONDV, "123456");
  EXPECT_EQ(s.CMTARE, "");

  // A second start reads the same values and changes no byte.
  Settings again;
  readSettings(again, std::nullopt, files_);
  EXPECT_EQ(readFile(dir_ / "QUILN.INI"), bytes);
  EXPECT_EQ(again.CPLENGHT, "35") << "the stored blank is not part of the value";
  EXPECT_EQ(again.NINTERV, 300);
}

// What tools use without a settings file is what the program reads from a file that lacks every key.
TEST(DefaultSettings, AreWhatReadingAFileWithoutKeysGives) {
  MemoryProfile p;
  Settings read;
  readSettings(read, "empty.ini", p);
  Settings defaults = defaultSettings();
  EXPECT_EQ(defaults.VARFILE, "");
  auto a = settingRefs(read), b = settingRefs(defaults);
  ASSERT_EQ(a.size(), b.size());
  // Starts at 1 because entry 0 is VARFILE, which differs here: "empty.ini" on one side, nothing
  // on the other.
  for (size_t i = 1; i < a.size(); ++i) {
    // An entry points to either a text or a number, so a null text pointer means the number is the
    // one to compare.
    if (a[i].text)
      EXPECT_EQ(*a[i].text, *b[i].text) << a[i].name;
    else
      EXPECT_EQ(*a[i].number, *b[i].number) << a[i].name;
  }
}

// A dot anywhere in the argument keeps ".ini" from being added, even a dot in a folder name, as
// "conf.d\site" shows. QUILN_DRIVE_C supplies the folder that replaces "C:", and backslashes
// become slashes.
TEST(SettingsPath, FollowsTheArgumentRule) {
  ::setenv("QUILN_DRIVE_C", "/srv/c", 1);
  struct Case {
    std::optional<std::string_view> argument;
    const char* expected;
  } cases[] = {
      {std::nullopt, "./QUILN.INI"},
      {"site", "site.ini"},
      {"conf.d\\site", "conf.d/site"},
      {"site.cfg", "site.cfg"},
      {"C:\\QUILN\\SITE", "/srv/c/QUILN/SITE.ini"},  // the dot test looks at the text as given
      {"C:\\Q.1\\SITE", "/srv/c/Q.1/SITE"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(settingsPath(c.argument), c.expected) << (c.argument ? *c.argument : "(none)");
  ::unsetenv("QUILN_DRIVE_C");
}

TEST(ReadSettings, ArgumentWithoutDotNamesTheIniFile) {
  MemoryProfile p;
  p.files["site.ini"] = "[Main]\nName=ACME\n";
  Settings s;
  readSettings(s, "site", p);
  EXPECT_EQ(s.VARFILE, "site.ini");
  EXPECT_EQ(s.CHLINE, "ACME");
  // The added keys must go to site.ini; no file may appear under the argument as typed.
  EXPECT_FALSE(p.files.count("site"));
}

// The sign is dropped before the limits apply: -1.5 gives 1.5, and -7 becomes 7 and then 2.
// "1.25x" keeps its numeric start, and text without a number ends at the lower limit.
TEST(ReadSettings, RatioIsClampedToOneToTwo) {
  struct {
    const char* text;
    double expected;
  } cases[] = {{"3", 2}, {"0.5", 1}, {"-1.5", 1.5}, {"abc", 1}, {"", 1}, {"1.25x", 1.25}, {"-7", 2}};
  for (const auto& c : cases) EXPECT_EQ(readWith("Font", "Ratio", c.text).NFONTRATIO, c.expected) << c.text;
}

// Unlike for Ratio the sign counts: -4 lies below 1 and becomes 1, not 4. The value 3.5 passes, so
// the limit of 2 does not apply here.
TEST(ReadSettings, PrnFacIsAtLeastOne) {
  struct {
    const char* text;
    double expected;
  } cases[] = {{"0.5", 1}, {"2.0", 2}, {"3.5", 3.5}, {"x", 1}, {"-4", 1}};
  for (const auto& c : cases) EXPECT_EQ(readWith("Misc", "PrnFac", c.text).CPRNFAC, c.expected) << c.text;
}

// The leading number is taken and the rest ignored: "250ms" gives 250, while "0x300" stops at the
// x and gives 0.
TEST(ReadSettings, NumericKeysGoThroughVal) {
  struct {
    const char* key;
    const char* text;
    // A pointer to member lets one table cover different fields; .*c.member below picks the field
    // out of the returned Settings.
    double Settings::*member;
    double expected;
  } cases[] = {{"I/O", "0x300", &Settings::CIOADDR, 0},   {"I/O", " 768 ", &Settings::CIOADDR, 768},
               {"Timer", "abc", &Settings::NINTERV, 0},   {"Timer", "250ms", &Settings::NINTERV, 250},
               {"Mode", "-1.5", &Settings::CIOADD4, -1.5}, {"Reset", "", &Settings::CIOADD3, 0}};
  for (const auto& c : cases) {
    // All members in the table are listed here, so each row reads from [Comm]. A new row for
    // another member falls to [Misc] unless it is added to this condition.
    const char* section = c.member == &Settings::NINTERV || c.member == &Settings::CIOADDR ||
                                  c.member == &Settings::CIOADD4 || c.member == &Settings::CIOADD3
                              ? "Comm"
                              : "Misc";
    EXPECT_EQ(readWith(section, c.key, c.text).*c.member, c.expected) << c.key << "=" << c.text;
  }
  EXPECT_EQ(readWith("Misc", "Barcode", "3").CBARCODE, 3);
}

// Sizes are compared without their sign, and one below the minimum becomes the negative minimum:
// 16 for Height1 to Height3, 30 for Height4 to Height6. So 29 turns into -30, while 20 in Height2
// and 30 in Height5 pass unchanged.
TEST(ReadSettings, FontHeightsAreRaisedInMemoryOnly) {
  MemoryProfile p;
  const std::string file =
      "[Font]\nHeight1=-12\nHeight2=20\nHeight3=abc\nHeight4=-20\nHeight5=30\nHeight6=29\n";
  p.files["f.ini"] = file;
  Settings s;
  readSettings(s, "f.ini", p);
  EXPECT_EQ(s.CHEIGHT1, "-16");
  EXPECT_EQ(s.CHEIGHT2, "20");
  EXPECT_EQ(s.CHEIGHT3, "-16");
  EXPECT_EQ(s.CHEIGHT4, "-30");
  EXPECT_EQ(s.CHEIGHT5, "30");
  EXPECT_EQ(s.CHEIGHT6, "-30");
  // The file keeps what it held until the font chooser writes.
  EXPECT_EQ(platform::ini::lookup(p.files["f.ini"], "Font", "Height1"), "-12");
  EXPECT_EQ(platform::ini::lookup(p.files["f.ini"], "Font", "Height4"), "-20");
}

TEST(ReadSettings, OnlyValuesEqualToTheirDefaultAreWrittenBack) {
  RecordingProfile p;
  p.files["s.ini"] = "[Misc]\nSound=N\nAudit=N\nAUDIT=Y\n";
  Settings s;
  readSettings(s, "s.ini", p);
  EXPECT_EQ(s.CSOUND, "N");
  EXPECT_EQ(s.CAUDITR, "N") << "first of duplicate keys";
  // Sound differs from its default and is not written; Audit holds its default and is.
  EXPECT_EQ(std::count(p.puts.begin(), p.puts.end(), "Misc/Sound=Y"), 0);
  EXPECT_EQ(std::count(p.puts.begin(), p.puts.end(), "Misc/Audit=N"), 1);
  // Sound is the one key held back. Keys missing from the file read as their defaults and so are
  // put as well.
  EXPECT_EQ(p.puts.size(), settingKeys().size() - 1);
  EXPECT_EQ(p.puts.front(), "Main/Name=Norvik Co.Ltd.") << "in the order of reading";
  EXPECT_EQ(p.puts.back(), "Condition/Tare=");
}

TEST_F(TempFolder, FullFileIsLeftByteForByteWithUnknownKeysAndOddBytes) {
  // A complete file in LF style with comments, unknown sections and keys, a duplicate key and
  // no final line end: reading it adds nothing and changes nothing.
  Settings s;
  // The file does not exist yet, so this read creates it with every key; the result is the raw
  // material for the altered copy.
  readSettings(s, "base.ini", files_);
  std::string bytes = readFile(dir_ / "base.ini");
  std::string lf;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != '\r') lf += bytes[i];
  lf = "; comment at the top\n[Custom]\nFoo=bar\n" + lf;
  // 19 is the length of "Name=Norvik Co.Ltd.". The new line has blanks around the equals sign and
  // at its end, and a duplicate key follows it.
  lf.replace(lf.find("Name=Norvik Co.Ltd."), 19, "Name = \xBA\xC3\xD4\xC9\xD1\xB7 \nName=Second");
  lf.insert(lf.find("[Path]"), "Unknown=\x01\x02\xFF\n");
  lf.pop_back();  // no final line end
  std::ofstream(dir_ / "site.ini", std::ios::binary) << lf;
  ::chmod((dir_ / "site.ini").c_str(), 0600);

  Settings t;
  readSettings(t, "site", files_);
  // Keys that hold their default are still put, so this also requires that putting the value
  // already there changes no byte.
  EXPECT_EQ(readFile(dir_ / "site.ini"), lf);
  EXPECT_EQ(t.CHLINE, "\xBA\xC3\xD4\xC9\xD1\xB7");
}

TEST_F(TempFolder, MissingKeyIsAddedToItsSectionOnly) {
  const std::string before =
      "[Main]\r\nName=X\r\n\r\n[Misc]\r\nSound=N\r\n; end\r\n";
  std::ofstream(dir_ / "a.ini", std::ios::binary) << before;
  Settings s;
  readSettings(s, "a.ini", files_);
  // rfind(text, 0) can match only at position 0, so the next check asks whether the file starts
  // with that text.
  std::string after = readFile(dir_ / "a.ini");
  // The [Main] keys after Name follow it; the original lines stand unchanged around them.
  EXPECT_EQ(after.rfind("[Main]\r\nName=X\r\nAddress1=", 0), 0u) << after;
  // The added keys go in before the blank line that closes [Main], which keeps the gap between the
  // sections.
  EXPECT_NE(after.find("Tax ID=123456789\r\n\r\n[Misc]\r\nSound=N\r\n"), std::string::npos);
  EXPECT_NE(after.find("; end\r\nMethod=1\r\n"), std::string::npos) << "added after the comment";
  // A section the file lacked is created with a blank line ahead of it.
  EXPECT_NE(after.find("\r\n\r\n[Path]\r\nTable=C:\\QUILN\\\r\n"), std::string::npos);
  EXPECT_EQ(after.find('\n', 0) , after.find("\r\n", 0) + 1) << "line ends in the file's style";
}

TEST_F(TempFolder, ReadOnlyFileValuesApplyAndNothingIsWritten) {
  std::ofstream(dir_ / "ro.ini", std::ios::binary) << "[Path]\nTable=/data/\n";
  ::chmod((dir_ / "ro.ini").c_str(), 0444);
  Settings s;
  // Keys other than Table are missing and would be added; that the file takes no writes must not
  // disturb the values read or defaulted.
  readSettings(s, "ro.ini", files_);
  EXPECT_EQ(s.CDRV1, "/data/");
  EXPECT_EQ(s.CDRV2, "C:\\QUILN\\");
  EXPECT_EQ(readFile(dir_ / "ro.ini"), "[Path]\nTable=/data/\n");
}

TEST_F(TempFolder, UnreadablePathGivesDefaults) {
  // A folder in place of the file, and below a path through folders that do not exist, both read
  // like a file without keys.
  fs::create_directories(dir_ / "folder.ini");
  Settings s;
  readSettings(s, "folder.ini", files_);
  EXPECT_EQ(s.CTABLE, "Group");
  EXPECT_EQ(s.NFONTRATIO, 1);
  Settings t;
  readSettings(t, "no/such/folder/x.ini", files_);
  EXPECT_EQ(t.CDLIMIT, "12");
}

TEST_F(TempFolder, BinaryAndHugeFileReadsWithoutHarm) {
  std::string junk(200000, '\0');
  // 251 is prime, so the bytes run through every value from 0 to 250, NUL, line ends and brackets
  // included, and are the same in each run.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919) % 251);
  std::string file = junk + "\n[Misc]\nLimit=" + std::string(3000, '9') + "\n";
  std::ofstream(dir_ / "j.ini", std::ios::binary) << file;
  Settings s;
  readSettings(s, "j.ini", files_);
  // The value read is cut at 1023 characters, while the file keeps all 3000.
  EXPECT_EQ(s.CDLIMIT, std::string(1023, '9'));
  std::string after = readFile(dir_ / "j.ini");
  EXPECT_EQ(after.substr(0, file.size()), file) << "existing bytes kept, keys only added";
}

TEST(WriteBack, DialogKeysInTheirOrderWithNumbersAsShortestText) {
  RecordingProfile p;
  Settings s;
  readSettings(s, "d.ini", p);
  // Reading has already put the defaults, so the record is emptied to leave just what
  // writeDialogSettings puts.
  p.puts.clear();
  s.CDRV1 = "  /data/  ";
  s.CTABLE = " Truck ";
  s.CIOADDR = 768;
  s.CHLINE = "Norvik Co.Ltd." + std::string(46, ' ');  // as the dialog pads it for editing
  // Has to run before the write, which expects CDRV1 and CTABLE without their blanks. Feed keeps
  // its leading blank in the list below, so trimming does not reach every text field.
  trimDialogFields(s);
  EXPECT_EQ(s.CHLINE, "Norvik Co.Ltd.");
  writeDialogSettings(s, p);
  const std::vector<std::string> expected = {
      "Path/Table=/data/", "Path/Exe=C:\\QUILN\\", "Path/BackUp=A:\\", "Path/Work=C:\\QUILN\\",
      "Comm/Port#1=09600,E,7,1,002,005,005", "Comm/Port#2=09600,E,7,1,002,005,005",
      "Comm/Port#3=09600,E,7,1,002,005,005", "Comm/Port#4=09600,E,7,1,002,005,005",
      "Comm/LPT=111", "Comm/Feed= 35", "Comm/Default=2", "Comm/I/O=768", "Assign/Table=Truck",
      "Assign/Remark#1=Document", "Assign/Remark#2=Refer", "Assign/Remark#3=Remark",
      "Assign/Remark#4=Description", "Assign/Remark#5=Quantity", "Misc/Method=1", "Misc/Sound=Y",
      "Misc/Audit=N", "Misc/Printer=Y"};
  // Comparing whole lists makes a missing key, an extra key or a changed order fail. Main/Name is
  // not among them, although CHLINE was trimmed.
  EXPECT_EQ(p.puts, expected);
}

TEST(WriteBack, FontChooserWritesEighteenKeysWithRaisedHeights) {
  RecordingProfile p;
  p.files["f.ini"] = "[Font]\nHeight0=3\nRatio=1.5\n";
  Settings s;
  readSettings(s, "f.ini", p);
  p.puts.clear();
  s.CHEIGHT2 = "-8";
  s.CHEIGHT5 = "-45";
  writeFontSettings(s, p);
  // Six fonts with three keys each make 18. The height comes last in its group, so Height n stands
  // at index 3n - 1: 2 for Height1, 14 for Height5.
  ASSERT_EQ(p.puts.size(), 18u);
  EXPECT_EQ(p.puts[0], "Font/Font1=EucrosiaUPC");
  EXPECT_EQ(p.puts[2], "Font/Height1=-16");
  // The -8 was set after reading, so this shows that the minimum is applied again on writing.
  EXPECT_EQ(p.puts[5], "Font/Height2=-16");
  EXPECT_EQ(p.puts[14], "Font/Height5=-45");
  EXPECT_EQ(p.puts[17], "Font/Height6=80");
  // Height0 and Ratio are outside the 18 keys and must keep what the file held.
  EXPECT_EQ(platform::ini::lookup(p.files["f.ini"], "Font", "Height0"), "3");
  EXPECT_EQ(platform::ini::lookup(p.files["f.ini"], "Font", "Ratio"), "1.5");
}

// Negative zero loses its sign, 1e20 is written out in digits without an exponent, and 0.1 shows
// no trace of its binary rounding.
TEST(NumberText, ShortestDecimal) {
  struct {
    double value;
    const char* text;
  } cases[] = {{640, "640"}, {1.5, "1.5"}, {2, "2"}, {0, "0"}, {-0.0, "0"}, {-1.25, "-1.25"},
               {0.1, "0.1"}, {1e20, "100000000000000000000"}};
  for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text);
}

TEST(Registry, NamesAreCaseInsensitiveAndWritable) {
  Settings s;
  auto refs = settingRefs(s);
  // The extra entry is VARFILE, which comes first and is not a key in the file.
  ASSERT_EQ(refs.size(), settingKeys().size() + 1);
  EXPECT_EQ(refs[0].name, "VARFILE");
  EXPECT_EQ(refs[1].name, "CHLINE");
  EXPECT_EQ(refs.back().name, "CMTARE");
  for (const auto& r : refs) {
    auto found = findSetting(s, r.name);
    ASSERT_TRUE(found) << r.name;
    // These compare pointers, not contents: both ways must lead to the same field of s, or a write
    // through one would be lost to the other.
    EXPECT_EQ(found->text, r.text);
    EXPECT_EQ(found->number, r.number);
    EXPECT_EQ((r.text == nullptr), (r.kind == SettingKind::Number)) << r.name;
  }
  auto table = findSetting(s, "cTable");
  ASSERT_TRUE(table);
  *table->text = "Truck";
  EXPECT_EQ(s.CTABLE, "Truck");
  auto ratio = findSetting(s, "nfontratio");
  ASSERT_TRUE(ratio && ratio->number);
  *ratio->number = 1.5;
  EXPECT_EQ(s.NFONTRATIO, 1.5);
  // CUSER belongs to CurrentUser, not to the settings. CDRV is only the start of CDRV1, and a
  // partial name must not match.
  EXPECT_FALSE(findSetting(s, "CUSER"));
  EXPECT_FALSE(findSetting(s, "CDRV"));
}

TEST_F(TempFolder, AdminCommandPrintsEveryVariable) {
  const fs::path admin = fs::path(QUILN_BINARY_DIR) / "tools/admin/quiln-admin";
  if (!fs::exists(admin)) GTEST_SKIP() << "quiln-admin not built";
  std::ofstream(dir_ / "site.ini", std::ios::binary)
      << "[Main]\nName=\xBA\xC3\xD4\xC9\xD1\xB7\n[Font]\nRatio=3\n[Misc]\nPrnFac=1.5\n";
  // The shell inherits the test's working directory, so "site" resolves to the file just written
  // and out.txt lands beside it.
  std::string command = admin.string() + " settings site > out.txt";
  int status = std::system(command.c_str());
  // WEXITSTATUS has a meaning only after a normal exit, so this must be asserted first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::istringstream out(readFile(dir_ / "out.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), settingKeys().size() + 1);
  EXPECT_EQ(lines[0], "VARFILE=site.ini");
  EXPECT_EQ(lines[1], "CHLINE=บริษัท");
  auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
  EXPECT_TRUE(has("CIOADDR=640"));
  EXPECT_TRUE(has("NFONTRATIO=2"));
  EXPECT_TRUE(has("CPRNFAC=1.5"));
  EXPECT_TRUE(has("CHEIGHT1=-16"));
  // Feed was missing from the file, so the default is printed with its blank, as on a first read.
  EXPECT_TRUE(has("CPLENGHT= 35"));
  // The missing keys were added to the file.
  EXPECT_EQ(platform::ini::lookup(readFile(dir_ / "site.ini"), "Condition", "Valid"), "123456");
}

}  // namespace
}  // namespace quiln::core
