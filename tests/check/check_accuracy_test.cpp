// The check's accurate evaluation against exact rational arithmetic: on
// generated small cases the value lies within its stated bound of the exact
// value of the polynomial through the stored points, and the digits it
// grants the run's own result are those the exact value grants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "check/check_accuracy.h"
#include "program/korvante.h"
#include "tests/support/exact_arithmetic.h"

namespace {

using exact::Value;

Value scaled(Value v, std::int64_t exponent) {
    if (v.kind == Value::Kind::finite) v.exponent += static_cast<int>(exponent);
    return v;
}

Value of_wide(const program::WideValue& w) {
    return scaled(exact::add(exact::of(w.hi), exact::of(w.lo)), w.exponent);
}

Value magnitude(Value v) {
    v.negative = false;
    return v;
}

bool at_most(const Value& a, const Value& b) {
    const Value difference = exact::subtract(magnitude(b), magnitude(a));
    return difference.kind == Value::Kind::zero || !difference.negative;
}

// The polynomial through the points at x, exactly: a numerator over a
// denominator, sum of Y(i) A(i) prod_{k != i} B(k) over prod B(k).
struct Fraction {
    Value numerator;
    Value denominator;
};

Fraction exact_value(const std::vector<float>& X, const std::vector<float>& Y, float x) {
    const std::size_t n = X.size();
    std::vector<Value> A(n, exact::of(1.0f)), B(n, exact::of(1.0f));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            A[i] = exact::multiply(A[i], exact::subtract(exact::of(x), exact::of(X[j])));
            B[i] = exact::multiply(B[i], exact::subtract(exact::of(X[i]), exact::of(X[j])));
        }
    }
    Fraction f{exact::of(0.0f), exact::of(1.0f)};
    for (std::size_t k = 0; k < n; ++k) f.denominator = exact::multiply(f.denominator, B[k]);
    for (std::size_t i = 0; i < n; ++i) {
        Value term = exact::multiply(exact::of(Y[i]), A[i]);
        for (std::size_t k = 0; k < n; ++k)
            if (k != i) term = exact::multiply(term, B[k]);
        f.numerator = exact::add(f.numerator, term);
    }
    return f;
}

double as_double(const Value& numerator, const Value& denominator) {
    const Value q = exact::divide(numerator, denominator, exact::kDouble);
    return std::bit_cast<double>(exact::encode(q, exact::kDouble, 0x7FF8000000000000u));
}

class Cases {
public:
    explicit Cases(unsigned seed)
        : engine_(seed) {}
    // A single of 24 random bits between 2^-3 and 2^3, either sign; now and
    // then a small whole number, so that differences cancel exactly.
    float value() {
        if (std::uniform_int_distribution<int>(0, 3)(engine_) == 0)
            return static_cast<float>(std::uniform_int_distribution<int>(-6, 6)(engine_));
        const float mantissa = std::uniform_real_distribution<float>(1.0f, 2.0f)(engine_);
        const int exponent = std::uniform_int_distribution<int>(-3, 2)(engine_);
        const float v = std::ldexp(mantissa, exponent);
        return std::uniform_int_distribution<int>(0, 1)(engine_) == 0 ? v : -v;
    }
    std::vector<float> distinct(std::size_t n) {
        std::vector<float> values;
        while (values.size() < n) {
            const float v = value();
            if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
        }
        return values;
    }

private:
    std::mt19937 engine_;
};

TEST(CheckAccuracy, LiesWithinItsBoundOfTheExactValue) {
    Cases cases(2207);
    int judged = 0;
    for (int c = 0; c < 3000; ++c) {
        const std::size_t n = 1 + static_cast<std::size_t>(c % 5);
        const std::vector<float> X = cases.distinct(n);
        std::vector<float> Y(n);
        for (float& y : Y) y = cases.value();
        const float x = c % 7 == 0 ? X[0] : cases.value();

        const program::AccurateWeights weights =
            program::accurate_weights(X.data(), static_cast<std::int32_t>(n));
        const program::AccurateValue accurate = program::accurate_value(X.data(), Y.data(), weights, x);
        const Fraction truth = exact_value(X, Y, x);
        // |accurate - N/D| <= bound, as |accurate D - N| <= bound |D|.
        const Value error =
            exact::subtract(exact::multiply(of_wide(accurate.value), truth.denominator), truth.numerator);
        ASSERT_TRUE(at_most(error, exact::multiply(of_wide(accurate.error_bound), truth.denominator)))
            << "case " << c;

        // The digits granted to the run's own result are the exact ones.
        const float run = KORVANTE(X.data(), Y.data(), static_cast<std::int32_t>(n), x);
        const Value run_error =
            exact::subtract(exact::multiply(exact::of(run), truth.denominator), truth.numerator);
        const program::DigitsJudgement judgement = program::judge_digits(run, accurate);
        if (truth.numerator.kind == Value::Kind::zero) {
            EXPECT_EQ(judgement.digits, run == 0.0f ? 7 : 0) << "case " << c;
            continue;
        }
        const double relative = std::fabs(as_double(run_error, truth.numerator));
        EXPECT_TRUE(judgement.certain) << "case " << c;
        EXPECT_EQ(judgement.digits, program::digits_for_relative_error(relative)) << "case " << c;
        ++judged;
    }
    EXPECT_GT(judged, 2000);
}

