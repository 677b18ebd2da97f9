// Any template text is drawn or stops at the runtime error of a bad expression: never a crash or
// a hang, whatever its lines, columns, numbers and commands.
#include <cstddef>
#include <cstdint>

#include "fuzz/print_template/draw_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  quiln::fuzz::drawTemplate(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
