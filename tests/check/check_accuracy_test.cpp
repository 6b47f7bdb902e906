// The check's accurate evaluation against exact rational arithmetic: on
// generated small cases the value lies within its stated bound of the exact
// value of the polynomial through the stored points, and the digits it
// grants the run's own result are those the exact value grants.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "check/check_accuracy.h"
#include "check/check_exact.h"
#include "check/check_text.h"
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

// The same value with the trailing zero bits of its magnitude dropped, so
// that products of short differences stay short.
Value trimmed(Value v) {
    if (v.kind != Value::Kind::finite) return v;
    int zeros = 0;
    while (!v.magnitude.bit(zeros)) ++zeros;
    v.magnitude = v.magnitude.shifted_right(zeros);
    v.exponent += zeros;
    return v;
}

Fraction exact_value(const std::vector<float>& X, const std::vector<float>& Y, float x) {
    const std::size_t n = X.size();
    std::vector<Value> A(n, exact::of(1.0f)), B(n, exact::of(1.0f));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            A[i] = trimmed(exact::multiply(A[i], trimmed(exact::subtract(exact::of(x), exact::of(X[j])))));
            B[i] = trimmed(exact::multiply(B[i], trimmed(exact::subtract(exact::of(X[i]), exact::of(X[j])))));
        }
    }
    Fraction f{exact::of(0.0f), exact::of(1.0f)};
    for (std::size_t k = 0; k < n; ++k) f.denominator = trimmed(exact::multiply(f.denominator, B[k]));
    for (std::size_t i = 0; i < n; ++i) {
        Value term = trimmed(exact::multiply(trimmed(exact::of(Y[i])), A[i]));
        for (std::size_t k = 0; k < n; ++k)
            if (k != i) term = trimmed(exact::multiply(term, B[k]));
        f.numerator = trimmed(exact::add(f.numerator, term));
    }
    return f;
}

// |a| < |b|
bool below(const Value& a, const Value& b) {
    const Value difference = exact::subtract(magnitude(b), magnitude(a));
    return difference.kind == Value::Kind::finite && !difference.negative;
}

// The largest d <= 7 with |run - N/D| < 10^-d |N/D|, as |run D - N| 10^d < |N|;
// for N = 0, 7 when the run gives 0 and 0 otherwise.
int exact_digits_of(float run, const Fraction& truth) {
    if (truth.numerator.kind == Value::Kind::zero) return run == 0.0f ? 7 : 0;
    const Value error = exact::subtract(exact::multiply(exact::of(run), truth.denominator), truth.numerator);
    int digits = 0;
    Value scaled_error = error;
    for (int d = 1; d <= 7; ++d) {
        scaled_error = exact::multiply(scaled_error, exact::of(10.0f));
        if (!below(scaled_error, truth.numerator)) break;
        digits = d;
    }
    return digits;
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

    std::mt19937& engine() { return engine_; }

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
        EXPECT_EQ(program::result_digits(X.data(), Y.data(), weights, accurate, x, run),
                  exact_digits_of(run, truth))
            << "case " << c;
        ++judged;
    }
    EXPECT_EQ(judged, 3000);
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

// The count of digits for a relative error, and whether the bound decides
// it: the count must be the same at both of its ends.
TEST(CheckAccuracy, CountsDigitsAndSaysWhetherTheBoundDecides) {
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
    // A bound as wide as the value decides nothing.
    program::AccurateValue uncertain = at_half;
    uncertain.error_bound = at_half.value;
    EXPECT_FALSE(program::judge_digits(3.0f, uncertain).decided);
    // The relative error is weighed at both ends of the bound: at its most
    // the error grows by the bound and the value shrinks by it, at its least
    // the reverse; `digits` is the count at the least.
    struct Near {
        float run;
        double bound;  // relative to the value 3
        bool decided;
        int digits;
    };
    for (const Near near :
         {Near{3.0f, 1e-9, true, 7}, Near{3.0f, 0.0009, false, 7}, Near{3.003f, 0.0001 / 3, false, 3},
          Near{3.01f, 0.0001 / 3, true, 2}, Near{3.2f, 0.01, true, 1}}) {
        program::AccurateValue within = at_half;
        int exponent = 0;
        within.error_bound.hi = std::frexp(near.bound * 3.0, &exponent);
        within.error_bound.lo = 0.0;
        within.error_bound.exponent = exponent;
        const program::DigitsJudgement judgement = program::judge_digits(near.run, within);
        EXPECT_EQ(judgement.decided, near.decided) << near.run << " within " << near.bound;
        EXPECT_EQ(judgement.digits, near.digits) << near.run << " within " << near.bound;
    }
    // Equal abscissae: no polynomial to judge against.
    const float twice[] = {1.0f, 1.0f};
    EXPECT_FALSE(program::accurate_weights(twice, 2).defined);
}

