#pragma once
// Number-to-text helpers used in every error message.
#include <string>

namespace vendrix {

// Decimal text of p_value: a leading minus for negatives, no padding or grouping.
std::string itos(int p_value);

// Lowercase hexadecimal of the value's 32-bit pattern with the prefix 0x; 0 is written "0".
std::string itosx(int p_value);

}  // namespace vendrix
