#pragma once
// One fuzz input as a report file: its lines as the loader leaves them, read both as a columnar
// report definition and as a layout. Nothing may crash, and what a definition lacks is named.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report_file.h"

namespace quiln::fuzz {

// CR LF or LF ends, every line cut or padded to the work table's 200 characters.
inline std::vector<std::string> reportFileLines(std::string_view bytes) {
  std::istringstream in{std::string(bytes)};
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.resize(200, ' ');
    lines.push_back(line);
  }
  return lines;
}

// The problem that keeps the input from running as a detailed report ("" when it can run).
inline std::string readReportFile(std::string_view bytes) {
  using namespace quiln::reports;
  const std::vector<std::string> lines = reportFileLines(bytes);
  const ReportDefinition def = parseDefinition(lines);
  const std::string problem = definitionProblem(def, false);
  (void)definitionProblem(def, true);
  if (def.columnCount < 0 || def.columnCount > kMaxColumns) __builtin_trap();
  for (int n = 0; n < def.columnCount; ++n) {
    const DefinedColumn& c = def.columns[static_cast<size_t>(n)];
    if (c.type != 0 && (c.dataLine < 1 || static_cast<size_t>(c.dataLine) > lines.size())) __builtin_trap();
  }
  const ReportLayout layout = parseLayout(lines);
  for (const LayoutLine& l : layout.lines)
    if (l.number < 1 || static_cast<size_t>(l.number) > lines.size()) __builtin_trap();
  return problem;
}

}  // namespace quiln::fuzz