// 10^n exactly, n >= 0.
Value power_of_ten(int n) {
    Value power = exact::of(1.0f);
    for (int k = 0; k < n; ++k) power = exact::multiply(power, exact::of(10.0f));
    return power;
}

// Whether the printed text t is within half a unit of its last significant
// place (the 7th in the fixed form, the 8th with an exponent) of N/D:
// |t D - N| <= unit / 2 |D|, with t = M 10^a and the unit 10^b, all
// scaled by 10^s to integers.
bool printed_within_half_a_unit(const std::string& text, const Fraction& truth) {
    bool negative = false;
    std::string digits;
    int point = -1;
    int exponent = 0;
    std::size_t i = 0;
    if (text[i] == '-') negative = true, ++i;
    for (; i < text.size() && text[i] != 'E'; ++i) {
        if (text[i] == '.')
            point = static_cast<int>(digits.size());
        else
            digits += text[i];
    }
    if (i < text.size()) exponent = std::stoi(text.substr(i + 1));
    if (point < 0) point = static_cast<int>(digits.size());
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return false;
    // t = M * 10^a; its decimal exponent X: 10^(X-1) <= |t| < 10^X.
    const Value M = exact::of(static_cast<double>(std::stoll(digits)));
    const int a = point - static_cast<int>(digits.size()) + exponent;
    const int X = point - static_cast<int>(first) + exponent;
    const int b = X - (i < text.size() ? 8 : 7);
    const int s = std::max({-a, 1 - b, 0});
    Value t = exact::multiply(M, power_of_ten(a + s));
    if (negative) t = exact::negated(t);
    const Value error = exact::subtract(exact::multiply(t, truth.denominator),
                                        exact::multiply(truth.numerator, power_of_ten(s)));
    const Value half =
        exact::multiply(exact::multiply(exact::of(5.0f), power_of_ten(b - 1 + s)), truth.denominator);
    return at_most(error, half);
}

