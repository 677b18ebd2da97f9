#include "fuzz/scale_frame/scale_frame_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quiln::weighing::scale::fuzz::runScaleFrameInput(data, size);
  return 0;
}
