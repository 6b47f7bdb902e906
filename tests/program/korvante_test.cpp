#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "oracle.h"
#include "program/korvante.h"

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
    explicit ValueSource(std::uint32_t seed) : engine_(seed) {}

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
            x.push_back(!x.empty() && pick(0, 7) == 0 ? x[static_cast<std::size_t>(pick(0, static_cast<int>(x.size()) - 1))]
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

// Any reordering, contraction or caching of the operations shows up in the
// bits somewhere across these sets, infinities and NaN included.
TEST(Korvante, MatchesTheStraightforwardEvaluationBitForBit) {
    ValueSource source(20261222);
    int compared = 0;
    for (int set = 0; set < 400; ++set) {
        const std::size_t n = static_cast<std::size_t>(source.pick(1, 100));
        const std::vector<float> x = source.abscissae(n);
        const std::vector<float> y = source.values(n);
        for (int k = 0; k < 10; ++k) {
            const float xx = source.pick(0, 3) == 0 ? x[static_cast<std::size_t>(source.pick(0, static_cast<int>(n) - 1))]
                                                    : source.any();
            ASSERT_EQ(bits(evaluate(x, y, xx)), bits(oracle::interpolate(x, y, xx)))
                << "set " << set << " n " << n << " xx " << xx;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 4000);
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
        for (std::size_t k = 0; k < n; ++k) x.push_back(static_cast<float>(k) * 0.75f - 4.0f + 0.001f * static_cast<float>(source.pick(0, 100)));
        std::vector<float> y;
        for (std::size_t k = 0; k < n; ++k) y.push_back(static_cast<float>(source.pick(-1000, 1000)) / 8.0f);
        for (std::size_t m = 0; m < n; ++m) ASSERT_EQ(evaluate(x, y, x[m]), y[m]) << "set " << set << " m " << m;
    }
}

TEST(Korvante, EqualAbscissaeGiveInfinityOrNaN) {
    const std::vector<float> x = {1.0f, 1.0f, 2.0f};
    const std::vector<float> y = {1.0f, 2.0f, 3.0f};
    EXPECT_TRUE(std::isinf(evaluate(x, y, 1.5f)));
    EXPECT_TRUE(std::isnan(evaluate(x, y, 1.0f)));
}

}  // namespace
