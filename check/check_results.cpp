// korvante --check, the results: the run's own evaluation over the values the
// run would store, every result that is infinite or NaN explained, every
// finite one judged against the polynomial's accurate value.
#include <cmath>

#include "check/check_accuracy.h"
#include "check/check_parts.h"
#include "program/korvante_fast.h"

namespace program::check {

namespace {

constexpr char kFewerOrRescaled[] = "use fewer points, or rescale or shift the abscissae (to -1..1, say)";

// Where the evaluation at one abscissa first leaves the single-precision
// range, in the run's own order of operations.
struct RangeExit {
    enum class What : unsigned char {
        none,
        numerator,
        denominator_large,
        denominator_zero,
        sum
    } what = What::none;
    // Stays 0 while no exit is found, so 0 never names a real term.
    std::int32_t term = 0;    // i, from 1
    // The number of the data point whose difference was multiplied in, not a count of the factors
    // so far: in term 1 the point itself is skipped, so the first factor is 2. It is 0 for a sum,
    // which has no factor.
    std::int32_t factor = 0;  // j, from 1, for the products
};

// The run's arithmetic (KORVANTE), step by step, stopping at the first
// variable that becomes infinite or NaN, or a denominator that becomes 0.
RangeExit first_range_exit(const float* X, const float* Y, std::int32_t N, float XX) {
    RangeExit exit;
    float sum = 0.0f;
    for (std::int32_t i = 0; i < N; ++i) {
        float numerator = 1.0f;
        float denominator = 1.0f;
        for (std::int32_t j = 0; j < N; ++j) {
            if (j == i) continue;
            // The product is formed in double and rounded back to float at once, because the float
            // is what has to stay in range: 1e30 times a difference of 1e10 is an ordinary double,
            // but its cast to float is infinite.
            numerator = static_cast<float>((double(XX) - double(X[j])) * double(numerator));
            denominator = static_cast<float>((double(X[i]) - double(X[j])) * double(denominator));
            using What = RangeExit::What;
            // The numerator is looked at first, so it is the one named when both products fail at
            // the same factor. A numerator of 0 is no exit: it arises whenever XX equals another
            // point's abscissa and merely makes the term 0.
            const What what = !std::isfinite(numerator)     ? What::numerator
                              : !std::isfinite(denominator) ? What::denominator_large
                              : denominator == 0.0f         ? What::denominator_zero
                                                            : What::none;
            if (what != What::none) return {what, i + 1, j + 1};
        }
        // The denominator is finite and not 0 here, since the inner loop returns otherwise.
        // Product and quotient of floats stay well inside the range of double, so an overflow can
        // come only from the cast of the new sum.
        sum = static_cast<float>(double(numerator) * double(Y[i]) / double(denominator) + double(sum));
        if (!std::isfinite(sum)) return {RangeExit::What::sum, i + 1, 0};
    }
    return exit;
}

// The first pair of data points with equal abscissae, {0, 0} when none.
struct EqualPair {
    std::int32_t first = 0;
    std::int32_t second = 0;
};

// Looks for the earliest point that repeats one before it. Abscissae 1, 2, 1, 2 give {1, 3}, found
// at i = 2 and j = 0, not {2, 4}. The comparison treats 0 and -0 as equal, as their difference is
// 0 too.
EqualPair first_equal_pair(const StoredValues& data) {
    for (std::int32_t i = 1; i < data.count; ++i) {
        for (std::int32_t j = 0; j < i; ++j) {
            if (data.first[i] == data.first[j]) return {j + 1, i + 1};
        }
    }
    return {};
}

void explain_non_finite(const StoredValues& data, const EqualPair& equal, float x, float result,
                        std::int64_t line, Report& report) {
    const char* which = std::isnan(result) ? " is NaN: " : " is infinite: ";
    const Kind kind = std::isnan(result) ? Kind::nan_result : Kind::infinite_result;
    const Value at = value_text(x);
    // Tested before the replay because equal abscissae put a zero factor into two denominators
    // whatever x is. The numbers start at 1, hence the subtraction before they index the arrays.
    if (equal.first != 0) {
        report.at_line(
            line, kind, "the result at ", at, which, "points ", count_text(equal.first), " and ",
            count_text(equal.second), " have the same abscissa ", value_text(data.first[equal.first - 1]),
            ", a zero denominator: remove one of them (line ", count_text(data.line[equal.second - 1]), ")");
        return;
    }
    const RangeExit exit = first_range_exit(data.first, data.second, data.count, x);
    const Count term = count_text(exit.term);
    const Count factor = count_text(exit.factor);
    using What = RangeExit::What;
    // Only the three product cases may look up data.line by exit.factor - 1; for sum and none the
    // factor is 0 and the index would be -1.
    switch (exit.what) {
        case What::numerator:
            report.at_line(line, kind, "the result at ", at, which, "in term ", term,
                           " the product of the (x - X(j)) leaves the single-precision range at data point ",
                           factor, " (line ", count_text(data.line[exit.factor - 1]),
                           "): ", kFewerOrRescaled);
            break;
        case What::denominator_large:
            report.at_line(
                line, kind, "the result at ", at, which, "in term ", term,
                " the product of the (X(i) - X(j)) leaves the single-precision range at data point ", factor,
                " (line ", count_text(data.line[exit.factor - 1]), "): ", kFewerOrRescaled);
            break;
        case What::denominator_zero:
            report.at_line(line, kind, "the result at ", at, which, "in term ", term,
                           " the product of the (X(i) - X(j)) falls below the single-precision range to 0 at "
                           "data point ",
                           factor, " (line ", count_text(data.line[exit.factor - 1]),
                           "): ", kFewerOrRescaled);
            break;
        case What::sum:
            report.at_line(line, kind, "the result at ", at, which,
                           "the sum of the terms leaves the "
                           "single-precision range at term ",
                           term, ": scale the ordinates down, or use fewer points");
            break;
        // The replay stayed finite throughout, so the message gives no cause.
        case What::none: report.at_line(line, kind, "the result at ", at, which, "a run writes it so"); break;
    }
}

// Needs weights that are defined, which the caller tests.
void judge_result(const StoredValues& data, const AccurateWeights& weights, float x, float result,
                  std::int64_t line, ResultsCheck& results, Report& report) {
    const AccurateValue accurate = accurate_value(data.first, data.second, weights, x);
    const int digits = result_digits(data.first, data.second, weights, accurate, x, result);
    // Counted before the early return, so by_digits covers all judged results and few_digits just
    // those below the limit. The digits index the array directly and must stay within its bounds.
    ++results.by_digits[digits];
    if (digits >= kDigitsWanted) return;
    ++results.few_digits;
    report.at_line(line, Kind::few_digits, "the result at ", value_text(x), ", ", value_text(result),
                   ", keeps ", count_text(digits), digits == 1 ? " correct digit" : " correct digits",
                   ": the polynomial's value is ",
                   value_text(polynomial_value(data.first, data.second, weights, accurate, x)),
                   "; use fewer points");
}

}  // namespace

ResultsCheck check_results(const StoredValues& data, const StoredValues& abscissae, Report& report) {
    ResultsCheck results;
    results.evaluated = true;
    results.count = abscissae.count;
    // Has room for kCapacity results, so abscissae.count must not exceed that.
    float YI[kCapacity];
    evaluate_all(data.first, data.second, data.count, abscissae.first, YI, abscissae.count);
    const EqualPair equal = first_equal_pair(data);
    const AccurateWeights weights = accurate_weights(data.first, data.count);
    // The first point replaces both zeros. Without the i == 0 test, abscissae 3 to 5 would leave
    // lowest at 0, and x = 1 would pass as inside.
    float lowest = 0.0f;
    float highest = 0.0f;
    for (std::int32_t i = 0; i < data.count; ++i) {
        if (i == 0 || data.first[i] < lowest) lowest = data.first[i];
        if (i == 0 || data.first[i] > highest) highest = data.first[i];
    }
    for (std::int32_t k = 0; k < abscissae.count; ++k) {
        const float x = abscissae.first[k];
        const std::int64_t line = abscissae.line[k];
        if (std::isnan(YI[k]) || std::isinf(YI[k])) {
            ++(std::isnan(YI[k]) ? results.nan : results.infinite);
            explain_non_finite(data, equal, x, YI[k], line, report);
        } else if (weights.defined) {
            // When the weights are not defined, a finite result goes unjudged and enters no digit
            // count.
            judge_result(data, weights, x, YI[k], line, results, report);
        }
        // Independent of the branches above, so a NaN result can draw this note too. A single
        // point gives a constant, for which no x is noted. The ends count as inside: with data
        // from 1 to 4, x = 4 draws nothing and 4.5 does.
        if (data.count > 1 && (x < lowest || x > highest)) {
            ++results.extrapolated;
            report.at_line(line, Kind::own_note, value_text(x), " lies outside the data's abscissae, ",
                           value_text(lowest), " to ", value_text(highest), ": the result is extrapolated");
        }
    }
    return results;
}

}  // namespace program::check
