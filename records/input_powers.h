// The powers of ten behind text_to_single: each entry is the double nearest
// to its power of ten. Exposed so that the tests can check every entry
// against exact integer arithmetic.
#pragma once

namespace records {

inline constexpr int kSmallestTabledPower = -46;
inline constexpr int kLargestTabledPower = 38;
// Two further entries serve the decimal exponents below the table.
inline constexpr int kLowPowerNear = -60;
inline constexpr int kLowPowerFar = -72;

// The double nearest to 10^k, for k in [-46, 38] and for k = -60 and -72.
double nearest_power_of_ten(int k);

// The factor P that multiplies the digits for the decimal exponent q, which
// lies in [-72, 38]: the nearest double to 10^q from q = -46 on; below, the
// double product of an exact power 10^j (0 <= j <= 13) and the entry for
// 10^-60 or 10^-72.
double decimal_scale(int q);

}  // namespace records
