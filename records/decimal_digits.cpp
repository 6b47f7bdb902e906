#include "records/decimal_digits.h"

#include <cassert>
#include <cstdint>

namespace records {
namespace {

// ---- Exact expansion: big whole numbers in base-10^9 limbs --------------
//
// 32-bit limbs with 64-bit products only, so the same code serves targets
// without a 128-bit integer type.

constexpr std::uint32_t kLimbBase = 1000000000u;
// 2^24 * 5^149 < 10^112 needs 13 limbs; 2^24 * 2^104 < 10^39 needs 5.
constexpr int kMaxLimbs = 13;

struct BigDecimal {
    std::uint32_t limb[kMaxLimbs];  // least significant first
    int count;
};

// limb * factor + carry < 10^9 * 2^31 + 2^32 < 2^64 for every factor used.
constexpr void multiply_small(BigDecimal& big, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < big.count; ++i) {
        const std::uint64_t product = std::uint64_t{big.limb[i]} * factor + carry;
        big.limb[i] = static_cast<std::uint32_t>(product % kLimbBase);
        carry = product / kLimbBase;
    }
    while (carry != 0) {
        assert(big.count < kMaxLimbs);
        big.limb[big.count++] = static_cast<std::uint32_t>(carry % kLimbBase);
        carry /= kLimbBase;
    }
}

constexpr void multiply_pow2(BigDecimal& big, int power) {
    for (; power >= 31; power -= 31) multiply_small(big, 1u << 31);
    if (power > 0) multiply_small(big, 1u << power);
}

constexpr void multiply_pow5(BigDecimal& big, int power) {
    constexpr std::uint32_t kPow5_13 = 1220703125u;  // 5^13 < 2^31
    for (; power >= 13; power -= 13) multiply_small(big, kPow5_13);
    std::uint32_t rest = 1;
    for (; power > 0; --power) rest *= 5;
    if (rest > 1) multiply_small(big, rest);
}

// Writes the digits of big, no leading zeros; returns their count.
constexpr int big_to_digits(const BigDecimal& big, char* digits) {
    int length = 0;
    std::uint32_t top = big.limb[big.count - 1];
    char reversed[9];
    int top_digits = 0;
    do {
        reversed[top_digits++] = static_cast<char>('0' + top % 10);
        top /= 10;
    } while (top != 0);
    while (top_digits > 0) digits[length++] = reversed[--top_digits];
    for (int i = big.count - 2; i >= 0; --i) {
        std::uint32_t limb = big.limb[i];
        for (int k = 8; k >= 0; --k) {
            digits[length + k] = static_cast<char>('0' + limb % 10);
            limb /= 10;
        }
        length += 9;
    }
    return length;
}

// The exact value of a finite magnitude a > 0 given by its bits, as a whole
// number: a = result * 10^point_shift.
constexpr BigDecimal exact_whole(std::uint32_t bits, int& point_shift) {
    const int biased = static_cast<int>(bits >> 23);
    std::uint32_t mantissa = bits & 0x7FFFFFu;
    int binary_exponent = -149;
    if (biased != 0) {
        mantissa |= 0x800000u;
        binary_exponent = biased - 150;
    }
    // An odd mantissa keeps the big numbers as short as possible.
    while ((mantissa & 1u) == 0) {
        mantissa >>= 1;
        ++binary_exponent;
    }
    BigDecimal big{};
    big.limb[0] = mantissa;  // below 2^24 < 10^9
    big.count = 1;
    point_shift = 0;
    if (binary_exponent >= 0) {
        multiply_pow2(big, binary_exponent);
    } else {
        // M * 2^-k = M * 5^k / 10^k
        multiply_pow5(big, -binary_exponent);
        point_shift = binary_exponent;
    }
    return big;
}

// The exact x with 10^(x-1) <= a < 10^x, the slow way.
constexpr int exact_exponent(std::uint32_t bits) {
    int point_shift = 0;
    const BigDecimal big = exact_whole(bits, point_shift);
    int top_digits = 0;
    for (std::uint32_t top = big.limb[big.count - 1]; top != 0; top /= 10) ++top_digits;
    return 9 * (big.count - 1) + top_digits + point_shift;
}

using digit_tables::kMaxDecade;
using digit_tables::kMaxPow10;
using digit_tables::kMinDecade;
using digit_tables::kMinPow10;

// kDecadeTable.start[k - kMinDecade] is the bit pattern of the smallest single at
// or above 10^k, so a >= 10^k exactly when its bits are at least that. Found
// at compile time by exact comparison, starting from the single nearest 10^k;
// 10^39 lies beyond every finite single, whose bits all stay below infinity's.
constexpr std::uint32_t smallest_single_at_or_above_pow10(int k, double nearest) {
    if (k > 38) return 0x7F800000u;
    std::uint32_t bits = frame::bit_cast<std::uint32_t>(static_cast<float>(nearest));
    if (bits == 0) bits = 1;
    while (bits > 1 && exact_exponent(bits - 1) > k) --bits;
    while (exact_exponent(bits) <= k) ++bits;
    return bits;
}

}  // namespace

