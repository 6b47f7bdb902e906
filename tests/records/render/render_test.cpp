// Renderer texts, column for column, grouped by the fault they catch: the
// layout chosen, ties, carries, signs of zero, subnormals, special values,
// overflow.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "records/decimal_digits.h"
#include "records/render.h"

namespace {

// Lets a case name values that have no handy literal: from_bits(1) is the smallest subnormal,
// 2^-149, and patterns above 0x7F800000 choose the sign and payload of a NaN.
float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// What one renderer call left behind: the whole field, blanks included, and the flag it returned.
// The overflow cases below expect both a true flag and asterisks.
struct Rendered {
    std::string text;
    bool overflow;
};

// The string is exactly w characters, prefilled with '?', so a column the renderer fails to write
// shows up in the comparison instead of passing as a blank. The defaults give the 15-column layout
// the tables below are typed in.
Rendered general(float value, int w = 15, int d = 7, int e = 2) {
    std::string text(static_cast<std::size_t>(w), '?');
    const bool overflow = records::render_general(value, w, d, e, text.data());
    return {text, overflow};
}

Rendered fraction_exponent(float value, int w = 15, int d = 7) {
    std::string text(static_cast<std::size_t>(w), '?');
    const bool overflow = records::render_fraction_exponent(value, w, d, text.data());
    return {text, overflow};
}

// Here q counts the decimals, while w covers the whole field: sign, whole part, point and
// decimals.
Rendered fixed(float value, int w, int q) {
    std::string text(static_cast<std::size_t>(w), '?');
    const bool overflow = records::render_fixed(value, w, q, text.data());
    return {text, overflow};
}

Rendered exponent(float value, int w, int d, int e) {
    std::string text(static_cast<std::size_t>(w), '?');
    const bool overflow = records::render_exponent(value, w, d, e, text.data());
    return {text, overflow};
}

// m is the least number of digits, padded with zeros. With w = 0 the string is empty, so the
// renderer has no column to write to.
Rendered integer(std::int32_t value, int w, int m) {
    std::string text(static_cast<std::size_t>(w), '?');
    const bool overflow = records::render_integer(value, w, m, text.data());
    return {text, overflow};
}

// The text holds the full 15 columns. Whole strings are compared, so leading and trailing blanks
// in a table entry count as much as its digits.
struct RealCase {
    float value;
    const char* text;
};

const float kInf = std::numeric_limits<float>::infinity();

// Failures print the bit pattern because neighbouring floats can look the same in decimal, and
// NaNs with different payloads do. EXPECT rather than ASSERT lets the remaining cases run after a
// failure.
void expect_general(std::initializer_list<RealCase> cases) {
    for (const RealCase& c : cases) {
        const Rendered r = general(c.value);
        EXPECT_EQ(r.text, c.text) << "bits " << std::hex << std::bit_cast<std::uint32_t>(c.value);
        EXPECT_FALSE(r.overflow) << c.text;
    }
}

void expect_fraction_exponent(std::initializer_list<RealCase> cases) {
    for (const RealCase& c : cases) {
        const Rendered r = fraction_exponent(c.value);
        EXPECT_EQ(r.text, c.text) << "bits " << std::hex << std::bit_cast<std::uint32_t>(c.value);
        EXPECT_FALSE(r.overflow) << c.text;
    }
}

// From 0.1 up to 10^7 the value takes the fixed layout, its decimals fewer
// as it grows.
TEST(FreeFormatReal, FixedLayoutInsideItsRange) {
    // Seven significant digits are shown, right-aligned in 11 columns, then four blanks where the
    // exponent would stand. 123.456 has three digits before the point and so gets 7 - 3 = 4
    // decimals; 9999999 gets none but keeps its point.
    expect_general({
        {1.0f, "   1.000000    "},
        {0.5f, "  0.5000000    "},
        {123.456f, "   123.4560    "},
        {9999999.0f, "   9999999.    "},
        {0.1f, "  0.1000000    "},
        {-2.5f, "  -2.500000    "},
        {2.0f, "   2.000000    "},
        {5.5f, "   5.500000    "},
        {3.0f, "   3.000000    "},
        {1.5f, "   1.500000    "},
    });
}

// Outside it, and just below 0.1, the exponent layout.
TEST(FreeFormatReal, ExponentLayoutOutsideIt) {
    // This layout shows eight digits, one more than the fixed one. That is why 0.01f, stored
    // slightly below 0.01, prints as 9.9999998E-03: at seven digits it would have carried to
    // 1.000000E-02.
    expect_general({
        {1.0e7f, "  1.0000000E+07"},
        {0.09999999f, "  9.9999987E-02"},
        {std::nextafter(0.1f, 0.0f), "  9.9999994E-02"},
        {0.01f, "  9.9999998E-03"},
        {-1.0e-10f, " -1.0000000E-10"},
        {3.4028235e38f, "  3.4028235E+38"},
        {1.0e-30f, "  1.0000000E-30"},
        {-1.0e-30f, " -1.0000000E-30"},
    });
}

// Exact halves of the last digit shown go to the even digit.
TEST(FreeFormatReal, TiesGoToEven) {
    // All three values are exactly representable, so the halves are real ties. 0.12890625 cuts to
    // 0.1289062|5 and the even 2 stays; 1234567.5 goes up from the odd 7, and 1234568.5 stays at
    // the even 8, so two different values share one text.
    expect_general({
        {0.12890625f, "  0.1289062    "},
        {1234568.5f, "   1234568.    "},
        {1234567.5f, "   1234568.    "},
    });
}

// Rounding up a run of nines carries into a new leading digit, and the
// layout is chosen for the rounded value.
TEST(FreeFormatReal, CarriesIntoANewLeadingDigit) {
    // Seven digits of the value are 99999.99|609..., which rounds up to 100000.0. The whole part
    // grows from five digits to six, so one decimal is left instead of two; counting decimals
    // before rounding would print eight digits.
    expect_general({
        {99999.99609375f, "   100000.0    "},
    });
}

TEST(FreeFormatReal, ZerosOfEitherSignAlike) {
    // Zero lies below 0.1 and takes the exponent layout, with exponent +00. The sign bit of -0.0
    // is dropped.
    expect_general({
        {0.0f, "  0.0000000E+00"},
        {-0.0f, "  0.0000000E+00"},
    });
}

TEST(FreeFormatReal, Subnormals) {
    // Digits come from the exact stored value, however few bits it has. Near 1e-40 the singles are
    // about 1.4e-45 apart, so the nearest one already differs from 1e-40 in its sixth digit.
    expect_general({
        {from_bits(1), "  1.4012985E-45"},
        {1.0e-40f, "  9.9999461E-41"},
    });
}

TEST(FreeFormatReal, SpecialValues) {
    // Unlike numbers, these are left-aligned after one blank. A NaN shows neither its sign nor its
    // payload, and none of these cases counts as overflow.
    expect_general({
        {kInf, " Infinity      "},
        {-kInf, " -Infinity     "},
        {from_bits(0x7FC00000u), " NaN           "},
        {from_bits(0xFFC00000u), " NaN           "},
        {from_bits(0x7F800001u), " NaN           "},
    });
}

TEST(FractionExponentField, DigitsAndExponent) {
    // The first nonzero digit stands after the point, so the exponent is one higher than in d.ddd
    // form: 5.5 is 0.55 * 10^1 and prints E+01.
    expect_fraction_exponent({
        {1.0f, "  0.1000000E+01"},
        {-1.0f, " -0.1000000E+01"},
        {5.5f, "  0.5500000E+01"},
        {123456.7f, "  0.1234567E+06"},
        {0.99999994f, "  0.9999999E+00"},  // rounds down, so no carry
        {3.4028235e38f, "  0.3402823E+39"},
    });
}

TEST(FractionExponentField, CarriesMoveIntoTheExponent) {
    // 0.01f is stored as 0.00999999977..., that is 0.9999999|77 * 10^-2. Rounding carries to 1.0,
    // which is rewritten as 0.1000000 with the exponent raised from -02 to -01.
    expect_fraction_exponent({
        {0.01f, "  0.1000000E-01"},
        {-99999.99609375f, " -0.1000000E+06"},
    });
}

TEST(FractionExponentField, TiesGoToEven) {
    expect_fraction_exponent({
        {0.12890625f, "  0.1289062E+00"},
    });
}

TEST(FractionExponentField, ZerosSubnormalsAndSpecialValues) {
    // The smallest subnormal, 1.401298...E-45, becomes 0.1401298E-44 in this form. Zero keeps
    // exponent +00 and is not shifted by one.
    expect_fraction_exponent({
        {0.0f, "  0.0000000E+00"},
        {-0.0f, "  0.0000000E+00"},
        {from_bits(1), "  0.1401298E-44"},
        {kInf, " Infinity      "},
        {-kInf, " -Infinity     "},
        {from_bits(0xFFC00000u), " NaN           "},
    });
}

TEST(FractionExponentField, NarrowFields) {
    // d + 5 = 12 body columns; the "0" needs a column beyond the sign's.
    EXPECT_EQ(fraction_exponent(1.0f, 13, 7).text, "0.1000000E+01");
    // One column short of the full text, the optional "0" goes first and the result is still no
    // overflow.
    EXPECT_EQ(fraction_exponent(1.0f, 12, 7).text, ".1000000E+01");
    // The sign uses up the column the "0" had at this width; one column more, as in the next
    // check, brings it back.
    EXPECT_EQ(fraction_exponent(-1.0f, 13, 7).text, "-.1000000E+01");
    EXPECT_EQ(fraction_exponent(-1.0f, 14, 7).text, "-0.1000000E+01");
    // Sign plus 12 body columns need 13, and with the "0" already gone there is nothing left to
    // drop.
    const Rendered too_narrow = fraction_exponent(-1.0f, 12, 7);
    EXPECT_EQ(too_narrow.text, "************");
    EXPECT_TRUE(too_narrow.overflow);
    // With d = 0 the fraction would have no digit at all, so the field overflows however wide it
    // is.
    const Rendered no_digits = fraction_exponent(1.0f, 15, 0);
    EXPECT_EQ(no_digits.text, "***************");
    EXPECT_TRUE(no_digits.overflow);
    EXPECT_EQ(fraction_exponent(0.5f, 8, 1).text, " 0.5E+00");
}

TEST(IntegerField, WidthsMinimumDigitsAndOverflow) {
    struct Case {
        std::int32_t value;
        int w, m;
        const char* text;
        bool overflow;
    };
    // Sign and zero padding both count against w: -1 with m = 3 needs four columns, and 5 with m =
    // 3 cannot fit in two. The magnitude of -2147483648 does not fit an int32_t, so a renderer
    // that simply negated the value would break on it; its text needs exactly 11 columns.
    const Case cases[] = {
        {0, 12, 1, "           0", false},
        {5, 12, 1, "           5", false},
        {100, 12, 1, "         100", false},
        {-5, 12, 1, "          -5", false},
        {-2147483648, 12, 1, " -2147483648", false},
        {2147483647, 12, 1, "  2147483647", false},
        {0, 3, 3, "000", false},
        {7, 3, 3, "007", false},
        {42, 3, 3, "042", false},
        {99, 3, 3, "099", false},
        {1000, 3, 3, "***", true},
        {-1, 3, 3, "***", true},
        {-7, 5, 3, " -007", false},
        {0, 4, 0, "    ", false},  // zero has no digits of its own
        {0, 0, 0, "", false},      // so its empty text fits even no columns
        {-2147483648, 11, 1, "-2147483648", false},
        {-2147483648, 10, 1, "**********", true},
        {5, 2, 3, "**", true},
    };
    for (const Case& c : cases) {
        const Rendered r = integer(c.value, c.w, c.m);
        EXPECT_EQ(r.text, c.text) << c.value;
        EXPECT_EQ(r.overflow, c.overflow) << c.value;
    }
}

TEST(FixedField, PlacesSignsAndOverflow) {
    struct Case {
        float value;
        int w, q;
        const char* text;
        bool overflow;
    };
    // The sign follows the rounded value, not the stored one: -0.004 at two places is 0.00, while
    // -0.006 is -0.01. As the field narrows, the "0" before the point is dropped, then the field
    // overflows; a nonzero whole part cannot be dropped. The blank before -Infinity is required,
    // so its nine characters still overflow nine columns.
    const Case cases[] = {
        {123.456f, 12, 7, " 123.4560013", false},   // exact stored value
        {0.01171875f, 10, 7, " 0.0117188", false},  // tie to even at the 7th place
        {0.01171875f, 8, 7, ".0117188", false},     // no room for the "0"
        {2.5f, 4, 0, "  2.", false},                // tie: 2 is even
        {3.5f, 4, 0, "  4.", false},
        {0.5f, 4, 0, "  0.", false},  // exactly half a unit: 0
        {0.50000006f, 4, 0, "  1.", false},
        {-0.4f, 5, 0, "   0.", false},  // rounds to zero: no sign
        {-0.0f, 6, 2, "  0.00", false},
        {-0.004f, 6, 2, "  0.00", false},
        {-0.006f, 6, 2, " -0.01", false},
        {-0.006f, 5, 2, "-0.01", false},
        {-0.006f, 4, 2, "-.01", false},
        {-0.006f, 3, 2, "***", true},
        {99.996f, 6, 2, "100.00", false},  // carry adds a digit
        {99.996f, 5, 2, "*****", true},
        {3.4028235e38f, 41, 0, " 340282346638528859811704183484516925440.", false},
        {kInf, 10, 2, " Infinity ", false},
        {-kInf, 10, 2, " -Infinity", false},
        {-kInf, 9, 2, "*********", true},
        {from_bits(0xFFC00001u), 5, 1, " NaN ", false},
        {1.0f, 2, 2, "**", true},
    };
    for (const Case& c : cases) {
        const Rendered r = fixed(c.value, c.w, c.q);
        EXPECT_EQ(r.text, c.text) << c.value << " w=" << c.w << " q=" << c.q;
        EXPECT_EQ(r.overflow, c.overflow) << c.text;
    }
    // 2^-149 = 1.4012984...e-45 to 46 places.
    const std::string tiny = "  0." + std::string(44, '0') + "14";
    // The first nonzero digit falls at the 45th place, after 44 zeros, and the 46th holds the 4.
    // "0." and 46 decimals make 48 columns, hence two leading blanks in 50.
    EXPECT_EQ(fixed(from_bits(1), 50, 46).text, tiny);
}

TEST(ExponentField, DigitsExponentWidthAndOverflow) {
    struct Case {
        float value;
        int w, d, e;
        const char* text;
        bool overflow;
    };
    // d counts the digits after the point, so d + 1 are significant, and e is the number of
    // exponent digits. -1.0e-10 with d = 7 needs 1 + 1 + 1 + 7 + 4 = 14 columns and overflows 13.
    // An exponent too long for e overflows however wide the field is made.
    const Case cases[] = {
        {1.0e7f, 15, 7, 2, "  1.0000000E+07", false},
        {-0.0f, 15, 7, 2, "  0.0000000E+00", false},
        {-1.0e-10f, 14, 7, 2, "-1.0000000E-10", false},
        {-1.0e-10f, 13, 7, 2, "*************", true},
        {1.0e-10f, 10, 1, 3, "  1.0E-010", false},
        {1.0e-10f, 7, 1, 1, "*******", true},  // exponent needs two digits
        {9.5f, 7, 0, 2, " 1.E+01", false},     // tie goes to the even 10: carry
        {8.5f, 7, 0, 2, " 8.E+00", false},
        {0.12890625f, 14, 6, 2, "  1.289062E-01", false},
        {from_bits(1), 28, 20, 2, "  1.40129846432481707092E-45", false},
        {kInf, 12, 3, 2, " Infinity   ", false},
    };
    for (const Case& c : cases) {
        const Rendered r = exponent(c.value, c.w, c.d, c.e);
        EXPECT_EQ(r.text, c.text) << c.value;
        EXPECT_EQ(r.overflow, c.overflow) << c.text;
    }
}

TEST(GeneralField, OtherWidths) {
    // d = 3: fixed for 0.1 <= rounded value < 1000, else exponent with 4 digits.
    EXPECT_EQ(general(999.4f, 9, 3, 2).text, " 999.    ");
    // At three digits 999.5 ties up to 1000, which leaves the fixed range; the exponent layout
    // then rounds afresh to four digits, which hold 9.995 exactly.
    EXPECT_EQ(general(999.5f, 9, 3, 2).text, "9.995E+02");  // 3 digits carry, 4 do not
    EXPECT_EQ(general(0.0999f, 10, 3, 2).text, " 9.990E-02");
    // Four of the ten columns are the exponent's blanks, so the sign, "0", point and three digits
    // exactly fill the other six.
    EXPECT_EQ(general(-0.25f, 10, 3, 2).text, "-0.250    ");
    // A fixed part too narrow for the digits and the point is all asterisks,
    // still followed by the exponent's blanks; the exponent branch is whole.
    EXPECT_EQ(general(999.4f, 7, 3, 2).text, "***    ");
    EXPECT_TRUE(general(999.4f, 7, 3, 2).overflow);
    // The fixed part has 14 - 4 = 10 columns, but 12 digits of 999.4 need three before the point,
    // the point and nine after it: 13.
    EXPECT_EQ(general(999.4f, 14, 12, 2).text, "**********    ");
    EXPECT_EQ(general(1.0e7f, 7, 3, 2).text, "*******");
    EXPECT_FALSE(general(1.0e7f, 9, 3, 2).overflow);
}

// decimal_digits on its own: digits and exponents, ties and carries.
TEST(DecimalDigits, SignificantModeTiesAndCarries) {
    struct Case {
        float value;
        int n;
        const char* digits;
        int x;
    };
    // The exponent x places the point before the first digit, value ~ 0.ddd * 10^x, so 1.0 has x =
    // 1 and 0.5 has x = 0. A carry keeps the digit count at n and raises x instead: 9.5 at one
    // digit gives "1" with x = 2, not "10".
    const Case cases[] = {
        {0.12890625f, 7, "1289062", 0},
        {1234568.5f, 7, "1234568", 7},
        {1234567.5f, 7, "1234568", 7},
        {99999.99609375f, 7, "1000000", 6},
        {0.01f, 7, "1000000", -1},
        {123.456f, 10, "1234560013", 3},
        {1.0f, 1, "1", 1},
        {9.5f, 1, "1", 2},
        {0.5f, 1, "5", 0},
        {from_bits(1), 3, "140", -44},
        {3.4028235e38f, 12, "340282346639", 39},
        {0.15625f, 2, "16", 0},  // 0.15625: the digit after the cut is 6
        {0.125f, 2, "12", 0},
        {0.375f, 2, "38", 0},
    };
    for (const Case& c : cases) {
        std::string digits(static_cast<std::size_t>(c.n), '?');
        const int x = records::decimal_digits(c.value, records::SignificantDigits{c.n}, digits.data());
        EXPECT_EQ(digits, c.digits) << c.value;
        EXPECT_EQ(x, c.x) << c.value;
    }
}

TEST(DecimalDigits, PlaceMode) {
    struct Case {
        float value;
        int q;
        const char* digits;
    };
    // Only the digits from the first nonzero one are returned: 0.01171875 at seven places is
    // 0.0117188, giving "117188". A value that rounds to zero gives the empty string. Here a carry
    // does lengthen the result, as 9.96875 at one place turns 9.9 into 10.0, "100".
    const Case cases[] = {
        {123.456f, 7, "1234560013"},
        {0.01171875f, 7, "117188"},
        {0.01171875f, 9, "11718750"},
        {0.5f, 0, ""},  // exactly half a unit
        {0.75f, 0, "1"},
        {0.05f, 0, ""},
        {0.05f, 1, "1"},  // stored 0.0500000007...
        {1.5f, 0, "2"},
        {2.5f, 0, "2"},
        {9.96875f, 1, "100"},
    };
    for (const Case& c : cases) {
        char digits[64];
        const int length = records::decimal_digits(c.value, records::DecimalPlaces{c.q}, digits, 64);
        // A negative length would turn into a huge size in the cast below, so the test must stop
        // here rather than go on.
        ASSERT_GE(length, 0) << c.value;
        EXPECT_EQ(std::string(digits, static_cast<std::size_t>(length)), c.digits) << c.value;
    }
    // Two characters would hold the unrounded 9.9, but the carry to 10.0 needs three. The lack of
    // room is reported as -1, not as a shortened result.
    char small[2];
    EXPECT_EQ(records::decimal_digits(9.96875f, records::DecimalPlaces{1}, small, 2), -1);
}

// write_decimal splits its digits off a fixed-point quotient instead of
// dividing: every value of every width up to seven digits, and of eight and
// nine digits a stride through them with the ends of every leading digit,
// where the quotient's error would show first, against digits taken off by
// division.
TEST(DecimalDigits, WriteDecimalEveryWidth) {
    // Both buffers hold nine digits, the largest n used. The division loop fills from the last
    // digit back and pads with leading zeros, so 42 with n = 4 must come out as 0042.
    const auto wrong = [](std::uint32_t value, int n) {
        char expected[9];
        std::uint32_t rest = value;
        for (int i = n - 1; i >= 0; --i, rest /= 10) expected[i] = static_cast<char>('0' + rest % 10);
        char digits[9];
        records::write_decimal(value, n, digits);
        return std::memcmp(digits, expected, static_cast<std::size_t>(n)) == 0 ? 0u : 1u;
    };
    // Becomes 10^n inside the loop. 10^9 still fits 32 bits; 10^10 would not, so n cannot go past
    // 9 with this type.
    std::uint32_t limit = 1;
    for (int n = 1; n <= 9; ++n) {
        limit *= 10;
        std::uint32_t mismatches = 0;
        if (n <= 7) {
            for (std::uint32_t value = 0; value < limit; ++value) mismatches += wrong(value, n);
        } else {
            const std::uint32_t lead_unit = limit / 10;
            // The stride shares no factor with 10, so the low digits run through all their values.
            // The stretch left out below limit is covered by the windows for lead 9.
            for (std::uint32_t value = 0; value < limit - 9973; value += 9973) mismatches += wrong(value, n);
            // For each leading digit this takes the first and the last 100000 values. With n = 8
            // and lead = 3 these are 30000000 to 30099999 and 39900000 to 39999999.
            for (std::uint32_t lead = 0; lead < 10; ++lead) {
                for (std::uint32_t offset = 0; offset < 100000; ++offset) {
                    mismatches += wrong(lead * lead_unit + offset, n);
                    mismatches += wrong(lead * lead_unit + lead_unit - 1 - offset, n);
                }
            }
        }
        EXPECT_EQ(mismatches, 0u) << "n=" << n;
    }
}

// The decimal exponent around every power of ten, where a one-off error
// would shift every digit: against the exact expansion and the C library.
TEST(DecimalDigits, ExponentAtDecadeBoundaries) {
    for (int k = -45; k <= 38; ++k) {
        char text[16];
        std::snprintf(text, sizeof text, "1e%d", k);
        const std::uint32_t nearest = std::bit_cast<std::uint32_t>(std::strtof(text, nullptr));
        // Adjacent bit patterns are adjacent floats, so this visits three neighbours on each side.
        // Near 1e-45 the nearest pattern is 1: subtracting 3 would wrap around, and pattern 0 is
        // zero, which has no decimal exponent.
        for (std::uint32_t bits = nearest > 3 ? nearest - 3 : 1; bits <= nearest + 3; ++bits) {
            const float value = from_bits(bits);
            char expanded[160];
            // 112 significant digits are enough to write any single exactly, so the library does
            // not round here and cannot carry a value just below a power of ten into the next
            // decade.
            std::snprintf(expanded, sizeof expanded, "%.111e", static_cast<double>(value));
            // The library writes d.ddd; adding 1 converts to the 0.ddd convention of
            // decimal_exponent and exact_decimal.
            const int library_x = std::atoi(std::strchr(expanded, 'e') + 1) + 1;
            records::ExactDecimal exact;
            records::exact_decimal(value, exact);
            EXPECT_EQ(exact.exponent, library_x) << std::hex << bits;
            EXPECT_EQ(records::decimal_exponent(value), library_x) << std::hex << bits;
        }
    }
}

// Every digit count on a spread of values against the C library's exact
// formatting, so both the fast path (n <= 9) and the exact path are covered.
TEST(DecimalDigits, AgreesWithExactLibraryFormatting) {
    // A fixed seed makes each run visit the same values, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t bits = state & 0x7FFFFFFFu;
        // Zero, infinities and NaNs have no digits to compare; the mask above has already cleared
        // the sign.
        if (bits == 0 || bits >= 0x7F800000u) continue;
        const float value = from_bits(bits);
        for (int n : {1, 2, 7, 8, 9, 10, 17, 40}) {
            char expected[128];
            std::snprintf(expected, sizeof expected, "%.*e", n - 1, static_cast<double>(value));
            std::string expected_digits(1, expected[0]);
            // Skips the point at expected[1]. With n = 1 the library prints no point, and index 2
            // would already lie in the exponent.
            if (n > 1) expected_digits.append(expected + 2, static_cast<std::size_t>(n - 1));
            const int expected_x = std::atoi(std::strchr(expected, 'e') + 1) + 1;
            std::string digits(static_cast<std::size_t>(n), '?');
            const int x = records::decimal_digits(value, records::SignificantDigits{n}, digits.data());
            ASSERT_EQ(digits, expected_digits) << std::hex << bits << " n=" << std::dec << n;
            ASSERT_EQ(x, expected_x) << std::hex << bits << " n=" << std::dec << n;
        }
        for (int q : {0, 3, 7, 20}) {
            char expected[128];
            std::snprintf(expected, sizeof expected, "%.*f", q, static_cast<double>(value));
            std::string expected_digits;
            for (const char* p = expected; *p != 0; ++p)
                if (*p != '.') expected_digits += *p;
            // Brings "0.012" to "12", the form place mode returns. If all digits are zero the
            // search gives npos and the erase empties the string, matching a value that rounds to
            // nothing.
            expected_digits.erase(0, expected_digits.find_first_not_of('0'));
            char digits[128];
            const int length = records::decimal_digits(value, records::DecimalPlaces{q}, digits, 128);
            // 128 characters are ample, since the longest case has 39 whole digits and 20
            // decimals, so a negative length is a failure. It is caught before the cast below, and
            // the loop goes on to the next q.
            if (length < 0) {
                ADD_FAILURE() << "no room for " << expected;
                continue;
            }
            ASSERT_EQ(std::string(digits, static_cast<std::size_t>(length)), expected_digits)
                << std::hex << bits << " q=" << std::dec << q;
        }
    }
}

}  // namespace
