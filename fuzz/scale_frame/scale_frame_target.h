#pragma once
// The body of the scale frame fuzzer, shared with the corpus replay of the ordinary tests.
#include <cstddef>
#include <cstdint>

namespace quiln::weighing::scale::fuzz {

// Input: a Port#n setting up to the first newline (at most 23 characters are used), one byte of
// rules (bit 0 Minus, bit 1 Zero, bits 2-4 Stable, bits 5-7 StatBit), then the line's bytes, cut
// into reads at every 0xFF byte. Aborts when an invariant of the reader or the parse breaks.
void runScaleFrameInput(const uint8_t* data, size_t size);

}  // namespace quiln::weighing::scale::fuzz
