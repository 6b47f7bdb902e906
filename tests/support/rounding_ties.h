// Data sets whose one nonzero term, numerator * Y / denominator, is exactly
// halfway between two single-precision values. Random data never sits on
// such a tie, so only these tell the stored order of the term's two
// operations from the other orders: dividing first rounds in double before
// the multiplication and lands beside the tie, then the rounding to single
// goes the other way.
//
// The denominator is 100663296 = 3 * 2^25 and 1803 * 55831 = 3 * (2^25 - 1),
// so the term is 1 - 2^-25, halfway between 1 - 2^-24 and 1, and rounds to
// even: 1. 1803 / (3 * 2^25) = 601 * 2^-25 is exact in double while
// 55831 / (3 * 2^25) is not, so each set misses the tie for one other order.
#pragma once

enum class TermOrder { divide_y_first, divide_numerator_first };

struct RoundingTie {
    float x[2];
    float y[2];
    float xi;
    float value;  // the stored order's result
    TermOrder missed_by;
    float missed;  // what that order gives instead
};

inline constexpr RoundingTie kRoundingTies[] = {
    {{100663296.0f, 0.0f}, {55831.0f, 0.0f}, 1803.0f, 1.0f, TermOrder::divide_y_first, 0.99999994f},
    {{100663296.0f, 0.0f}, {1803.0f, 0.0f}, 55831.0f, 1.0f, TermOrder::divide_numerator_first, 0.99999994f},
};

inline const char* order_name(TermOrder order) {
    return order == TermOrder::divide_y_first ? "numerator * (Y / denominator)"
                                              : "numerator / denominator * Y";
}
