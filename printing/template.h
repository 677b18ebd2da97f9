#pragma once
// Print templates: a text file of fixed-column drawing commands, loaded into the user's template
// work table and drawn on a canvas. Two layouts: sectioned (the ticket document, a section letter
// in column 1) and line (the line ticket, the same fields two columns further left).
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ports/print_device.h"
#include "runtime/expr/error.h"

namespace quiln::expr {
class Environment;
}
namespace quiln::data {
struct TableContext;
}

namespace quiln::printing {

inline constexpr int kTemplateWidth = 200;
// A template is a page of commands: a file past either limit is refused, not read to its end.
inline constexpr size_t kMaxTemplateLines = 10000;
inline constexpr size_t kMaxTemplateBytes = 2 * 1024 * 1024;

// Cuts template text into its lines as the work table holds them: split at line ends (CR LF, or
// LF alone), a Ctrl-Z ending the text, each line cut to 200 characters. Fed piece by piece, it
// never holds more than the kept part of a line, however long the line.
class TemplateLineSplitter {
 public:
  // False once a Ctrl-Z ended the text (later pieces are ignored).
  bool feed(std::string_view piece);
  // Ends the text: a last line without a line end counts.
  void finish();
  std::vector<std::string> lines;

 private:
  std::string line_;  // its first kTemplateWidth + 1 characters
  size_t length_ = 0;
  char last_ = 0;
  bool ended_ = false;
  void endLine();
};

// The text of a template file cut into its lines (TemplateLineSplitter).
std::vector<std::string> templateLines(std::string_view fileText);

// The lines of the template file at path, read piece by piece. Raises the runtime error, naming
// the file and the line it reached, for a file past kMaxTemplateLines or kMaxTemplateBytes;
// nullopt when the file cannot be read.
std::optional<std::vector<std::string>> readTemplateFile(const std::string& path);

// The runtime error for a fault of the template file at line lineNo (0: of the file as a whole):
// "what (file, line n)", with operation and args as the error dialog shows them.
[[noreturn]] void templateFault(expr::GenCode gen, int subCode, const std::string& what,
                                const std::string& file, size_t lineNo,
                                const std::string& operation = {},
                                std::vector<expr::Value> args = {});

// Loads file into a new work table "P_" + user in workFolder under alias, opened exclusively,
// retrying for up to seconds; the table stays selected. False when the table cannot be made,
// opened or filled; a file too long is the runtime error of readTemplateFile, raised before any
// table is touched.
bool loadTemplate(data::TableContext& ctx, const std::string& workFolder, const std::string& user,
                  const std::string& file, const std::string& alias, double seconds);
// The Code field of every record of the selected work table, blanks kept.
std::vector<std::string> workTableLines(data::TableContext& ctx);

// The fonts and pens a template draws with: ticket fonts 1-3 and pens 1-3.
struct TicketStyle {
  std::array<platform::PrintFont, 3> fonts;
  std::array<platform::PrintPen, 3> pens;
};

// Draws templates. Needs the run variables registered (RunVariables) while it draws.
class TemplateInterpreter {
 public:
  // file names the template in error descriptions; folder is where relative picture, metafile
  // and raw file names are looked for; alias is the work table's, selected while expressions
  // are evaluated (may be empty when there is none, as in the fuzz target).
  TemplateInterpreter(expr::Environment& env, platform::Canvas& canvas, const TicketStyle& style,
                      std::vector<std::string> lines, std::string file, std::string folder);
  // Shown for a SUM outside 01-40: text and title, UTF-8.
  std::function<void(const std::string& text, const std::string& title)> message;
  // Called before each expression, to select the work table as the current one.
  std::function<void()> selectWorkTable;
  // Called after each expression with its template line (from 1), so a run can tell which line
  // moved a table it walks.
  std::function<void(size_t lineNo)> evaluated;

  // The template line that last set cLineMax (a DTMAX, or an expression assigning it); 0 while
  // none did.
  size_t lineMaxLine() const { return lineMaxLine_; }
  const std::string& file() const { return file_; }

  // PRINTXT: every line of section (an upper-case letter).
  void drawSection(char section);
  // PRINTXT2: every line of a line template.
  void drawLines();

 private:
  void drawLine(const std::string& code, size_t lineNo, bool sectioned, char section);

  expr::Environment& env_;
  platform::Canvas& canvas_;
  TicketStyle style_;
  std::vector<std::string> lines_;
  std::string file_;
  std::string folder_;
  size_t lineMaxLine_ = 0;
};

// The run variables of a ticket run, defined in env while this object lives: nVGraph, nHGraph,
// pSum always; cLineNo, cLineMax, cLineFeed, nI, nPage, nV for the ticket document.
class RunVariables {
 public:
  RunVariables(expr::Environment& env, bool document);
  ~RunVariables();
  RunVariables(const RunVariables&) = delete;
  RunVariables& operator=(const RunVariables&) = delete;
  // Sets nVGraph and nHGraph from the canvas, cLineMax 8, cLineFeed INT(0.2 * nVGraph).
  void setDevice(const platform::Canvas& canvas);
  double number(const char* name) const;
  void setNumber(const char* name, double value);

 private:
  expr::Environment& env_;
  bool document_;
};

}  // namespace quiln::printing
