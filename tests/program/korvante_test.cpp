#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "program/korvante.h"
#include "tests/support/exact_arithmetic.h"
#include "tests/support/oracle.h"
#include "tests/support/rounding_ties.h"

namespace {

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

float evaluate(const std::vector<float>& x, const std::vector<float>& y, float xx) {
    return KORVANTE(x.data(), y.data(), static_cast<std::int32_t>(x.size()), xx);
}

// Values over the whole single range: ordinary, huge, tiny and subnormal
// magnitudes of either sign, and now and then an exact repeat of an earlier
// abscissa so that denominators become zero.
class ValueSource {
public:
    explicit ValueSource(std::uint32_t seed)
        : engine_(seed) {}

    float any() {
        const int shape = pick(0, 9);
        const float sign = pick(0, 1) == 0 ? 1.0f : -1.0f;
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        if (shape < 5) return sign * 10.0f * unit(engine_);
        if (shape < 7) return sign * std::ldexp(1.0f + unit(engine_), pick(90, 127));
        if (shape < 9) return sign * std::ldexp(1.0f + unit(engine_), pick(-149, -100));
        return sign * static_cast<float>(pick(0, 4));
    }

    std::vector<float> abscissae(std::size_t count) {
        std::vector<float> x;
        for (std::size_t k = 0; k < count; ++k) {
            x.push_back(!x.empty() && pick(0, 7) == 0
                            ? x[static_cast<std::size_t>(pick(0, static_cast<int>(x.size()) - 1))]
                            : any());
        }
        return x;
    }