// Cases the bound cannot decide, against the exact rationals: values at and
// near a root (the terms cancel), odd data at 0 (an exact zero),
// extrapolation far out (terms far larger than the value). Each run's own
// result and the singles around the exact value are judged: the digits are
// the exact ones, whichever path decides them, and the value printed is the
// exact value rounded to the digits shown.
TEST(CheckExact, DecidesWhatTheBoundLeavesOpen) {
    Cases cases(5113);
    int undecided = 0;
    for (int c = 0; c < 1500; ++c) {
        // Up to 5 points: the exact rationals' capacity holds their products.
        std::size_t n = 2 + static_cast<std::size_t>(c % 4);
        std::vector<float> X = cases.distinct(n);
        std::vector<float> Y(n);
        float x = 0.0f;
        switch (c % 3) {
            case 0: {  // near the root of an almost linear set
                // not 0: a subnormal abscissa would be too wide for the rationals
                const float root = cases.value() + 0.5f;
                for (std::size_t i = 0; i < n; ++i) Y[i] = X[i] - root;
                x = root;
                for (int k = c % 4; k > 0; --k) x = std::nextafter(x, c % 8 < 4 ? 100.0f : -100.0f);
                break;
            }
            case 1: {  // odd: the value at 0 is 0
                for (std::size_t i = 0; i < n; i += 2) {
                    X[i] = std::fabs(X[i]) + 0.125f;
                    Y[i] = cases.value();
                    if (i + 1 < n) X[i + 1] = -X[i], Y[i + 1] = -Y[i];
                }
                if (n % 2 == 1) X[n - 1] = 0.0f, Y[n - 1] = 0.0f;
                x = c % 4 == 1 ? 0.0f : std::ldexp(cases.value(), -10);
                break;
            }
            default: {  // far out, of high degree: whole abscissae, a line, x beyond 2^14
                n = 8 + static_cast<std::size_t>(c / 3 % 3);
                X.clear();
                while (X.size() < n) {
                    const float v =
                        static_cast<float>(std::uniform_int_distribution<int>(-6, 6)(cases.engine()));
                    if (std::find(X.begin(), X.end(), v) == X.end()) X.push_back(v);
                }
                Y = X;
                x = std::ldexp(std::fabs(cases.value()) + 1.0f, 14 + c % 4);
                break;
            }
        }
        if (std::set<float>(X.begin(), X.end()).size() != n) continue;  // two abscissae alike
        const auto N = static_cast<std::int32_t>(n);
        const program::AccurateWeights weights = program::accurate_weights(X.data(), N);
        const program::AccurateValue accurate = program::accurate_value(X.data(), Y.data(), weights, x);
        const Fraction truth = exact_value(X, Y, x);
        const float run = KORVANTE(X.data(), Y.data(), N, x);
        float nearest = 0.0f;
        if (truth.numerator.kind != Value::Kind::zero) {
            const Value q = exact::divide(truth.numerator, truth.denominator, exact::kSingle);
            nearest = std::bit_cast<float>(
                static_cast<std::uint32_t>(exact::encode(q, exact::kSingle, 0x7FC00000u)));
        }
        for (const float r :
             {run, nearest, std::nextafter(nearest, 1e30f), std::nextafter(nearest, -1e30f)}) {
            if (!std::isfinite(r)) continue;  // explained, never judged
            if (!program::judge_digits(r, accurate).decided) ++undecided;
            EXPECT_EQ(program::result_digits(X.data(), Y.data(), weights, accurate, x, r),
                      exact_digits_of(r, truth))
                << "case " << c << " run " << r;
            EXPECT_EQ(program::exact_digits(X.data(), Y.data(), N, x, r), exact_digits_of(r, truth))
                << "case " << c << " run " << r;
        }
        const std::string shown(
            program::check::value_text(program::polynomial_value(X.data(), Y.data(), weights, accurate, x)));
        const std::string exactly(
            program::check::value_text(program::exact_value_digits(X.data(), Y.data(), N, x)));
        EXPECT_EQ(shown, exactly) << "case " << c;
        if (truth.numerator.kind == Value::Kind::zero) {
            EXPECT_EQ(shown, "0") << "case " << c;
        } else {
            EXPECT_TRUE(printed_within_half_a_unit(shown, truth)) << "case " << c << ": " << shown;
        }
    }
    EXPECT_GT(undecided, 1000);  // of 6000
}

