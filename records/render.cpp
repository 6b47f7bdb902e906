#include "records/render.h"

#include <cstdint>
#include <cstring>

#include "frame/compiler.h"
#include "records/decimal_digits.h"

// Forced inlining lets the fixed layouts below fold their widths into the
// helpers. The rare cases of the program's own layouts are kept out of line,
// so that their common case pays for no more than it uses.

namespace records {
namespace {

constexpr int kMaxValueDigits = 9;  // the most decimal_digits_value gives

FRAME_ALWAYS_INLINE bool fill_asterisks(int w, char* out) {
    if (w > 0) std::memset(out, '*', static_cast<std::size_t>(w));
    return true;
}

FRAME_ALWAYS_INLINE void fill_blanks(char* out, int count) {
    if (count > 0) std::memset(out, ' ', static_cast<std::size_t>(count));
}

struct RealClass {
    bool negative;  // sign bit
    bool special;   // NaN or infinity
    bool zero;      // either sign
};

FRAME_ALWAYS_INLINE RealClass classify(float value) {
    const std::uint32_t bits = frame::bit_cast<std::uint32_t>(value);
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    return {(bits >> 31) != 0, magnitude >= 0x7F800000u, magnitude == 0};
}

FRAME_ALWAYS_INLINE float magnitude_of(float value) {
    return frame::bit_cast<float>(frame::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu);
}

// " NaN" (whatever the sign bit), " Infinity" or " -Infinity", left-aligned
// and padded with blanks. A field too narrow for the text is asterisks.
bool render_special(float value, int w, char* out) {
    const std::uint32_t bits = frame::bit_cast<std::uint32_t>(value);
    const bool nan = (bits & 0x7FFFFFFFu) > 0x7F800000u;
    const char* text = nan ? "NaN" : (bits >> 31) != 0 ? "-Infinity" : "Infinity";
    const int length = static_cast<int>(std::strlen(text));
    if (1 + length > w) return fill_asterisks(w, out);
    out[0] = ' ';
    std::memcpy(out + 1, text, static_cast<std::size_t>(length));
    fill_blanks(out + 1 + length, w - 1 - length);
    return false;
}

// Lays out a fixed-point field in out[0..w) from the whole number N whose
// `length` digits (no leading zeros, none for N = 0) the caller has put at
// out[0..length): N / 10^q before the point, N mod 10^q after it. Fills from
// the right, so every digit is read before its column is overwritten (each
// digit moves right or stays).
FRAME_ALWAYS_INLINE bool fixed_field(char* out, int w, int length, int q, bool negative) {
    const int whole_length = length > q ? length - q : 0;
    const bool sign = negative && length > 0;
    int total = (sign ? 1 : 0) + whole_length + 1 + q;
    const bool lead_zero = whole_length == 0 && total < w;
    if (lead_zero) ++total;
    if (total > w) return fill_asterisks(w, out);
    int column = w - 1;
    for (int place = 0; place < q; ++place) {  // fraction, last digit first
        const int digit = length - 1 - place;
        out[column--] = digit >= 0 ? out[digit] : '0';
    }
    out[column--] = '.';
    for (int digit = whole_length - 1; digit >= 0; --digit) out[column--] = out[digit];
    if (lead_zero) out[column--] = '0';
    if (sign) out[column--] = '-';
    fill_blanks(out, column + 1);
    return false;
}

// Writes |exponent| in exactly `width` digits with leading zeros; false when
// it needs more.
FRAME_ALWAYS_INLINE bool write_exponent_digits(int exponent, int width, char* out) {
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (width == 2 && magnitude < 100) {  // the usual width, and every single's exponent
        std::memcpy(out, kDigitPairs + 2 * magnitude, 2);
        return true;
    }
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    return magnitude == 0 && width > 0;
}

// n significant digits of a finite magnitude into digits[0..n); returns x.
FRAME_ALWAYS_INLINE int significant_digits(float magnitude, int n, char* digits) {
    if (n > kMaxValueDigits) return decimal_digits(magnitude, SignificantDigits{n}, digits);
    std::uint32_t value = 0;
    const int x = decimal_digits_value(magnitude, n, value);
    write_decimal(value, n, digits);
    return x;
}

FRAME_ALWAYS_INLINE bool exponent_field(float value, int w, int d, int e, char* out) {
    const RealClass kind = classify(value);
    if (kind.special) return render_special(value, w, out);
    if (d < 0 || e < 0) return fill_asterisks(w, out);
    const bool sign = kind.negative && !kind.zero;
    // digit, point, d digits, "E", exponent sign, e exponent digits
    const int body = d + e + 4;
    if (body + (sign ? 1 : 0) > w) return fill_asterisks(w, out);
    const int start = w - body;
    // The d + 1 digits go one column right of the first digit's place, then
    // the first one moves left over the point's column.
    char* first = out + start;
    int exponent = 0;
    if (kind.zero) {
        std::memset(first + 1, '0', static_cast<std::size_t>(d) + 1);
    } else {
        exponent = significant_digits(magnitude_of(value), d + 1, first + 1) - 1;
    }
    first[0] = first[1];
    first[1] = '.';
    char* letter = first + 2 + d;
    letter[0] = 'E';
    letter[1] = exponent >= 0 ? '+' : '-';
    if (!write_exponent_digits(exponent, e, letter + 2)) return fill_asterisks(w, out);
    if (sign) out[start - 1] = '-';
    fill_blanks(out, start - (sign ? 1 : 0));
    return false;
}

// The exponent x of the magnitude rounded to d significant digits, for a
// field that has no room to hold the digits themselves.
int rounded_decimal_exponent(float magnitude, int d) {
    if (d <= kMaxValueDigits) {
        std::uint32_t unused = 0;
        return decimal_digits_value(magnitude, d, unused);
    }
    ExactDecimal exact;
    exact_decimal(magnitude, exact);
    if (d >= exact.length) return exact.exponent;  // nothing is rounded away
    char kept[kMaxExactDigits];
    return exact.exponent + (round_half_even(exact.digits, exact.length, d, kept) ? 1 : 0);
}

// A general field takes the fixed layout when the value rounded to d
// significant digits has a decimal exponent x (10^(x-1) <= |v| < 10^x) from
// 0 to d; rounding raises the exponent by at most one, so only a value whose
// exponent before rounding is -1 to d can.
FRAME_ALWAYS_INLINE constexpr bool takes_fixed_layout(int x, int d) { return x >= 0 && x <= d; }
FRAME_ALWAYS_INLINE constexpr bool may_take_fixed_layout(int unrounded, int d) {
    return unrounded >= -1 && unrounded <= d;
}

FRAME_ALWAYS_INLINE bool general_field(float value, int w, int d, int e, char* out) {
    const RealClass kind = classify(value);
    if (kind.special) return render_special(value, w, out);
    if (kind.zero || d < 1 || e < 0) return exponent_field(value, w, d, e, out);
    const int fixed_width = w - (e + 2);
    // The fixed branch needs the d digits plus the point in its columns.
    if (fixed_width >= d + 1) {
        int x = 0;
        if (d <= kMaxValueDigits) {
            std::uint32_t digits = 0;
            x = decimal_digits_value(magnitude_of(value), d, digits);
            if (takes_fixed_layout(x, d)) write_decimal(digits, d, out);
        } else {
            x = decimal_digits(magnitude_of(value), SignificantDigits{d}, out);
        }
        if (takes_fixed_layout(x, d)) {
            // round_half_even(a * 10^(d - x)) with the final x is D itself,
            // also after a carry, so the digits already in place serve.
            const bool overflow = fixed_field(out, fixed_width, d, d - x, kind.negative);
            fill_blanks(out + fixed_width, e + 2);
            return overflow;
        }
    }
    if (fixed_width < d + 1) {
        // The fixed branch needs d digits and the point, so when the value
        // takes it in a part this narrow, that part is all asterisks.
        const int x = rounded_decimal_exponent(magnitude_of(value), d);
        if (takes_fixed_layout(x, d)) {
            if (fixed_width < 0) return fill_asterisks(w, out);
            fill_asterisks(fixed_width, out);
            fill_blanks(out + fixed_width, e + 2);
            return true;
        }
    }
    return exponent_field(value, w, d, e, out);
}

FRAME_ALWAYS_INLINE bool fraction_exponent_field(float value, int w, int d, char* out) {
    const RealClass kind = classify(value);
    if (kind.special) return render_special(value, w, out);
    const bool sign = kind.negative && !kind.zero;
    // ".", d digits, "E", exponent sign, two exponent digits
    const int body = d + 5;
    if (d < 1 || body + (sign ? 1 : 0) > w) return fill_asterisks(w, out);
    const int start = w - body;
    char* point = out + start;
    int exponent = 0;
    point[0] = '.';
    if (kind.zero) {
        std::memset(point + 1, '0', static_cast<std::size_t>(d));
    } else {
        exponent = significant_digits(magnitude_of(value), d, point + 1);
    }
    char* letter = point + 1 + d;
    letter[0] = 'E';
    letter[1] = exponent >= 0 ? '+' : '-';
    // A single-precision exponent lies between -44 and 39.
    write_exponent_digits(exponent, 2, letter + 2);
    int column = start - 1;
    const bool lead_zero = start - (sign ? 1 : 0) >= 1;
    if (lead_zero) out[column--] = '0';
    if (sign) out[column--] = '-';
    fill_blanks(out, column + 1);
    return false;
}

// The layouts of any field. Those of the program's own records get their own
// compiled copies, with the widths folded in.
FRAME_NEVER_INLINE bool general_any(float value, int w, int d, int e, char* out) {
    constexpr GeneralLayout kOwn = kFreeFormatReal;
    if (is_layout(kOwn, w, d, e))
        return general_field(value, kOwn.width, kOwn.digits, kOwn.exponent_digits, out);
    return general_field(value, w, d, e, out);
}

FRAME_NEVER_INLINE bool fraction_exponent_any(float value, int w, int d, char* out) {
    constexpr FractionExponentLayout kOwn = kLogReal;
    if (is_layout(kOwn, w, d)) return fraction_exponent_field(value, kOwn.width, kOwn.digits, out);
    return fraction_exponent_field(value, w, d, out);
}

FRAME_ALWAYS_INLINE bool general_any(float value, const GeneralLayout& layout, char* out) {
    return general_any(value, layout.width, layout.digits, layout.exponent_digits, out);
}

FRAME_ALWAYS_INLINE bool fraction_exponent_any(float value, const FractionExponentLayout& layout, char* out) {
    return fraction_exponent_any(value, layout.width, layout.digits, out);
}

// ---- The program's own real fields: 15 columns, 7 significant digits ----
//
// Laid out for these widths: kFreeFormatReal and kLogReal are 15 columns,
// 7 significant digits, and the free-format real has 2 exponent digits.
static_assert(is_layout(kFreeFormatReal, 15, 7, 2) && is_layout(kLogReal, 15, 7),
              "the word layouts below are those of 15 columns and 7 digits");
//
// Where a word's lowest byte is its first in memory, these lay out the
// fields a word at a time: the digits, the point between them and the
// columns around them, each placed once, with no loop over the columns.
constexpr bool kWordLayouts = std::endian::native == std::endian::little;

// The two characters of each number below 100, first in the lower byte.
struct PairWords {
    std::uint16_t pair[100];
};
constexpr PairWords make_pair_words() {
    PairWords words{};
    for (int p = 0; p < 100; ++p) {
        words.pair[p] = static_cast<std::uint16_t>(('0' + p / 10) | ('0' + p % 10) << 8);
    }
    return words;
}
constexpr PairWords kPairWords = make_pair_words();

// The eight digit characters of value (below 10^8) in the bytes of a word,
// the first in the lowest byte, with no chain of divisions: the value splits
// into two halves of four digits, each half into two pairs, each pair into
// two digits, every lane of the word at once. Each quotient is taken by a
// multiplication that is exact for the lane's range (below 10^4 by 10486 /
// 2^20, below 100 by 103 / 2^10), and no lane's product reaches the next.
FRAME_ALWAYS_INLINE std::uint64_t eight_digits_word(std::uint32_t value) {
    const std::uint64_t halves = (value / 10000u) | std::uint64_t{value % 10000u} << 32;
    const std::uint64_t hundreds = ((halves * 10486u) >> 20) & 0x0000007F0000007Fu;
    const std::uint64_t pairs = hundreds | (halves - hundreds * 100u) << 16;
    const std::uint64_t tens = ((pairs * 103u) >> 10) & 0x000F000F000F000Fu;
    const std::uint64_t digits = tens | (pairs - tens * 10u) << 8;
    return digits + 0x3030303030303030u;
}

// The seven digit characters of value (below 10^7), the first in the lowest
// byte; the top byte is zero.
FRAME_ALWAYS_INLINE std::uint64_t seven_digits_word(std::uint32_t value) {
    return eight_digits_word(value) >> 8;
}

FRAME_ALWAYS_INLINE void store_word(char* out, std::uint64_t word) { std::memcpy(out, &word, sizeof word); }

// "E", the exponent's sign and its two digits in the bytes of a word, for
// every exponent a single's digits can have (-45 to 39), looked up at once.
constexpr int kLeastExponent = -45;
constexpr int kGreatestExponent = 39;
struct ExponentWords {
    std::uint32_t word[kGreatestExponent - kLeastExponent + 1];
};
constexpr ExponentWords make_exponent_words() {
    ExponentWords words{};
    for (int exponent = kLeastExponent; exponent <= kGreatestExponent; ++exponent) {
        const int magnitude = exponent < 0 ? -exponent : exponent;
        const std::uint32_t sign = exponent < 0 ? std::uint32_t{'-'} : std::uint32_t{'+'};
        words.word[exponent - kLeastExponent] =
            'E' | sign << 8 | std::uint32_t{kPairWords.pair[magnitude]} << 16;
    }
    return words;
}
constexpr ExponentWords kExponentWords = make_exponent_words();

FRAME_ALWAYS_INLINE std::uint32_t exponent_word(int exponent) {
    return kExponentWords.word[exponent - kLeastExponent];
}

// " sd.dddddddE+xx" in columns 0 to 14, s the sign column, d the lead digit
// and the word of the seven after the point: two stores, which meet at
// column 7.
FRAME_ALWAYS_INLINE void store_point_exponent(char* out, bool negative, std::uint64_t lead,
                                              std::uint64_t rest, int exponent) {
    const std::uint64_t sign = negative ? std::uint64_t{'-'} : std::uint64_t{' '};
    store_word(out, ' ' | sign << 8 | lead << 16 | std::uint64_t{'.'} << 24 | rest << 32);
    store_word(out + 7, rest >> 24 | std::uint64_t{exponent_word(exponent)} << 32);
}

// True for zero, infinity and NaN (zero's magnitude less one wraps round).
// These, and the values whose digits lie too near a rounding tie for the
// quick test, the two layouts below leave to the general fields they stand
// for, which lay out every value alike: the common case then needs no frame.
FRAME_ALWAYS_INLINE bool zero_or_special(std::uint32_t magnitude) { return magnitude - 1u >= 0x7F7FFFFFu; }

// The free-format real, general_field(value, 15, 7, 2): an 11-column fixed
// part and four blanks when 0 <= x <= 7, exponent_field(value, 15, 7, 2)
// otherwise, zero included. Seven digits and the point always fit the fixed
// part, "0." too, so its columns do not move: the digits and the point fill
// columns 3 to 10. The exponent layout is "d.dddddddE+xx" from column 2.
// Only a value whose exponent before rounding is -1 to 7 can round into the
// fixed part; any other takes its eight digits at once.
FRAME_ALWAYS_INLINE bool free_format_real(float value, char* out) {
    const std::uint32_t bits = frame::bit_cast<std::uint32_t>(value);
    const std::uint32_t magnitude_bits = bits & 0x7FFFFFFFu;
    if (zero_or_special(magnitude_bits)) [[unlikely]]
        return general_any(value, kFreeFormatReal, out);
    const bool negative = (bits >> 31) != 0;
    const float magnitude = frame::bit_cast<float>(magnitude_bits);
    const int unrounded = decimal_exponent_of_bits(magnitude_bits);
    std::uint32_t digits = 0;
    if (may_take_fixed_layout(unrounded, kFreeFormatReal.digits)) {
        int x = unrounded;
        if (!quick_digits_value_at(magnitude, kFreeFormatReal.digits, x, digits)) [[unlikely]]
            return general_any(value, kFreeFormatReal, out);
        if (takes_fixed_layout(x, kFreeFormatReal.digits)) {
            const std::uint64_t word = seven_digits_word(digits);
            const unsigned point = 8u * static_cast<unsigned>(x);
            const std::uint64_t whole = (std::uint64_t{1} << point) - 1;  // the bytes of the x whole digits
            const std::uint64_t fraction = ~((whole << 8) | 0xFFu);       // the bytes after the point
            store_word(out + 3, (word & whole) | std::uint64_t{'.'} << point | ((word << 8) & fraction));
            std::memcpy(out, "   ", 3);
            std::memcpy(out + 11, "    ", 4);
            if (x == 0) out[2] = '0';
            if (negative) out[x == 0 ? 1 : 2] = '-';
            return false;
        }
    }
    // Eight significant digits: the first, the point, seven more.
    int x = unrounded;
    if (!quick_digits_value_at(magnitude, 8, x, digits)) [[unlikely]]
        return general_any(value, kFreeFormatReal, out);
    const std::uint64_t word = eight_digits_word(digits);
    store_point_exponent(out, negative, word & 0xFFu, word >> 8, x - 1);
    return false;
}

// The run log's exponent field, fraction_exponent_field(value, 15, 7):
// " 0.dddddddE+xx", or "-0." for a negative value.
FRAME_ALWAYS_INLINE bool log_real(float value, char* out) {
    const std::uint32_t bits = frame::bit_cast<std::uint32_t>(value);
    const std::uint32_t magnitude_bits = bits & 0x7FFFFFFFu;
    if (zero_or_special(magnitude_bits)) [[unlikely]]
        return fraction_exponent_any(value, kLogReal, out);
    std::uint32_t digits = 0;
    int x = decimal_exponent_of_bits(magnitude_bits);
    if (!quick_digits_value_at(frame::bit_cast<float>(magnitude_bits), kLogReal.digits, x, digits))
        [[unlikely]]
        return fraction_exponent_any(value, kLogReal, out);
    store_point_exponent(out, (bits >> 31) != 0, '0', seven_digits_word(digits), x);
    return false;
}

}  // namespace

namespace {

FRAME_NEVER_INLINE bool integer_field(std::int32_t value, int w, int m, char* out) {
    // At least m digits cannot fit fewer columns. (A zero with m = 0 has an
    // empty text, which fits any width, even none.)
    if (m > w) return fill_asterisks(w, out);
    const bool negative = value < 0;
    std::uint32_t magnitude =
        negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    char reversed[10];
    int digits = 0;
    for (; magnitude != 0; magnitude /= 10) reversed[digits++] = static_cast<char>('0' + magnitude % 10);
    const int shown = digits > m ? digits : m;
    const int total = shown + (negative ? 1 : 0);
    if (total > w) return fill_asterisks(w, out);
    int column = w - 1;
    for (int i = 0; i < digits; ++i) out[column--] = reversed[i];
    for (int i = digits; i < shown; ++i) out[column--] = '0';
    if (negative) out[column--] = '-';
    fill_blanks(out, column + 1);
    return false;
}

}  // namespace

bool render_detail::integer(std::int32_t value, int w, int m, char* out) {
    // A field of only digits that the value fills, zeros before it.
    if (m == w && w >= 1 && w <= 9 && value >= 0 &&
        static_cast<std::uint32_t>(value) < digit_tables::kPow10u[w]) {
        write_decimal(static_cast<std::uint32_t>(value), w, out);
        return false;
    }
    return integer_field(value, w, m, out);
}

bool render_fixed(float value, int w, int q, char* out) {
    const RealClass kind = classify(value);
    if (kind.special) return render_special(value, w, out);
    // The body alone holds the point and q places.
    if (q < 0 || q + 1 > w) return fill_asterisks(w, out);
    int length = 0;
    if (!kind.zero) {
        length = decimal_digits(magnitude_of(value), DecimalPlaces{q}, out, w - 1);
        if (length < 0) return fill_asterisks(w, out);
    }
    return fixed_field(out, w, length, q, kind.negative);
}

bool render_exponent(float value, int w, int d, int e, char* out) {
    return exponent_field(value, w, d, e, out);
}

bool render_detail::general(float value, int w, int d, int e, char* out) {
    return general_any(value, w, d, e, out);
}

bool render_detail::fraction_exponent(float value, int w, int d, char* out) {
    return fraction_exponent_any(value, w, d, out);
}

bool render_free_format_real(float value, char* out) {
    if constexpr (kWordLayouts) return free_format_real(value, out);
    return general_any(value, kFreeFormatReal, out);
}

bool render_log_real(float value, char* out) {
    if constexpr (kWordLayouts) return log_real(value, out);
    return fraction_exponent_any(value, kLogReal, out);
}

static_assert(is_layout(kLogPointNumber, 3, 3),
              "render_three_digits writes the three digits of the point number");
bool render_three_digits(std::int32_t value, char* out) {
    write_decimal(static_cast<std::uint32_t>(value), 3, out);
    return false;
}

}  // namespace records
