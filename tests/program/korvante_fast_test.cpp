// evaluate_all against the reference loop, bit for bit, through every path.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "program/korvante.h"
#include "program/korvante_fast.h"
#include "program/run_facts.h"
#include "tests/support/rounding_ties.h"

namespace {

constexpr std::int32_t kMaxPoints = program::kCapacity;
// Data sets per size 0..100: 101 * 1000 sets in all.
constexpr int kSetsPerSize = 1000;
// Abscissae per set: a full pack of every width, with and without a tail.
constexpr std::int32_t kMaxAbscissae = 5;

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// The processor's default NaN: the only NaN an operation makes, and so the only
// one whose bits the result cannot depend on the order of operands. Its sign
// is the processor's (0xFFC00000 on x86, 0x7FC00000 on ARM), so it is made
// by an operation rather than written down.
float default_nan() {
    volatile double zero = 0.0;
    return static_cast<float>(zero / zero);
}
const float kDefaultNaN = default_nan();

enum class Style {
    moderate,   // values of ordinary size
    integers,   // small integers and halves: exact products and rounding ties
    specials,   // moderate, sprinkled with zeros, infinities, NaN, extremes, repeats
    exponents,  // any binary exponent: overflow and underflow at the stores
    any_bits,   // arbitrary patterns, NaN of any sign and payload included
};
constexpr int kStyleCount = 5;

const char* style_name(Style style) {
    switch (style) {
        case Style::moderate: return "moderate";
        case Style::integers: return "integers";
        case Style::specials: return "specials";
        case Style::exponents: return "exponents";
        case Style::any_bits: return "any_bits";
    }
    return "?";
}

struct DataSet {
    Style style;
    std::vector<float> x, y, xi;
};

class Generator {
public:
    explicit Generator(std::uint64_t seed)
        : engine_(seed) {}

    DataSet make(std::int32_t n, Style style) {
        DataSet set{style, {}, {}, {}};
        const std::int32_t ni = uniform_int(0, kMaxAbscissae);
        for (std::int32_t i = 0; i < n; ++i) {
            set.x.push_back(value(style));
            set.y.push_back(value(style));
        }
        for (std::int32_t k = 0; k < ni; ++k) set.xi.push_back(value(style));
        if (style == Style::specials && n > 1) {
            // Equal abscissae, and abscissae that hit a data point.
            for (auto& x : set.x)
                if (uniform_int(0, 19) == 0) x = set.x[index_below(n)];
            for (auto& xi : set.xi)
                if (uniform_int(0, 3) == 0) xi = set.x[index_below(n)];
        }
        if (style == Style::integers && n > 0) {
            for (auto& xi : set.xi)
                if (uniform_int(0, 3) == 0) xi = set.x[index_below(n)];
        }
        return set;
    }

private:
    // One of the first n positions, drawn as uniform_int draws it.
    std::size_t index_below(std::int32_t n) { return static_cast<std::size_t>(uniform_int(0, n - 1)); }

    std::int32_t uniform_int(std::int32_t low, std::int32_t high) {
        return std::uniform_int_distribution<std::int32_t>(low, high)(engine_);
    }
    float uniform_real(float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(engine_);
    }

    float value(Style style) {
        switch (style) {
            case Style::moderate: return uniform_real(-4.0f, 4.0f);
            case Style::integers: return float(uniform_int(-4096, 4096)) * (uniform_int(0, 1) ? 1.0f : 0.5f);
            case Style::specials:
                if (uniform_int(0, 9) == 0) return special();
                return uniform_real(-4.0f, 4.0f);
            case Style::exponents:
                return std::ldexp(uniform_real(1.0f, 2.0f), uniform_int(-150, 128)) *
                       (uniform_int(0, 1) ? 1.0f : -1.0f);
            case Style::any_bits: return from_bits(std::uint32_t(engine_()));
        }
        return 0.0f;
    }

    float special() {
        static const float kSpecials[] = {
            0.0f,
            -0.0f,
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(),
            kDefaultNaN,
            std::numeric_limits<float>::max(),
            -std::numeric_limits<float>::max(),
            1e38f,
            std::numeric_limits<float>::min(),
            std::numeric_limits<float>::denorm_min(),
            -1e-40f,
            1.0f,
        };
        return kSpecials[uniform_int(0, int(std::size(kSpecials)) - 1)];
    }

