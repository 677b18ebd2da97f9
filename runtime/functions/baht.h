#pragma once
// BAHT: an amount in Thai words, in baht and satang, in parentheses, for printing under a total.
#include <string>

namespace quiln::functions {

// The reading of the amount rounded to two decimals, as TIS-620 bytes: "(หนึ่งร้อยบาทถ้วน)".
// A negative amount reads as its absolute value. An amount of 1 000 000 000 or more (or
// -100 000 000 or less) has no reading: the result is twelve "*" in parentheses, the overflow
// mark of the figures.
std::string BAHT(double amount);

}  // namespace quiln::functions