// The bound is (3N + 2) * 2^-100 times the sum of the terms' magnitudes,
// exactly: N = 1 and N = 2 tell the factor's two constants apart.
TEST(CheckAccuracy, StatesItsBoundExactly) {
    struct Case {
        std::vector<float> X, Y;
        float x;
        double bound;
    };
    const Case cases[] = {
        {{0.0f, 1.0f}, {2.0f, 4.0f}, 0.5f, std::ldexp(24.0, -100)},  // terms 1 and 2, 3N + 2 = 8
        {{0.0f, 1.0f}, {-1.0f, 1.0f}, 0.5f, std::ldexp(8.0, -100)},  // terms -0.5 and 0.5
        {{5.0f}, {2.0f}, 7.0f, std::ldexp(10.0, -100)},              // one term, 3N + 2 = 5
        {{0.0f, 1.0f}, {0.0f, 0.0f}, 0.5f, 0.0},                     // no term: the value is exact
    };
    for (const Case& c : cases) {
        const auto n = static_cast<std::int32_t>(c.X.size());
        const program::AccurateWeights weights = program::accurate_weights(c.X.data(), n);
        const program::AccurateValue accurate = program::accurate_value(c.X.data(), c.Y.data(), weights, c.x);
        EXPECT_EQ(program::nearest_double(accurate.error_bound), c.bound) << c.X.size() << " " << c.x;
    }
}

// The count of digits for a relative error, and the verdict near 3 digits
// when the accurate value is too uncertain to say.
TEST(CheckAccuracy, CountsDigitsAndSaysWhenItCannotTell) {
    struct Row {
        double relative;
        int digits;
    };
    for (const Row row :
         {Row{0.0, 7}, Row{5.9e-8, 7}, Row{1e-7, 6}, Row{1.1e-7, 6}, Row{9.99e-4, 3}, Row{1e-3, 2},
          Row{0.05, 1}, Row{0.0999, 1}, Row{0.1, 0}, Row{0.5, 0}, Row{2.0, 0}, Row{std::nan(""), 0}}) {
        EXPECT_EQ(program::digits_for_relative_error(row.relative), row.digits) << row.relative;
    }
    // The sign or the order of magnitude wrong: no digit right.
    const float X[] = {0.0f, 1.0f};
    const float Y[] = {2.0f, 4.0f};
    const program::AccurateWeights weights = program::accurate_weights(X, 2);
    const program::AccurateValue at_half = program::accurate_value(X, Y, weights, 0.5f);  // 3 exactly
    EXPECT_EQ(program::judge_digits(3.0f, at_half).digits, 7);
    EXPECT_EQ(program::judge_digits(-3.0f, at_half).digits, 0);
    EXPECT_EQ(program::judge_digits(30.0f, at_half).digits, 0);
    EXPECT_EQ(program::judge_digits(3.001f, at_half).digits, 3);
    // A bound as wide as the value: whether 3 digits hold cannot be told.
    program::AccurateValue uncertain = at_half;
    uncertain.error_bound = at_half.value;
    EXPECT_FALSE(program::judge_digits(3.0f, uncertain).certain);
    // Near 3 digits the relative error is weighed at both ends of the bound:
    // at its most the error grows by the bound and the value shrinks by it,
    // at its least the reverse.
    struct Near {
        float run;
        double bound;  // relative to the value 3
        bool certain;
        int digits;
    };
    for (const Near near :
         {Near{3.0f, 0.0009995, false, 7}, Near{3.0f, 0.0009, true, 7}, Near{3.003f, 0.0001 / 3, false, 2},
          Near{3.004f, 0.0012 / 3, false, 2}, Near{3.01f, 0.0001 / 3, true, 2}}) {
        program::AccurateValue within = at_half;
        int exponent = 0;
        within.error_bound.hi = std::frexp(near.bound * 3.0, &exponent);
        within.error_bound.lo = 0.0;
        within.error_bound.exponent = exponent;
        const program::DigitsJudgement judgement = program::judge_digits(near.run, within);
        EXPECT_EQ(judgement.certain, near.certain) << near.run << " within " << near.bound;
        EXPECT_EQ(judgement.digits, near.digits) << near.run << " within " << near.bound;
    }
    // Equal abscissae: no polynomial to judge against.
    const float twice[] = {1.0f, 1.0f};
    EXPECT_FALSE(program::accurate_weights(twice, 2).defined);
}

}  // namespace