// The tables of the inline fast path (decimal_digits.h), made here.
namespace digit_tables {

// The correctly rounded double literals 1e-38 ... 1e54 (10^k for k up to 22
// is exact).
constexpr double kPow10[] = {
    1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25,
    1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11,
    1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,
    1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,
    1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,  1e30,  1e31,
    1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39,  1e40,  1e41,  1e42,  1e43,  1e44,  1e45,
    1e46,  1e47,  1e48,  1e49,  1e50,  1e51,  1e52,  1e53,  1e54,
};
static_assert(sizeof kPow10 / sizeof kPow10[0] == kMaxPow10 - kMinPow10 + 1);

namespace {
constexpr DecadeTable make_decade_table() {
    constexpr double kNearest[] = {1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39};
    DecadeTable table{};
    for (int k = kMinDecade; k <= kMaxDecade; ++k) {
        const double nearest = k < kMinPow10 ? kNearest[k - kMinDecade]
                               : k <= 38     ? kPow10[k - kMinPow10]
                                             : 0.0;
        table.start[k - kMinDecade] = smallest_single_at_or_above_pow10(k, nearest);
    }
    return table;
}
}  // namespace

constexpr DecadeTable kDecadeTable = make_decade_table();
static_assert(kDecadeTable.start[1 - kMinDecade] == 0x41200000u);    // 10.0f
static_assert(kDecadeTable.start[-1 - kMinDecade] == 0x3DCCCCCDu);   // 0.1f rounds up
static_assert(kDecadeTable.start[-44 - kMinDecade] == 0x00000008u);  // 8 * 2^-149 = 1.12e-44

}  // namespace digit_tables

namespace {

constexpr int kMaxFastDigits = 9;

// The exact digits of a, rounded to n significant ones: x, and the digits in
// `digits` (a carry gives 1 and zeros, and x + 1).
int exact_significant(float magnitude, int n, char* digits) {
    ExactDecimal exact;
    exact_decimal(magnitude, exact);
    if (round_half_even(exact.digits, exact.length, n, digits)) {
        digits[0] = '1';
        return exact.exponent + 1;
    }
    return exact.exponent;
}

}  // namespace

void exact_decimal(float magnitude, ExactDecimal& out) {
    const std::uint32_t bits = frame::bit_cast<std::uint32_t>(magnitude) & 0x7FFFFFFFu;
    assert(bits != 0 && bits < 0x7F800000u);
    int point_shift = 0;
    const BigDecimal big = exact_whole(bits, point_shift);
    int length = big_to_digits(big, out.digits);
    out.exponent = length + point_shift;
    while (out.digits[length - 1] == '0') --length;
    out.length = length;
}

int decimal_exponent(float magnitude) {
    const std::uint32_t bits = frame::bit_cast<std::uint32_t>(magnitude) & 0x7FFFFFFFu;
    assert(bits != 0 && bits < 0x7F800000u);
    return decimal_exponent_of_bits(bits);
}

bool round_half_even(const char* digits, int length, int keep, char* kept) {
    if (keep < 0) return false;
    for (int i = 0; i < keep; ++i) kept[i] = i < length ? digits[i] : '0';
    if (keep >= length) return false;
    const char first_dropped = digits[keep];
    bool up = first_dropped > '5';
    if (first_dropped == '5') {
        bool beyond_half = false;
        for (int i = keep + 1; i < length && !beyond_half; ++i) beyond_half = digits[i] != '0';
        // Exactly one half: to the even neighbour (an empty whole part is 0).
        const bool odd = keep > 0 && ((kept[keep - 1] - '0') & 1) != 0;
        up = beyond_half || odd;
    }
    if (!up) return false;
    for (int i = keep - 1; i >= 0; --i) {
        if (kept[i] != '9') {
            ++kept[i];
            return false;
        }
        kept[i] = '0';
    }
    return true;
}

int decimal_digits(float magnitude, SignificantDigits mode, char* digits) {
    assert(mode.n >= 1);
    if (mode.n <= kMaxFastDigits) {
        std::uint32_t value = 0;
        const int x = decimal_digits_value(magnitude, mode.n, value);
        write_decimal(value, mode.n, digits);
        return x;
    }
    return exact_significant(magnitude, mode.n, digits);
}

int digit_tables::exact_digits_value(float magnitude, int n, std::uint32_t& value) {
    assert(n >= 1 && n <= kMaxFastDigits);
    char digits[kMaxFastDigits];
    const int x = exact_significant(magnitude, n, digits);
    value = 0;
    for (int i = 0; i < n; ++i) value = value * 10 + static_cast<std::uint32_t>(digits[i] - '0');
    return x;
}

int decimal_digits(float magnitude, DecimalPlaces mode, char* digits, int capacity) {
    assert(mode.q >= 0);
    ExactDecimal exact;
    exact_decimal(magnitude, exact);
    // a * 10^q = 0.digits * 10^(exponent + q): the whole part has that many digits.
    const int keep = exact.exponent + mode.q;
    if (keep <= 0) {
        // a * 10^q < 1: rounds to 1 only when above one half (0 is even).
        if (keep < 0 || !round_half_even(exact.digits, exact.length, 0, digits)) return 0;
        if (capacity < 1) return -1;
        digits[0] = '1';
        return 1;
    }
    if (keep > capacity) return -1;
    if (!round_half_even(exact.digits, exact.length, keep, digits)) return keep;
    if (keep + 1 > capacity) return -1;
    digits[0] = '1';
    digits[keep] = '0';
    return keep + 1;
}

}  // namespace records
