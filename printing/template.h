#pragma once
// Print templates: a text file of fixed-column drawing commands, loaded into the user's template
// work table and drawn on a canvas. Two layouts: sectioned (the ticket document, a section letter
// in column 1) and line (the line ticket, the same fields two columns further left).
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ports/print_device.h"

namespace quiln::expr {
class Environment;
}
namespace quiln::data {
struct TableContext;
}

namespace quiln::printing {

inline constexpr int kTemplateWidth = 200;

// The text of a template file cut into its lines as the work table holds them: split at line
// ends (CR LF, or LF alone), a Ctrl-Z ending the text, each line cut to 200 characters.
std::vector<std::string> templateLines(std::string_view fileText);

// Loads file into a new work table "P_" + user in workFolder under alias, opened exclusively,
// retrying for up to seconds; the table stays selected. False when the table cannot be made,
// opened or filled.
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
