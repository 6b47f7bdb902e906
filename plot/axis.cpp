/*
 * Turns a span of values into an axis: a range of positive width, ticks at round steps and a short
 * label for each tick. Ranges have to be widened before choose_ticks sees them, since it takes the
 * logarithm of their width. Ticks keeps integers instead of positions, and both tick_value and
 * tick_label work from them, so a label and its tick agree.
 */
#include "plot/axis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "records/render.h"

namespace plot {

namespace {

double power_of_ten(int exponent) {
    // Dividing by an exact power keeps 10^-k as close as one rounding allows.
    return exponent >= 0 ? std::pow(10.0, exponent) : 1.0 / std::pow(10.0, -exponent);
}

// Copies the rendered field without its leading blanks.
std::size_t copy_trimmed(const char* field, int width, char* out, std::size_t capacity) {
    // Needs a capacity of at least 1, for the NUL; a text that is too long loses its tail.
    int start = 0;
    while (start < width && field[start] == ' ') ++start;
    std::size_t length = static_cast<std::size_t>(width - start);
    if (length >= capacity) length = capacity - 1;
    std::memcpy(out, field + start, length);
    out[length] = '\0';
    return length;
}

constexpr int kLabelWidth = 24;
constexpr int kFixedExponentLimit = 5;

}  // namespace

Range widen_degenerate(Range range) {
    if (range.high > range.low) return range;
    const double centre = range.low;
    // A single value of 200 gives 180 to 220; the floor of 1 keeps the width positive near zero,
    // so 0 gives -1 to 1.
    const double half = std::max(std::fabs(centre) * 0.1, 1.0);
    return Range{centre - half, centre + half};
}

Range pad(Range range, double fraction) {
    const double margin = (range.high - range.low) * fraction;
    return Range{range.low - margin, range.high + margin};
}

namespace {

long first_index_of(Range range, double step) {
    return static_cast<long>(std::ceil(range.low / step - 1e-9));
}
// The slack keeps a tick that lies on the range's end: 0.3 / 0.1 comes out just under 3 in double,
// and floor alone would give 2.
long last_index_of(Range range, double step) {
    return static_cast<long>(std::floor(range.high / step + 1e-9));
}

}  // namespace

Ticks choose_ticks(Range range, int wanted) {
    // Of the round steps near width / wanted, the one whose tick count comes
    // closest to `wanted`; on a tie the wider step, for shorter labels.
    wanted = std::max(wanted, 2);
    // For 0 to 10 with 8 wanted, raw is 1.25 and the steps tried run from 0.1 to 50; step 1 gives
    // 11 ticks and step 2 gives 6, so 2 wins.
    const double raw = (range.high - range.low) / wanted;
    const int around = static_cast<int>(std::floor(std::log10(raw)));
    Ticks best;
    int best_distance = -1;
    for (int exponent = around - 1; exponent <= around + 1; ++exponent) {
        for (int mantissa : {1, 2, 5}) {
            const double step = mantissa * power_of_ten(exponent);
            const long first = first_index_of(range, step);
            const int count = static_cast<int>(std::max(0L, last_index_of(range, step) - first + 1));
            const int distance = std::abs(count - wanted);
            // Steps come in rising order, so <= lets the wider one win a tie.
            if (best_distance < 0 || distance <= best_distance) {
                best = Ticks{first, count, mantissa, exponent};
                best_distance = distance;
            }
        }
    }
    return best;
}

double tick_value(const Ticks& ticks, int i) {
    // Dividing for a negative exponent rounds once: 3 / 10 gives 0.3, while 3 * 0.1 gives
    // 0.30000000000000004.
    const double units = static_cast<double>(ticks.first_index + i) * ticks.mantissa;
    return ticks.exponent >= 0 ? units * power_of_ten(ticks.exponent) : units / power_of_ten(-ticks.exponent);
}

std::size_t tick_label(const Ticks& ticks, int i, char* out, std::size_t capacity) {
    const float value = static_cast<float>(tick_value(ticks, i));
    char field[kLabelWidth];
    if (ticks.exponent >= -kFixedExponentLimit && ticks.exponent <= kFixedExponentLimit) {
        const int places = std::max(0, -ticks.exponent);
        records::render_fixed(value, kLabelWidth, places, field);
        std::size_t length = copy_trimmed(field, kLabelWidth, out, capacity);
        if (places == 0 && length > 0 && out[length - 1] == '.') out[--length] = '\0';
        return length;
    }
    // Exponent form: as many digits after the point as tell the ticks apart.
    if (value == 0.0f) return copy_trimmed("0", 1, out, capacity);
    // With exponent 6, the value 12000000 has magnitude 7 and gets one digit after the point. Zero
    // has returned already, as it has no logarithm.
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    const int digits = std::clamp(magnitude - ticks.exponent, 0, 6);
    records::render_exponent(value, kLabelWidth, digits, 2, field);
    std::size_t length = copy_trimmed(field, kLabelWidth, out, capacity);
    // "2.E+07" reads better as "2E+07".
    char* point = static_cast<char*>(std::memchr(out, '.', length));
    if (point != nullptr && point[1] == 'E') {
        // The bytes moved include the closing NUL.
        std::memmove(point, point + 1, length - static_cast<std::size_t>(point - out));
        --length;
    }
    return length;
}

}  // namespace plot
