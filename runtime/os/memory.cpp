#include "runtime/os/memory.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quiln::os {

void keepFreedMemory() {
#if defined(__GLIBC__)
  // Fixed thresholds also stop glibc from moving them as blocks come and go.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

}  // namespace quiln::os
