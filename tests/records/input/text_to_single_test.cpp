#include "records/text_to_single.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "exact_model.h"
#include "memory_input.h"
#include "records/input_powers.h"

namespace {

using namespace std::string_literals;

std::uint32_t bits_of(float f) { return std::bit_cast<std::uint32_t>(f); }

records::SingleConversion convert(const std::string& token) {
    return records::text_to_single(token.data(), token.size());
}

float correctly_rounded(const std::string& token) {
    float f = 0.0f;
    std::from_chars(token.data(), token.data() + token.size(), f);
    return f;
}

struct BitCase {
    const char* token;
    std::uint32_t bits;
    std::int32_t status;
};

TEST(TextToSingle, KnownBitPatterns) {
    const BitCase cases[] = {
        {"0.1", 0x3DCCCCCD, 0},
        {"3.4028235E38", 0x7F7FFFFF, 0},
        {"3.4028236E38", 0x7F800000, 64},   // overflow: +infinity
        {"-3.4028236E38", 0xFF800000, 64},  // with the token's sign
        {"1E-45", 0x00000001, 0},
        {"7E-46", 0x00000000, 0},
        {"1.0E-38", 0x006CE3EE, 0},
        {"-0", 0x80000000, 0},
        {"-0.0", 0x80000000, 0},
        {"-0e99999999", 0x80000000, 0},  // no significant digit wins over range
        {"1.5D0", 0x3FC00000, 0},
        {"2Q1", 0x41A00000, 0},
        {"1-5", bits_of(1e-5f), 0},  // a sign after the mantissa starts the exponent
        {"1+2", 0x42C80000, 0},
        {"1e", 0x3F800000, 0},  // exponent letter alone: exponent 0
        {".5", 0x3F000000, 0},
        {"5.", 0x40A00000, 0},
        {"1e39", 0x7F800000, 64},
        {"1e-50", 0x00000000, 0},
        {"-1e-50", 0x80000000, 0},
        // Leading exponent zeros do not count: two digits here, not eight...
        {"1e0000038", bits_of(1e38f), 0},
        {"1e-0000045", 0x00000001, 0},
        {"1e0000039", 0x7F800000, 64},  // ... so 39 is out of range for its value
        {"1e1234567", 0x7F800000, 64},  // seven exponent digits: out of range, large
        {"1e-1234567", 0x00000000, 0},  // ... and small
        {"1e5.0", 0x00000000, 64},      // characters left: +0.0
        {"-1e5.0", 0x00000000, 64},
        {"1e5+3", 0x00000000, 64},
        {"1+5e3", 0x00000000, 64},
        {"0000000000000000000000000000000000012.5", 0x41480000, 0},
    };
    for (const BitCase& c : cases) {
        const auto r = convert(c.token);
        EXPECT_EQ(bits_of(r.value), c.bits) << c.token;
        EXPECT_EQ(records::status_number(r.status), c.status) << c.token;
    }
}

// An exponent of seven significant digits is out of range by its length,
// large when positive and small when negative, even where the mantissa's
// digits bring the value back to 1; six digits are taken by their value.
TEST(TextToSingle, SevenExponentDigitsAreOutOfRangeWhateverTheMantissa) {
    const auto fraction_then_exponent = [](int zeros, const std::string& exponent) {
        return "0." + std::string(static_cast<std::size_t>(zeros), '0') + "1e" + exponent;
    };
    const auto integer_then_exponent = [](int zeros, const std::string& exponent) {
        return "1" + std::string(static_cast<std::size_t>(zeros), '0') + "e" + exponent;
    };
    const struct {
        std::string token;
        std::uint32_t bits;
        std::int32_t status;
    } cases[] = {
        {fraction_then_exponent(99999, "100000"), 0x3F800000, 0},
        {fraction_then_exponent(999999, "1000000"), 0x7F800000, 64},
        {fraction_then_exponent(999999, "+0001000000"), 0x7F800000, 64},
        {integer_then_exponent(100000, "-100000"), 0x3F800000, 0},
        {integer_then_exponent(1000000, "-1000000"), 0x00000000, 0},
        {"-" + integer_then_exponent(1000000, "-1000000"), 0x80000000, 0},
    };
    for (const auto& c : cases) {
        const auto r = convert(c.token);
        const std::string shown = c.token.substr(0, 8) + "..." + c.token.substr(c.token.find('e'));
        EXPECT_EQ(bits_of(r.value), c.bits) << shown;
        EXPECT_EQ(records::status_number(r.status), c.status) << shown;
    }
}

// The double rounding is the required behaviour: this input lies just above a
// midpoint between two singles, the double product lands on the midpoint, and
// the tie goes to even. A correctly rounding parser goes up.
TEST(TextToSingle, RoundsTwiceUnlikeACorrectlyRoundingParser) {
    const std::string token = "16777217.0000000001";
    EXPECT_EQ(bits_of(convert(token).value), 0x4B800000u);
    EXPECT_EQ(bits_of(correctly_rounded(token)), 0x4B800001u);
    EXPECT_EQ(bits_of(std::strtof(token.c_str(), nullptr)), 0x4B800001u);
}

// The exact decimal digits D and exponent X of a positive dyadic: value = D * 10^X.
struct Decimal {
    std::string digits;
    long long exponent;
};

Decimal exact_decimal(const model::Dyadic& x) {
    if (x.e >= 0) return {model::decimal(model::shift_left(x.m, x.e)), 0};
    return {model::decimal(model::multiply(x.m, model::power(5, -x.e))), x.e};
}

// The first `keep` digits of d, moved by `nudge` units in the last kept place.
Decimal truncated(const Decimal& d, std::size_t keep, int nudge) {
    if (keep >= d.digits.size()) keep = d.digits.size();
    Decimal r{d.digits.substr(0, keep), d.exponent + static_cast<long long>(d.digits.size() - keep)};
    if (nudge > 0) {
        int i = static_cast<int>(r.digits.size()) - 1;
        while (i >= 0 && r.digits[static_cast<std::size_t>(i)] == '9')
            r.digits[static_cast<std::size_t>(i--)] = '0';
        if (i < 0)
            r.digits.insert(r.digits.begin(), '1');
        else
            ++r.digits[static_cast<std::size_t>(i)];
    } else if (nudge < 0 && r.digits.find_first_not_of('0') != std::string::npos) {
        int i = static_cast<int>(r.digits.size()) - 1;
        while (r.digits[static_cast<std::size_t>(i)] == '0') r.digits[static_cast<std::size_t>(i--)] = '9';
        --r.digits[static_cast<std::size_t>(i)];
    }
    return r;
}

// Writes D * 10^X in one of several token shapes.
std::string render(const Decimal& d, std::mt19937_64& rng) {
    static const char kLetters[] = "EeDdQq";
    std::string sign;
    switch (rng() % 4) {
        case 0: sign = "-"; break;
        case 1: sign = "+"; break;
        default: break;
    }
    const long long point_exp = d.exponent + static_cast<long long>(d.digits.size()) - 1;
    std::string mantissa;
    long long exp = 0;
    switch (rng() % 5) {
        case 0:  // integer digits and exponent
            mantissa = d.digits;
            exp = d.exponent;
            break;
        case 1:  // d.ddd
            mantissa = d.digits.substr(0, 1) + "." + d.digits.substr(1);
            exp = point_exp;
            break;
        case 2: {  // point somewhere, leading zeros
            const std::size_t at = static_cast<std::size_t>(rng() % (d.digits.size() + 1));
            mantissa = std::string(static_cast<std::size_t>(rng() % 3), '0') + d.digits.substr(0, at) + "." +
                       d.digits.substr(at);
            exp = d.exponent + static_cast<long long>(d.digits.size() - at);
            break;
        }
        case 3:  // 0.000ddd when the exponent allows, with trailing zeros
            mantissa = "0." + std::string(static_cast<std::size_t>(std::max(0LL, -point_exp - 1)), '0') +
                       d.digits + std::string(rng() % 4, '0');
            exp = point_exp < 0 ? 0 : point_exp + 1;
            break;
        default:  // trailing zeros absorbed by the exponent
            mantissa = d.digits + std::string(static_cast<std::size_t>(rng() % 6), '0');
            exp = d.exponent - static_cast<long long>(mantissa.size() - d.digits.size());
            break;
    }
    std::string token = sign + mantissa;
    const int style = static_cast<int>(rng() % 4);
    if (exp == 0 && style == 0) return token;
    if (style == 3 && exp != 0) {  // sign directly after the mantissa
        return token + (exp < 0 ? "-" : "+") + std::to_string(exp < 0 ? -exp : exp);
    }
    std::string exp_text = std::to_string(exp);
    if (rng() % 3 == 0) exp_text.insert(exp < 0 ? 1 : 0, "00");
    return token + kLetters[rng() % 6] + exp_text;
}

float random_positive_single(std::mt19937_64& rng) {
    for (;;) {
        const std::uint32_t bits = static_cast<std::uint32_t>(rng()) & 0x7FFFFFFFu;
        if (bits < 0x7F800000u && bits != 0) return std::bit_cast<float>(bits);
    }
}

// The exact midpoint above a positive single.
model::Dyadic midpoint_above(float f) {
    const model::Dyadic lo = model::from_double(static_cast<double>(f));
    const float next = std::nextafter(f, std::numeric_limits<float>::infinity());
    const model::Dyadic hi = model::from_double(static_cast<double>(next));
    const int e = std::min(lo.e, hi.e);
    return {model::add(model::shift_left(lo.m, lo.e - e), model::shift_left(hi.m, hi.e - e)), e - 1};
}

// Values the boundaries of single precision turn on.
model::Dyadic boundary(std::mt19937_64& rng) {
    switch (rng() % 6) {
        case 0: return {model::Big::of((1u << 25) - 1), 103};   // overflow threshold
        case 1: return {model::Big::of(1), -150};               // zero threshold
        case 2: return {model::Big::of(3), -150};               // tie 1 | 2 subnormal units
        case 3: return {model::Big::of(1), -126};               // smallest normal
        case 4: return {model::Big::of((1u << 24) - 1), -150};  // below the smallest normal
        default: return {model::Big::of(0xFFFFFFu), 104};       // largest finite single
    }
}

Decimal random_decimal(std::mt19937_64& rng) {
    const std::size_t length = 1 + static_cast<std::size_t>(rng() % 40);
    std::string digits(1, static_cast<char>('1' + rng() % 9));
    for (std::size_t i = 1; i < length; ++i) digits.push_back(static_cast<char>('0' + rng() % 10));
    const long long magnitude = -50 + static_cast<long long>(rng() % 96);  // e + n around the range
    return {digits, magnitude - static_cast<long long>(length)};
}

std::string next_token(std::mt19937_64& rng) {
    const unsigned kind = static_cast<unsigned>(rng() % 8);
    Decimal d;
    if (kind <= 3) {
        d = exact_decimal(midpoint_above(random_positive_single(rng)));
    } else if (kind == 4) {
        d = exact_decimal(boundary(rng));
    } else if (kind == 5) {  // subnormal and smallest-normal midpoints
        const auto bits = static_cast<std::uint32_t>(rng() % 0x01000000u) + 1;
        d = exact_decimal(midpoint_above(std::bit_cast<float>(bits)));
    } else {
        d = random_decimal(rng);
    }
    // Beyond 27 digits some are dropped; now and then every exact digit is kept
    // (over a hundred for a subnormal midpoint).
    const std::size_t keep = rng() % 16 == 0 ? d.digits.size() : 1 + static_cast<std::size_t>(rng() % 45);
    const int nudge = static_cast<int>(rng() % 3) - 1;
    return render(truncated(d, keep, nudge), rng);
}

TEST(TextToSingle, MatchesTheExactModelOnHalfwayAndBoundaryTokens) {
    std::mt19937_64 rng(20261222);
    int mismatches = 0;
    int overflowed = 0;
    int subnormal = 0;
    constexpr int kTokens = 120000;
    for (int i = 0; i < kTokens; ++i) {
        const std::string token = next_token(rng);
        const model::Result expected = model::convert(token);
        const records::SingleConversion got = convert(token);
        if (bits_of(got.value) != bits_of(expected.value) ||
            records::status_number(got.status) != expected.status) {
            if (++mismatches <= 10) {
                ADD_FAILURE() << token << ": got " << std::hex << bits_of(got.value) << " status " << std::dec
                              << records::status_number(got.status) << ", model " << std::hex
                              << bits_of(expected.value) << " status " << std::dec << expected.status;
            }
        }
        overflowed += expected.status == 64 ? 1 : 0;
        const std::uint32_t magnitude_bits = bits_of(expected.value) & 0x7FFFFFFFu;
        subnormal += (magnitude_bits != 0 && magnitude_bits < 0x00800000u) ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0);
    // The generator reaches the regions it is meant to stress.
    EXPECT_GT(overflowed, kTokens / 100);
    EXPECT_GT(subnormal, kTokens / 20);
}

// Searches tokens just off single-precision midpoints for inputs where the
// double rounding differs from a correctly rounding parser; there must be such
// inputs, and each must agree with the model.
TEST(TextToSingle, DoubleRoundingDiffersFromCorrectRoundingNearMidpoints) {
    std::mt19937_64 rng(7);
    int differing = 0;
    for (int i = 0; i < 20000; ++i) {
        const Decimal mid = exact_decimal(midpoint_above(random_positive_single(rng)));
        for (int nudge : {-1, 1}) {
            const Decimal d = truncated(mid, 20, nudge);
            const std::string token = d.digits + "e" + std::to_string(d.exponent);
            const float ours = convert(token).value;
            if (std::isinf(ours)) continue;
            if (bits_of(ours) != bits_of(correctly_rounded(token))) {
                ++differing;
                EXPECT_EQ(bits_of(ours), bits_of(model::convert(token).value)) << token;
            }
        }
    }
    EXPECT_GT(differing, 0);
}

// The one-pass conversion the reader tries first either gives exactly what
// text_to_single gives for the text it took, or takes nothing.
struct QuickCase {
    std::string text;
    std::size_t length;  // 0: left to the general way
};

// The conversion allowed to look past the token's end, as the reader lets
// it, at bytes that would lengthen every digit run: it takes the same.
std::size_t quick_looking_past(const std::string& text, float& value) {
    const std::string with_more = text + "98765432109876543210";
    return records::quick_text_to_single(with_more.data(), with_more.data() + text.size(),
                                         with_more.data() + with_more.size(), value);
}

void expect_agreement(const std::string& text, std::size_t expected_length) {
    float value = -7.25f;
    const std::size_t length = records::quick_text_to_single(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(length, expected_length) << '"' << text << '"';
    float looking_past = -7.25f;
    EXPECT_EQ(quick_looking_past(text, looking_past), length) << '"' << text << '"';
    EXPECT_EQ(bits_of(looking_past), bits_of(value)) << '"' << text << '"';
    if (length == 0 || length != expected_length) return;
    const records::SingleConversion general = records::text_to_single(text.data(), length);
    EXPECT_EQ(general.status, records::ReadStatus::ok) << text;
    EXPECT_EQ(bits_of(value), bits_of(general.value)) << text;
}

TEST(QuickTextToSingle, TakesTheUsualShapesAndLeavesTheRest) {
    const QuickCase cases[] = {
        {"1.5", 3},
        {"-1.960000", 9},
        {"+.5", 3},
        {"5.", 2},
        {"-0", 2},
        {"-0.0", 4},
        {"007", 3},
        {"1e", 2},
        {"1e5", 3},
        {"1.5D-3", 6},
        {"2q1", 3},
        {"1-5", 3},
        {"1+2", 3},
        {"1E-45", 5},
        {"7E-46", 5},
        {"1e-50", 5},
        {"-1e-99999", 9},
        {"3.4028235E38", 12},
        {"1e0000038", 9},
        {"0.1e-40", 7},  // a subnormal
        {"1e-37", 5},
        {"1e-38", 5},
        {"9.99999999999999999e37", 22},
        {"1e38", 4},  // near the plain range's ends
        // Where the token ends is the caller's business: the text stops at
        // the first byte no token of the shape holds.
        {"1.5 2", 3},
        {"1.5,2", 3},
        {"1.5/", 3},
        {"1.5)", 3},
        {"1.5*2", 3},
        {"1.5.3", 3},
        {"1e5e3", 3},
        {"1e5.0", 3},
        {"1+5e3", 3},
        {"1.5\0"s, 3},
        {"12x", 2},
        // 18 mantissa digits, leading zeros among them, and no more.
        {"123456789012345678", 18},
        {"-0.00000000000000001", 20},
        {"999999999999999999e-18", 22},
        {"1234567890123456789", 0},
        {"0.000000000000000001", 0},
        {"0000000000000000000", 0},
        // No digit, a sign wanting one, an exponent of six digits, a fault.
        {"", 0},
        {".", 0},
        {"-", 0},
        {"+.", 0},
        {".e5", 0},
        {"e5", 0},
        {"1e+", 0},
        {"1-", 0},
        {"1d-x", 0},
        {"1e100000", 0},
        {"0e100000", 0},
        {"3.4028236E38", 0},
        {"1e39", 0},
        {"1e0000039", 0},
        {"-9e38", 0},
    };
    for (const QuickCase& c : cases) expect_agreement(c.text, c.length);
}

// Mantissa digits and exponent value of a whole token as the generator
// writes it, to tell which tokens the one-pass conversion may leave.
bool beyond_the_quick_way(const std::string& token) {
    std::size_t i = token[0] == '+' || token[0] == '-' ? 1 : 0;
    int digits = 0;
    for (; i < token.size() && (token[i] == '.' || (token[i] >= '0' && token[i] <= '9')); ++i) {
        digits += token[i] != '.' ? 1 : 0;
    }
    long long exponent = 0;
    for (; i < token.size(); ++i) {
        if (token[i] >= '0' && token[i] <= '9')
            exponent = std::min(exponent * 10 + (token[i] - '0'), 1000000LL);
    }
    return digits > 18 || exponent >= 100000 || convert(token).status != records::ReadStatus::ok;
}

TEST(QuickTextToSingle, AgreesWithTextToSingleOnGeneratedTokens) {
    std::mt19937_64 rng(41);
    int taken = 0;
    constexpr int kTokens = 60000;
    for (int i = 0; i < kTokens; ++i) {
        const std::string token = next_token(rng);
        float value = 0.0f;
        const std::size_t length =
            records::quick_text_to_single(token.data(), token.data() + token.size(), value);
        float looking_past = 0.0f;
        ASSERT_EQ(quick_looking_past(token, looking_past), length) << token;
        if (length == 0) {
            EXPECT_TRUE(beyond_the_quick_way(token)) << token << " was left to the general way";
            continue;
        }
        ++taken;
        ASSERT_EQ(length, token.size()) << token;
        EXPECT_EQ(bits_of(value), bits_of(convert(token).value)) << token;
        EXPECT_EQ(bits_of(looking_past), bits_of(value)) << token;
    }
    EXPECT_GT(taken, kTokens / 4);  // it does take tokens: the comparison is not empty
}

// Through a read statement, whichever way the reader takes: the value and
// status are text_to_single's for the token, and the next value follows.
TEST(QuickTextToSingle, StatementsReadGeneratedTokensAsTheyConvert) {
    std::mt19937_64 rng(43);
    for (int i = 0; i < 4000; ++i) {
        const std::string token = next_token(rng);
        const records::SingleConversion expected = convert(token);
        const char* const separators[] = {" ", ",", "\t", " , "};
        const std::string file = token + separators[i % 4] + "2.5\n";
        for (std::size_t capacity : {std::size_t{3}, records::kInputBufferCapacity}) {
            memory_input::MemoryInput input(file, capacity);
            float v[2] = {-7.25f, -7.25f};
            const std::int32_t status = memory_input::read_statement(input, v, 2);
            EXPECT_EQ(status, records::status_number(expected.status)) << file;
            EXPECT_EQ(bits_of(v[0]), bits_of(expected.value)) << file;
            EXPECT_EQ(bits_of(v[1]), bits_of(expected.status == records::ReadStatus::ok ? 2.5f : -7.25f))
                << file;
        }
    }
}

TEST(PowersOfTen, EachEntryIsTheNearestDouble) {
    for (int k = records::kSmallestTabledPower; k <= records::kLargestTabledPower; ++k) {
        const double expected = model::to_double(model::nearest_power_of_ten(k));
        EXPECT_EQ(records::nearest_power_of_ten(k), expected) << "10^" << k;
    }
    for (int k : {records::kLowPowerNear, records::kLowPowerFar}) {
        EXPECT_EQ(records::nearest_power_of_ten(k), model::to_double(model::nearest_power_of_ten(k)))
            << "10^" << k;
    }
    for (int q = -72; q <= 38; ++q) {
        EXPECT_EQ(records::decimal_scale(q), model::to_double(model::scale(q))) << "q " << q;
    }
}

}  // namespace
