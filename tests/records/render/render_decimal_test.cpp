// The general field from decimal digits: the same field the single's
// renderer gives for every single (its exact digits cut to the 17 given and
// the rest told by `beyond`), and the cases no single reaches: ties and
// carries past the 8th digit, exponents beyond the single range.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>

#include "records/decimal_digits.h"
#include "records/render.h"

namespace {

std::string field_of(const records::DecimalReal& value) {
    char out[records::kDecimalFieldCapacity];
    const int length = records::render_general_decimal(value, records::kFreeFormatReal, out);
    return std::string(out, static_cast<std::size_t>(length));
}

std::string field_of(float value) {
    char out[records::kFreeFormatReal.width];
    records::render_general(value, records::kFreeFormatReal, out);
    return std::string(out, sizeof out);
}

records::DecimalReal decimal(const char* digits, int exponent, bool beyond = false, bool negative = false) {
    records::DecimalReal value;
    value.negative = negative;
    value.exponent = exponent;
    value.beyond = beyond;
    for (; digits[value.length] != '\0'; ++value.length) value.digits[value.length] = digits[value.length];
    return value;
}

// A single's exact digits, cut after the 17 a DecimalReal holds.
records::DecimalReal decimal(float value) {
    records::DecimalReal out;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    out.negative = (bits >> 31) != 0;
    if ((bits & 0x7FFFFFFFu) == 0) return out;
    records::ExactDecimal exact;
    records::exact_decimal(std::bit_cast<float>(bits & 0x7FFFFFFFu), exact);
    out.exponent = exact.exponent;
    out.length = exact.length < records::kDecimalRealDigits ? exact.length : records::kDecimalRealDigits;
    for (int i = 0; i < out.length; ++i) out.digits[i] = exact.digits[i];
    out.beyond = exact.length > out.length;
    return out;
}

TEST(DecimalField, AgreesWithTheSinglesRenderer) {
    std::mt19937 engine(8081);
    std::uniform_int_distribution<std::uint32_t> any_finite(0, 0x7F7FFFFFu);
    for (int k = 0; k < 200000; ++k) {
        std::uint32_t bits = any_finite(engine);
        if (k % 2 == 1) bits |= 0x80000000u;
        const float value = std::bit_cast<float>(bits);
        ASSERT_EQ(field_of(decimal(value)), field_of(value)) << std::hex << bits;
    }
    for (const float value : {0.0f, -0.0f, 1e-45f, 0.1f, 1.0f, 9999999.0f, 1e7f, 3.4028235e38f}) {
        EXPECT_EQ(field_of(decimal(value)), field_of(value)) << value;
    }
}

TEST(DecimalField, RoundsOnceFromTheDigitsGiven) {
    struct Row {
        records::DecimalReal value;
        const char* field;
    };
    const Row rows[] = {
        // Ties to even at the 7th digit of the fixed form, and just past one.
        {decimal("12345665", 1), "   1.234566    "},
        {decimal("12345675", 1), "   1.234568    "},
        {decimal("12345665", 1, true), "   1.234567    "},
        {decimal("123456649999", 1, true), "   1.234566    "},
        // At the 8th digit of the exponent form.
        {decimal("123456785", -3), "  1.2345678E-04"},
        {decimal("123456775", -3), "  1.2345678E-04"},
        {decimal("123456775", -3, true), "  1.2345678E-04"},
        {decimal("123456765", -3, true), "  1.2345677E-04"},
        // Carries: into a new power of ten; out of the fixed form, whose
        // choice is made at 7 digits and the digits then at 8; a tie to even.
        {decimal("99999995", 1), "   10.00000    "},
        {decimal("999999950", 7), "  9.9999995E+06"},
        {decimal("99999999", 7), "  9.9999999E+06"},
        {decimal("999999995", -2), "  1.0000000E-02"},
        {decimal("99999994", 0, true), "  0.9999999    "},
        {decimal("99999995", 0, false, true), "  -1.000000    "},
        // Subnormal and below: the value's own digits.
        {decimal("45542200090556", -43), "  4.5542200E-44"},
        {decimal("1", -60), "  1.0000000E-61"},
        // Beyond the single range the exponent takes the digits it needs.
        {decimal("15", 124), " 1.5000000E+123"},
        {decimal("3402823669", 39, true), "  3.4028237E+38"},
        {decimal("987654321", -1233, false, true), "-9.8765432E-1234"},
    };
    for (const Row& row : rows) EXPECT_EQ(field_of(row.value), row.field) << row.field;
}

// A significand's digits, its trailing zeros dropped, the sign and the rest kept.
TEST(DecimalField, TakesASignificandAndAnExponent) {
    const records::DecimalReal value = records::decimal_real(true, 12345000, 3, true);
    EXPECT_EQ(std::string(value.digits, static_cast<std::size_t>(value.length)), "12345");
    EXPECT_TRUE(value.negative);
    EXPECT_TRUE(value.beyond);
    EXPECT_EQ(value.exponent, 3);
    EXPECT_EQ(field_of(records::decimal_real(false, 45542200090556554u, -43, true)), "  4.5542200E-44");
    EXPECT_EQ(field_of(records::decimal_real(false, 99999999999999999u, 1, false)), "   10.00000    ");
}

}  // namespace
