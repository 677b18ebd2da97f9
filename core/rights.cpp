/*
 * Decides rights by position and holds the refusal text.
 */
#include "core/rights.h"

namespace quiln::core {

const char* const kNoRightMessage = "คุณไม่มีอำนาจในหัวข้อนี้";

bool hasRight(std::string_view trustee, int n) {
  // Without the n < 1 test, 0 would pass the size test and index before the string.
  if (n < 1 || static_cast<size_t>(n) > trustee.size()) return false;
  return trustee[static_cast<size_t>(n - 1)] == kRightGranted;
}

}  // namespace quiln::core
