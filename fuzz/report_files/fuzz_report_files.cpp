// Any bytes as a report file: the definition and layout readers take every line without a crash,
// and what a definition lacks is named rather than run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/report_files/read_report_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  (void)quiln::fuzz::readReportFile(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