    std::mt19937_64 engine_;
};

// Only arbitrary input patterns can bring NaN with differing payloads into
// one operation, where which payload survives depends on the operand order the
// compiler picked for the reference; every output renders any NaN alike.
bool same_result(float expected, float actual, Style style) {
    if (style == Style::any_bits && std::isnan(expected) && std::isnan(actual)) return true;
    return std::bit_cast<std::uint32_t>(expected) == std::bit_cast<std::uint32_t>(actual);
}

std::string describe(const DataSet& set, std::size_t k, float expected, float actual) {
    std::string text = std::string("style ") + style_name(set.style) + ", N " + std::to_string(set.x.size()) +
                       ", abscissa " + std::to_string(k);
    char line[96];
    std::snprintf(line, sizeof line, ": expected %08x, got %08x\n", std::bit_cast<std::uint32_t>(expected),
                  std::bit_cast<std::uint32_t>(actual));
    text += line;
    for (std::size_t i = 0; i < set.x.size(); ++i) {
        std::snprintf(line, sizeof line, "  X %08x  Y %08x\n", std::bit_cast<std::uint32_t>(set.x[i]),
                      std::bit_cast<std::uint32_t>(set.y[i]));
        text += line;
    }
    std::snprintf(line, sizeof line, "  XI %08x\n", std::bit_cast<std::uint32_t>(set.xi[k]));
    return text + line;
}

// Every path against one reference result per abscissa.
TEST(EvaluateAllOnEveryPath, EqualsReferenceLoopOnRandomDataOfEverySize) {
    std::vector<EvaluationPath> paths;
    for (std::int32_t p = 0; p < kEvaluationPathCount; ++p)
        if (evaluation_path_available(EvaluationPath(p))) paths.push_back(EvaluationPath(p));
    RecordProperty("paths", int(paths.size()));
    Generator generator(0x6b6f7276616e7465ull);
    for (std::int32_t n = 0; n <= kMaxPoints; ++n) {
        for (int s = 0; s < kSetsPerSize; ++s) {
            const DataSet set = generator.make(n, Style(s % kStyleCount));
            const auto ni = std::int32_t(set.xi.size());
            std::vector<float> expected(set.xi.size());
            for (std::size_t k = 0; k < set.xi.size(); ++k)
                expected[k] = KORVANTE(set.x.data(), set.y.data(), n, set.xi[k]);
            for (const EvaluationPath path : paths) {
                // A guard past the end shows a path writing beyond NI.
                std::vector<float> actual(set.xi.size() + 1, 12345.0f);
                ASSERT_TRUE(
                    evaluate_all_on(path, set.x.data(), set.y.data(), n, set.xi.data(), actual.data(), ni));
                ASSERT_EQ(actual[set.xi.size()], 12345.0f) << "wrote past NI at N " << n;
                for (std::size_t k = 0; k < set.xi.size(); ++k)
                    ASSERT_TRUE(same_result(expected[k], actual[k], set.style))
                        << "path " << int(path) << ", " << describe(set, k, expected[k], actual[k]);
            }
        }
    }
}

class EveryPath : public testing::TestWithParam<EvaluationPath> {};

// The program's own case: one hundred points and one hundred abscissae, which
// fills every pack of every path and leaves no tail.
TEST_P(EveryPath, EqualsReferenceLoopAtFullCapacity) {
    const EvaluationPath path = GetParam();
    if (!evaluation_path_available(path)) GTEST_SKIP() << "this processor lacks the path";
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    for (int round = 0; round < 20; ++round) {
        float x[kMaxPoints], y[kMaxPoints], xi[kMaxPoints], actual[kMaxPoints];
        for (int i = 0; i < kMaxPoints; ++i) {
            x[i] = float(i) / 50.0f - 1.0f + spread(engine) / 200.0f;
            y[i] = spread(engine);
            xi[i] = spread(engine) * (round % 2 ? 1.0f : 1.02f);
        }
        ASSERT_TRUE(evaluate_all_on(path, x, y, kMaxPoints, xi, actual, kMaxPoints));
        for (int k = 0; k < kMaxPoints; ++k)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(actual[k]),
                      std::bit_cast<std::uint32_t>(KORVANTE(x, y, kMaxPoints, xi[k])))
                << "round " << round << ", abscissa " << k;
    }
}

// A term on a rounding tie, in every lane of every pack: each path keeps the
// reference loop's order of the term's multiplication and division.
TEST_P(EveryPath, ATermOnARoundingTieRoundsAsTheReferenceLoop) {
    const EvaluationPath path = GetParam();
    if (!evaluation_path_available(path)) GTEST_SKIP() << "this processor lacks the path";
    for (const RoundingTie& tie : kRoundingTies) {
        for (std::int32_t ni : {1, 9}) {
            std::vector<float> xi(std::size_t(ni), tie.xi);
            std::vector<float> yi(std::size_t(ni), -7.0f);
            ASSERT_TRUE(evaluate_all_on(path, tie.x, tie.y, 2, xi.data(), yi.data(), ni));
            for (std::int32_t k = 0; k < ni; ++k)
                EXPECT_EQ(yi[std::size_t(k)], tie.value)
                    << "abscissa " << k << " of " << ni << ", missed by " << order_name(tie.missed_by);
        }
    }
}