    std::vector<float> values(std::size_t count) {
        std::vector<float> v;
        for (std::size_t k = 0; k < count; ++k) v.push_back(any());
        return v;
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }

private:
    std::mt19937 engine_;
};

TEST(Korvante, WorkedExampleIsExact) {
    EXPECT_EQ(evaluate({0.0f, 1.0f, 2.0f}, {1.0f, 3.0f, 9.0f}, 1.5f), 5.5f);
}

// Any reordering, contraction or caching of the operations, or a store
// rounded other than through double, shows up in the bits somewhere across
// these sets, infinities and NaN included.
TEST(Korvante, MatchesTheExactEvaluationBitForBit) {
    ValueSource source(20261222);
    for (int set = 0; set < 400; ++set) {
        const std::size_t n = static_cast<std::size_t>(source.pick(1, 100));
        const std::vector<float> x = source.abscissae(n);
        const std::vector<float> y = source.values(n);
        for (int k = 0; k < 10; ++k) {
            const float xx = source.pick(0, 3) == 0
                                 ? x[static_cast<std::size_t>(source.pick(0, static_cast<int>(n) - 1))]
                                 : source.any();
            ASSERT_EQ(bits(evaluate(x, y, xx)), bits(oracle::interpolate(x, y, xx)))
                << "set " << set << " n " << n << " xx " << xx;
        }
    }
}

// The first term's numerator store meets an exact product just above a
// midpoint between two singles, so near it that rounding to double lands on
// the midpoint: the tie goes to the even single, 1, where one rounding of the
// exact product (a fused or a wider evaluation) gives 1 + 2^-23. With XX = 1
// and X = 0, -2^-23, 2^-24 - 2^-47 the product is
// (1 + 2^-23)(1 - 2^-24 + 2^-47) = 1 + 2^-24 + 2^-70; Y = 1, 0, 0 leaves the
// first term alone, numerator / (2^-23 (2^-70 - 2^-47)).
TEST(Korvante, NumeratorStoreRoundsThroughDoubleAtATie) {
    const float a = -std::ldexp(1.0f, -23);
    const float b = std::ldexp(1.0f, -24) - std::ldexp(1.0f, -47);
    const exact::Value product = exact::multiply(exact::subtract(exact::of(1.0f), exact::of(b)),
                                                 exact::subtract(exact::of(1.0f), exact::of(a)));
    const auto single_bits = [](const exact::Value& v) {
        return static_cast<std::uint32_t>(exact::encode(v, exact::kSingle, 0));
    };
    ASSERT_EQ(single_bits(oracle::stored(product)), bits(1.0f));
    ASSERT_EQ(single_bits(exact::round(product, exact::kSingle)), bits(1.0f + std::ldexp(1.0f, -23)));

    const float denominator = std::ldexp(1.0f, -70) - std::ldexp(1.0f, -47);  // exact: 24 bits
    const float through_double = static_cast<float>(1.0 / double(denominator));
    const float rounded_once = static_cast<float>(double(1.0f + std::ldexp(1.0f, -23)) / double(denominator));
    ASSERT_NE(bits(through_double), bits(rounded_once));
    const std::vector<float> x = {0.0f, a, b};
    const std::vector<float> y = {1.0f, 0.0f, 0.0f};
    EXPECT_EQ(bits(evaluate(x, y, 1.0f)), bits(through_double));
    EXPECT_EQ(bits(oracle::interpolate(x, y, 1.0f)), bits(through_double));
}

// Each operation of the exact evaluation, alone, against the processor's own
// (correctly rounded, ties to even): sums that cancel, products and quotients
// that round, stores that overflow or fall into the subnormals.
TEST(ExactEvaluation, EachOperationAgreesWithTheProcessor) {
    ValueSource source(99);
    const auto double_bits = [](const exact::Value& v) { return exact::encode(v, exact::kDouble, 0); };
    const auto single_bits = [](const exact::Value& v) {
        return static_cast<std::uint32_t>(exact::encode(v, exact::kSingle, 0));
    };
    for (int k = 0; k < 20000; ++k) {
        const float p = source.any(), q = source.any(), r = source.any();
        const double wide = double(p) * double(q);  // exact: 48 bits
        const double difference = double(p) - double(r);
        const double quotient = wide / double(r);
        const double sum = quotient + double(q);
        if (std::isnan(difference) || std::isnan(quotient) || std::isnan(sum))
            continue;  // NaN bits are the processor's
        ASSERT_EQ(double_bits(exact::round(exact::subtract(exact::of(p), exact::of(r)), exact::kDouble)),
                  std::bit_cast<std::uint64_t>(difference))
            << p << " - " << r;
        ASSERT_EQ(double_bits(exact::round(exact::multiply(exact::of(p), exact::of(q)), exact::kDouble)),
                  std::bit_cast<std::uint64_t>(wide))
            << p << " * " << q;
        ASSERT_EQ(double_bits(exact::divide(exact::of(wide), exact::of(r), exact::kDouble)),
                  std::bit_cast<std::uint64_t>(quotient))
            << wide << " / " << r;
        ASSERT_EQ(double_bits(exact::round(exact::add(exact::of(quotient), exact::of(q)), exact::kDouble)),
                  std::bit_cast<std::uint64_t>(sum))
            << quotient << " + " << q;
        for (const double stored : {difference, quotient, sum, difference * quotient}) {
            if (std::isnan(stored)) continue;
            ASSERT_EQ(single_bits(exact::round(exact::of(stored), exact::kSingle)),
                      bits(static_cast<float>(stored)))
                << stored;
        }
    }
}

// The term is numerator times Y, then divided by the denominator: on a tie
// any other order rounds the other way.
TEST(Korvante, ATermOnARoundingTieRoundsToEvenInTheStoredOrder) {
    for (const RoundingTie& tie : kRoundingTies) {
        EXPECT_EQ(KORVANTE(tie.x, tie.y, 2, tie.xi), tie.value) << "missed by " << order_name(tie.missed_by);
        EXPECT_EQ(oracle::interpolate({tie.x[0], tie.x[1]}, {tie.y[0], tie.y[1]}, tie.xi), tie.value);
        // The set does tell the orders apart: its one term, the other way round.
        const double numerator = double(tie.xi) - double(tie.x[1]);
        const double y = tie.y[0];
        const double denominator = double(tie.x[0]) - double(tie.x[1]);
        const double term = tie.missed_by == TermOrder::divide_y_first ? numerator * (y / denominator)
                                                                       : numerator / denominator * y;
        EXPECT_EQ(static_cast<float>(term), tie.missed) << order_name(tie.missed_by);
        EXPECT_NE(tie.missed, tie.value);
    }
}

TEST(Korvante, NoDataPointsGivePositiveZero) {
    const float none = 0.0f;
    EXPECT_EQ(bits(KORVANTE(&none, &none, 0, 1.5f)), 0u);
    EXPECT_EQ(bits(KORVANTE(&none, &none, 0, -7.0f)), 0u);
}

// The single term is added to +0.0, so a negative zero comes out positive.
TEST(Korvante, OnePointGivesItsOrdinateEverywhere) {
    for (float xx : {-3.0f, 0.0f, 2.0f, 1.0e30f}) {
        EXPECT_EQ(bits(evaluate({2.0f}, {-0.0f}, xx)), 0u) << xx;
        EXPECT_EQ(evaluate({2.0f}, {3.25f}, xx), 3.25f) << xx;
    }
}

// At a data abscissa the other terms vanish and term m is Y(m) times the
// same product over the same product.
TEST(Korvante, AtADataAbscissaGivesItsOrdinateExactly) {
    ValueSource source(7);
    for (int set = 0; set < 200; ++set) {
        const std::size_t n = static_cast<std::size_t>(source.pick(2, 30));
        std::vector<float> x;
        for (std::size_t k = 0; k < n; ++k)
            x.push_back(static_cast<float>(k) * 0.75f - 4.0f +
                        0.001f * static_cast<float>(source.pick(0, 100)));
        std::vector<float> y;
        for (std::size_t k = 0; k < n; ++k) y.push_back(static_cast<float>(source.pick(-1000, 1000)) / 8.0f);
        for (std::size_t m = 0; m < n; ++m)
            ASSERT_EQ(evaluate(x, y, x[m]), y[m]) << "set " << set << " m " << m;
    }
}

TEST(Korvante, EqualAbscissaeGiveInfinityOrNaN) {
    const std::vector<float> x = {1.0f, 1.0f, 2.0f};
    const std::vector<float> y = {1.0f, 2.0f, 3.0f};
    EXPECT_TRUE(std::isinf(evaluate(x, y, 1.5f)));
    EXPECT_TRUE(std::isnan(evaluate(x, y, 1.0f)));
}

}  // namespace
