// Limits of bill numbers that the bill windows and the database procedures
// both check, kept in one place so that what a window accepts the server
// stores.  Header-only and free of Qt: target qvlimits.
#pragma once

#include <cstdint>

namespace qvlimits {

// A bill number is a prefix (letters and digits) followed by digits of one
// width; prefix and digits together are at most this long.
inline constexpr int MaxBillPrefixLength = 10;
inline constexpr int MaxBillNumberLength = 20;

// The digits of a number are kept as a 64-bit value as well (FAA08, FAH10):
// at most 18 significant digits are always within reach of it.
inline constexpr int MaxBillNumberDigits = 18;
inline constexpr int64_t MaxBillNumberValue = 999999999999999999;

// The bills of one issue range or one stock-in record, counted in a 32-bit
// column (FAA17).
inline constexpr int64_t MaxBillsPerRange = 2147483647;

} // namespace qvlimits
