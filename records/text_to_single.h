// Conversion of a validated numeric token to a single-precision value.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/compiler.h"
#include "records/read_status.h"

namespace records {

struct SingleConversion {
    float value;
    ReadStatus status;  // ok, or conversion: overflow, or characters left after the number
};

// `text` is a numeric token that passed the reader's validation, without an
// asterisk; it is read where it stands (not NUL-terminated).
SingleConversion text_to_single(const char* text, std::size_t length);

// The usual numeric token in one pass, where the reader finds it: scans the
// longest text from `text` (before `end`) of the shape
//   [sign] digits [. digits] [letter [sign] digits | sign digits]
// with from 1 to 18 mantissa digits and an exponent below 100000. Returns
// its length, with the value text_to_single gives for exactly that text,
// when the text is a valid token that converts without a fault; 0 otherwise,
// leaving the token to the general way. Whether the token really ends there
// is the caller's business.
std::size_t quick_text_to_single(const char* text, const char* end, float& value);

// quick_text_to_single's parts, inline so that the reader's loop keeps the
// usual token in registers.
namespace quick_detail {

inline constexpr int kFractionDigits = 18;
// 10^-k, the double nearest to it, for the token without exponent.
inline constexpr double kFractionScale[kFractionDigits + 1] = {
    1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8, 1e-9,
    1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18};
// 10^k for k from 0 to 18, every power an unsigned 64-bit integer holds.
inline constexpr std::uint64_t kTenTo[] = {1,
                                           10,
                                           100,
                                           1000,
                                           10000,
                                           100000,
                                           1000000,
                                           10000000,
                                           100000000,
                                           1000000000,
                                           10000000000,
                                           100000000000,
                                           1000000000000,
                                           10000000000000,
                                           100000000000000,
                                           1000000000000000,
                                           10000000000000000,
                                           100000000000000000,
                                           1000000000000000000};

// The run of digits that opens the eight bytes at p, of at most `limit`
// bytes: its length (0 to 8) and value, eight bytes looked at together
// instead of one by one. The bytes after the first that is no digit do not
// matter: the tests of a byte carry and borrow only into those after it.
FRAME_ALWAYS_INLINE int digit_run(const char* p, std::ptrdiff_t limit, std::uint64_t& value) {
    constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0u;
    constexpr std::uint64_t kZeros = 0x3030303030303030u;
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, p, sizeof bytes);
    // A digit is 0x30 to 0x39: high nibble 3, and still 3 once 6 is added.
    std::uint64_t non_digit =
        ((bytes & kHighNibbles) ^ kZeros) | (((bytes + 0x0606060606060606u) & kHighNibbles) ^ kZeros);
    if (limit < 8) non_digit |= ~std::uint64_t{0} << (8 * limit);
    const int n = non_digit == 0 ? 8 : std::countr_zero(non_digit) >> 3;
    if (n == 0) {
        value = 0;
        return 0;
    }
    // The run's digits moved to the top, zeros before them: eight digits,
    // the first byte the most significant, joined in pairs, then fours.
    std::uint64_t d = (bytes - kZeros) << (8 * (8 - n));
    d = d * 10 + (d >> 8);
    d = (((d & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
         (((d >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
        32;
    value = d;
    return n;
}

// The digits from p on into `digits`, up to the first byte that is no digit
// or `end`; bytes up to `readable` may be looked at. Returns where the run ends.
FRAME_ALWAYS_INLINE const char* add_digit_run(const char* p, const char* end, const char* readable,
                                              std::uint64_t& digits) {
    if constexpr (std::endian::native == std::endian::little) {
        while (readable - p >= 8) {
            std::uint64_t run = 0;
            const int n = digit_run(p, end - p, run);
            digits = digits * kTenTo[n] + run;
            p += n;
            if (n < 8) return p;
        }
    }
    for (; p < end; ++p) {
        const auto digit = static_cast<unsigned char>(*p - '0');
        if (digit > 9) break;
        digits = digits * 10 + digit;
    }
    return p;
}

// The bytes that may open an exponent, as one test: most bytes after a
// mantissa are blanks and commas, which should not cost six comparisons.
constexpr bool starts_exponent(char c) {
    switch (c) {
        case 'E':
        case 'e':
        case 'D':
        case 'd':
        case 'Q':
        case 'q':
        case '+':
        case '-': return true;
        default: return false;
    }
}

}  // namespace quick_detail

// quick_text_to_single from an exponent on, `p` at its first byte: out of
// line, as the usual token has none.
std::size_t quick_with_exponent(const char* text, const char* p, const char* end, std::uint64_t digits,
                                std::int64_t digit_count, std::int64_t after_point, bool negative,
                                float& value);

// The same, allowed to look at (never to take) the bytes up to `readable`
// (at or after `end`), so that digits are taken several at a time.
FRAME_ALWAYS_INLINE std::size_t quick_text_to_single(const char* text, const char* end, const char* readable,
                                                     float& value) {
    const char* p = text;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // The digits, whole part and fraction alike, go into one integer;
    // leading zeros add nothing to it. With at most 18 digits it cannot
    // wrap, and G is that integer rounded once (a longer run may wrap it:
    // it is left to text_to_single).
    const char* const mantissa = p;
    std::uint64_t digits = 0;
    // A whole part is mostly short: one digit at a time.
    for (; p < end; ++p) {
        const auto digit = static_cast<unsigned char>(*p - '0');
        if (digit > 9) break;
        digits = digits * 10 + digit;
    }
    std::int64_t after_point = 0;
    std::int64_t digit_count = p - mantissa;
    if (p < end && *p == '.') {
        const char* const fraction = ++p;
        p = quick_detail::add_digit_run(p, end, readable, digits);
        after_point = p - fraction;
        digit_count += after_point;
    }
    if (digit_count == 0 || digit_count > quick_detail::kFractionDigits) return 0;
    if (p < end && quick_detail::starts_exponent(*p)) {
        return quick_with_exponent(text, p, end, digits, digit_count, after_point, negative, value);
    }
    // Without an exponent, -18 <= e and e + digits <= 18: 10^e <= G * P <
    // 10^(e + digits) lies well inside the normal singles, and the rounding
    // to single is the plain one.
    const double v = static_cast<double>(digits) * quick_detail::kFractionScale[after_point];
    const float magnitude = static_cast<float>(v);
    value = negative ? -magnitude : magnitude;
    return static_cast<std::size_t>(p - text);
}

}  // namespace records