// The cases: 28 points (i/27, i/27) at 4.5, whose value is 4.5
// exactly though the terms reach 10^30; an exact zero the run gives as 0;
// a subnormal value, shown by its own digits.
TEST(CheckExact, StatesTheValueOfTheAuditedCases) {
    std::vector<float> X, Y;
    for (int i = 0; i <= 27; ++i) X.push_back(static_cast<float>(i) / 27.0f);
    Y = X;
    const program::AccurateWeights line = program::accurate_weights(X.data(), 28);
    const program::AccurateValue far = program::accurate_value(X.data(), Y.data(), line, 4.5f);
    EXPECT_FALSE(program::judge_digits(4.5f, far).decided);
    EXPECT_EQ(std::string(
                  program::check::value_text(program::polynomial_value(X.data(), Y.data(), line, far, 4.5f))),
              "4.5");
    EXPECT_EQ(program::result_digits(X.data(), Y.data(), line, far, 4.5f, 4.5f), 7);
    EXPECT_EQ(program::result_digits(X.data(), Y.data(), line, far, 4.5f, 4.5000005f), 6);

    const float ends[] = {-1.0f, 1.0f};
    const program::AccurateWeights pair = program::accurate_weights(ends, 2);
    const program::AccurateValue root = program::accurate_value(ends, ends, pair, 0.0f);
    EXPECT_FALSE(program::judge_digits(0.0f, root).decided);
    EXPECT_EQ(program::result_digits(ends, ends, pair, root, 0.0f, 0.0f), 7);
    EXPECT_EQ(program::result_digits(ends, ends, pair, root, 0.0f, 1e-45f), 0);
    EXPECT_EQ(
        std::string(program::check::value_text(program::polynomial_value(ends, ends, pair, root, 0.0f))),
        "0");

    // A 0 among values whose last place is above 1: its scale is theirs.
    const float coarse_X[] = {0.0f, 4.0f};
    const float coarse_Y[] = {0.0f, 8.0f};
    EXPECT_EQ(program::exact_digits(coarse_X, coarse_Y, 2, 2.0f, 4.0f), 7);
    EXPECT_EQ(program::exact_digits(coarse_X, coarse_Y, 2, 6.0f, 12.5f), 1);

    // Through (0, 0) and (2^-20, 65 * 2^-149): at 2^-21 the line is half the
    // ordinate, 32.5 * 2^-149, between the subnormals 32 and 33 * 2^-149
    // (4.4841551E-44 and 4.6242493E-44); the bound is far below their spacing.
    const float sub_X[] = {0.0f, std::ldexp(1.0f, -20)};
    const float sub_Y[] = {0.0f, std::ldexp(1.0f, -149) * 65.0f};
    const program::AccurateWeights sub = program::accurate_weights(sub_X, 2);
    const program::AccurateValue tiny = program::accurate_value(sub_X, sub_Y, sub, std::ldexp(1.0f, -21));
    // 32.5 * 2^-149 exactly, between two subnormals
    EXPECT_EQ(std::string(program::check::value_text(
                  program::polynomial_value(sub_X, sub_Y, sub, tiny, std::ldexp(1.0f, -21)))),
              "4.55422E-44");
}

// The exact path out of memory: the run ends with the insufficient-memory
// diagnostic, 41, and gives no verdict. The address space is held to what
// the process has mapped already, so that the integers' first growth fails.
TEST(CheckExact, RunsOutOfMemoryWithTheDiagnostic) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer maps beyond any limit of the address space";
#else
    std::vector<float> X, Y;
    for (int i = 0; i < 100; ++i) {
        X.push_back(std::ldexp(1.0f + static_cast<float>(i) / 128.0f, i - 50));
        Y.push_back(static_cast<float>(i % 7) - 3.0f);
    }
    const auto hold_address_space = [] {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlimit limit{static_cast<rlim_t>(pages) * 4096, static_cast<rlim_t>(pages) * 4096};
        setrlimit(RLIMIT_AS, &limit);
    };
    // Under a user-mode emulator the limit binds the emulator, not the
    // program's allocations: a child tells whether 64 MB are refused.
    const pid_t probe = fork();
    if (probe == 0) {
        hold_address_space();
        _exit(std::malloc(std::size_t{64} << 20) == nullptr ? 0 : 1);
    }
    int probed = 0;
    waitpid(probe, &probed, 0);
    if (!WIFEXITED(probed) || WEXITSTATUS(probed) != 0)
        GTEST_SKIP() << "a limit of the address space does not hold allocations here";
    const auto exhausted = [&] {
        hold_address_space();
        program::exact_digits(X.data(), Y.data(), 100, 3.0f, 1.0f);
    };
    EXPECT_EXIT(exhausted(), testing::ExitedWithCode(41), "insufficient virtual memory");
#endif
}

}  // namespace
