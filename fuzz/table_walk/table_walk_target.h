#pragma once
#include <cstddef>
#include <cstdint>

namespace quiln::rdd::fuzz {
// One input: a table of codes with its index, records rewritten behind the index's back and index
// bytes changed as the input says; then walks both ways. False when a walk did not end within the
// steps the index can hold, or passed a record twice on a readable index.
bool runTableWalkInput(const uint8_t* data, size_t size);
}  // namespace quiln::rdd::fuzz
