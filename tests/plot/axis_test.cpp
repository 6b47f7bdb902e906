// Ticks at round values, and their labels through the program's renderers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "plot/axis.h"

namespace {

using plot::Range;
using plot::Ticks;

std::vector<std::string> labels(const Ticks& ticks) {
    std::vector<std::string> all;
    for (int i = 0; i < ticks.count; ++i) {
        char text[32];
        plot::tick_label(ticks, i, text, sizeof text);
        all.emplace_back(text);
    }
    return all;
}

TEST(Ticks, RoundValuesWithShortLabels) {
    struct Case {
        Range range;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Every label of an axis has the same number of decimals.
        {{0.0, 1.0}, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {{-1.08, 1.08}, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
        {{-0.31, 2.02}, {"0.0", "0.5", "1.0", "1.5", "2.0"}},
        {{3.0, 4.0}, {"3.0", "3.2", "3.4", "3.6", "3.8", "4.0"}},
        {{0.0, 100000.0}, {"0", "20000", "40000", "60000", "80000", "100000"}},
        {{-7.3e-4, 7.3e-4}, {"-0.0006", "-0.0004", "-0.0002", "0.0000", "0.0002", "0.0004", "0.0006"}},
        // Beyond five decimal places either way the labels take the exponent form.
        {{0.0, 1.0e7}, {"0", "2E+06", "4E+06", "6E+06", "8E+06", "1.0E+07"}},
        {{1.2e-6, 1.9e-6},
         {"1.2E-06", "1.3E-06", "1.4E-06", "1.5E-06", "1.6E-06", "1.7E-06", "1.8E-06", "1.9E-06"}},
        {{-3.0e9, 3.0e9}, {"-3E+09", "-2E+09", "-1E+09", "0", "1E+09", "2E+09", "3E+09"}},
    };
    for (const Case& c : cases) {
        const Ticks ticks = plot::choose_ticks(c.range, 8);
        EXPECT_EQ(labels(ticks), c.expected) << c.range.low << " .. " << c.range.high;
    }
}

// Over ranges of every size and place: the ticks lie inside the range, are
// equally spaced at 1, 2 or 5 times a power of ten, and number between half
// and one and a half times the count asked for.
TEST(Ticks, InsideTheRangeAndNeitherTooFewNorTooMany) {
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> exponent(-12.0, 12.0);
    std::uniform_real_distribution<double> offset(-3.0, 3.0);
    for (int trial = 0; trial < 20000; ++trial) {
        const double width = std::pow(10.0, exponent(random));
        const double low = offset(random) * width;
        const Range range{low, low + width};
        const Ticks ticks = plot::choose_ticks(range, 8);
        ASSERT_TRUE(ticks.mantissa == 1 || ticks.mantissa == 2 || ticks.mantissa == 5);
        ASSERT_GE(ticks.count, 4) << low << " " << width;
        ASSERT_LE(ticks.count, 12) << low << " " << width;
        const double step = ticks.mantissa * std::pow(10.0, ticks.exponent);
        for (int i = 0; i < ticks.count; ++i) {
            const double value = plot::tick_value(ticks, i);
            ASSERT_GE(value, range.low - step * 1e-6) << low << " " << width;
            ASSERT_LE(value, range.high + step * 1e-6) << low << " " << width;
        }
    }
}

TEST(Ranges, DegenerateRangesAreWidened) {
    struct Case {
        Range given, expected;
    };
    const Case cases[] = {
        {{5.0, 5.0}, {4.0, 6.0}},
        {{0.0, 0.0}, {-1.0, 1.0}},
        {{-200.0, -200.0}, {-220.0, -180.0}},
        {{1.0, 2.0}, {1.0, 2.0}},
    };
    for (const Case& c : cases) {
        const Range widened = plot::widen_degenerate(c.given);
        EXPECT_DOUBLE_EQ(widened.low, c.expected.low);
        EXPECT_DOUBLE_EQ(widened.high, c.expected.high);
    }
}

}  // namespace
