#include <cstdlib>

#include "fuzz/table_walk/table_walk_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!quiln::rdd::fuzz::runTableWalkInput(data, size)) std::abort();
  return 0;
}