// Three points whose two large (or small) distances from the abscissa 0 have
// a product on either side of the top or the bottom of the normal single
// range, by steps of a few units in the last place: a path that takes a
// product just outside for one inside rounds it differently from the
// reference loop (to a finite value instead of infinity, or without the
// subnormal's coarser step).
TEST_P(EveryPath, ProductsAtTheEdgesOfTheSingleRangeRoundAsTheReferenceLoop) {
    const EvaluationPath path = GetParam();
    if (!evaluation_path_available(path)) GTEST_SKIP() << "this processor lacks the path";
    struct Edge {
        const char* name;
        double scale_a, scale_b;  // of the two distances whose product is swept
        double edge;              // where their product crosses the edge
        std::size_t a, b;         // which points they belong to
        float other;              // the third point
        std::size_t term;         // whose numerator holds the product
        float y;                  // its value; the other two are 0
    };
    const Edge edges[] = {
        // The last term's numerator carries both distances.
        {"top, last term", 0x1p63, 0x1p63, 0x1p128, 0, 1, -1.0f, 2, 1.0f},
        // The first term's numerator leaves out the first point's distance,
        // which is far from 1: the products with it stay inside the range.
        {"top, first term", 0x1p63, 0x1p63, 0x1p128, 1, 2, -0x1p-10f, 0, 1.0f},
        // A large value lifts the term above the subnormals of the sum.
        {"bottom, last term", 0x1p-63, 0x1p-64, 0x1p-126, 0, 1, 1.0f, 2, 0x1p100f},
        {"bottom, first term", 0x1p-63, 0x1p-64, 0x1p-126, 1, 2, 0x1p10f, 0, 0x1p100f},
    };
    std::mt19937 engine(3);
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
    for (const Edge& edge : edges) {
        for (int t = -300; t <= 300; ++t) {
            const double m_b = mantissa(engine);
            // m_a * m_b * scale_a * scale_b = edge * (1 + t 2^-25); the
            // mantissa lies in [1, 2) for every edge here.
            const double m_a = edge.edge / (edge.scale_a * edge.scale_b) / m_b * (1.0 + t * 0x1p-25);
            float x[3] = {edge.other, edge.other, edge.other};
            x[edge.a] = -float(m_a * edge.scale_a);
            x[edge.b] = -float(m_b * edge.scale_b);
            float y[3] = {0.0f, 0.0f, 0.0f};
            y[edge.term] = edge.y;
            const float xi[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            float actual[4];
            ASSERT_TRUE(evaluate_all_on(path, x, y, 3, xi, actual, 4));
            const float expected = KORVANTE(x, y, 3, 0.0f);
            for (float value : actual)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(expected), std::bit_cast<std::uint32_t>(value))
                    << edge.name << " edge, step " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryPath,
                         testing::Values(EvaluationPath::scalar, EvaluationPath::sse2, EvaluationPath::avx),
                         [](const testing::TestParamInfo<EvaluationPath>& path) {
                             switch (path.param) {
                                 case EvaluationPath::scalar: return std::string("scalar");
                                 case EvaluationPath::sse2: return std::string("sse2");
                                 case EvaluationPath::avx: return std::string("avx");
                             }
                             return std::string("unknown");
                         });

TEST(EvaluateAll, TakesTheWidestPathThisProcessorRuns) {
    const EvaluationPath chosen = evaluation_path_chosen();
    EXPECT_TRUE(evaluation_path_available(chosen));
#if defined(__x86_64__)
    EXPECT_TRUE(evaluation_path_available(EvaluationPath::sse2));
    EXPECT_NE(chosen, EvaluationPath::scalar);
#endif
    if (evaluation_path_available(EvaluationPath::avx)) {
        EXPECT_EQ(chosen, EvaluationPath::avx);
    }
}

// The worked example through the dispatcher, with the cases that touch
// nothing: no abscissae, and no data points (every value +0.0).
TEST(EvaluateAll, WorkedExampleAndEmptyCounts) {
    const float x[] = {0.0f, 1.0f, 2.0f};
    const float y[] = {1.0f, 3.0f, 9.0f};
    const float xi[] = {1.5f, -1.0f};
    float yi[] = {-7.0f, -7.0f};
    evaluate_all(x, y, 3, xi, yi, 2);
    EXPECT_EQ(yi[0], 5.5f);
    EXPECT_EQ(yi[1], 3.0f);

    evaluate_all(x, y, 3, xi, yi, 0);
    EXPECT_EQ(yi[0], 5.5f);

    evaluate_all(x, y, 0, xi, yi, 2);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(yi[0]), 0u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(yi[1]), 0u);
}

TEST(EvaluateAll, UnavailablePathTouchesNothing) {
    const float x[] = {1.0f}, y[] = {2.0f}, xi[] = {3.0f};
    float yi[] = {-7.0f};
    EXPECT_FALSE(evaluate_all_on(EvaluationPath(kEvaluationPathCount), x, y, 1, xi, yi, 1));
    EXPECT_EQ(yi[0], -7.0f);
}

}  // namespace
