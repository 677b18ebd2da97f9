#pragma once
// Report files of the table folder: definitions of columnar reports and layouts of layout reports.
// A file is loaded through the user's one-field work table ("R_" + user, alias RepPrn), as print
// templates are, and then read from memory; the parsers take its lines and know nothing of tables,
// so the fuzz targets and the tests feed them directly.
#include <array>
#include <string>
#include <vector>

namespace quiln::data {
struct TableContext;
}

namespace quiln::reports {

// ---- Loading

enum class LoadOutcome { Loaded, Missing, Busy };

// Loads textFile into "R_" + user in workFolder (created afresh, opened exclusively as RepPrn,
// waiting up to 5 seconds), one record per text line (CR LF or LF ends; the first 200 characters,
// padded), and gives the records back as lines. RepPrn stays open and selected.
LoadOutcome loadReportFile(data::TableContext& ctx, const std::string& workFolder, const std::string& user,
                           const std::string& textFile, std::vector<std::string>& lines);

// Bytes [from, to] of a line, 1-based and inclusive; what lies beyond the line is empty.
std::string columns(const std::string& line, size_t from, size_t to);
// A number as VAL reads it: leading blanks, a sign, digits and one point; anything else ends it.
double readNumber(const std::string& text);

// ---- Columnar report definitions

inline constexpr int kMaxColumns = 20;
inline constexpr const char* kDefaultPicture = "999,999,9999.999";

struct DefinedColumn {
  std::string title;
  std::string data;  // expression
  int type = 0;      // 1 plain, 2 formatted, 3 formatted and totalled; 0 when no CD line
  std::string picture = kDefaultPicture;
  bool pictureGiven = false;  // a CP line; the default is a number picture
  int width = 10;    // characters
  bool hasTitle = false;
  int dataLine = 0;  // line of the CD line, for messages
};

// A text and the file line it came from (0: not given).
struct Sourced {
  std::string text;
  int line = 0;
  bool given() const { return line > 0; }
};

struct ReportDefinition {
  Sourced index, group, ghead, condi, head1, head2;
  Sourced gfoot{"Subtotal", 0};
  std::array<DefinedColumn, kMaxColumns> columns;
  int columnCount = 0;  // the highest CD number
  // Lines that could not be read: a column number outside 01-20, a column type other than 1-3.
  std::vector<std::string> faults;
};

ReportDefinition parseDefinition(const std::vector<std::string>& lines);

// What keeps a definition from running, named for the operator ("" when it can run): INDEX or
// GROUP missing, a summary without GFOOT, a bad column line, a column up to the highest without
// its CT or CD line.
std::string definitionProblem(const ReportDefinition& def, bool summary);

// ---- Layouts

struct LayoutLine {
  int number = 0;       // file line
  char section = ' ';   // H G B D E S T F
  std::string type;     // columns 3-4, upper case
  std::string command;  // columns 6-10, upper case
  double a = 0, b = 0, c = 0;  // already divided by 100
  std::string expression;
};

struct ReportLayout {
  Sourced index{"dtos(date)+time", 0};
  Sourced group{"dtos(RepData->date)", 0};
  Sourced block{"dtos(RepData->date)", 0};
  Sourced condi;
  double leftMargin = 0;  // inches
  std::vector<LayoutLine> lines;
};

ReportLayout parseLayout(const std::vector<std::string>& lines);

}  // namespace quiln::reports
