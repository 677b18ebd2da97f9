// Any bytes as a report file: the definition and layout readers take every line without a crash,
// and what a definition lacks is named rather than run.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "reports/report_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quiln::reports;
  if (size > 65536) return 0;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.resize(200, ' ');
    lines.push_back(line);
  }
  const ReportDefinition def = parseDefinition(lines);
  (void)definitionProblem(def, true);
  (void)definitionProblem(def, false);
  if (def.columnCount < 0 || def.columnCount > kMaxColumns) __builtin_trap();
  const ReportLayout layout = parseLayout(lines);
  for (const LayoutLine& l : layout.lines)
    if (l.number < 1 || static_cast<size_t>(l.number) > lines.size()) __builtin_trap();
  return 0;
}
