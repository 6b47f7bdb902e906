// Independent expectations for the program's outputs: the interpolating
// polynomial evaluated in exact arithmetic, and the C library's exact decimal
// formatting, laid out as the results file and the run log are.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/exact_arithmetic.h"

namespace oracle {

// The processor's NaN for an invalid operation (its sign and payload differ
// between processors); the only NaN the evaluation can meet.
inline std::uint32_t default_nan_bits() {
    volatile double infinity = HUGE_VAL;
    return std::bit_cast<std::uint32_t>(static_cast<float>(infinity - infinity));
}

// Rounded to double, then stored in single: what every step below keeps.
inline exact::Value stored(const exact::Value& v) {
    return exact::round(exact::round(v, exact::kDouble), exact::kSingle);
}

// The Lagrange form as written: for each i the product over j != i of
// (xx - x_j) / (x_i - x_j), numerator and denominator kept apart, terms
// summed in order. Each operation is exact and then rounded to double (the
// operands are single values widened), and each of the three stores rounds
// that to single: the operation sequence is the program's, the arithmetic is
// not the processor's.
inline float interpolate(const std::vector<float>& x, const std::vector<float>& y, float xx) {
    using namespace exact;
    const Value at = of(xx);
    Value total = Value::zero(false);
    for (std::size_t i = 0; i < x.size(); ++i) {
        Value top = of(1.0f);
        Value bottom = of(1.0f);
        for (std::size_t j = 0; j < x.size(); ++j) {
            if (i == j) continue;
            top = stored(multiply(round(subtract(at, of(x[j])), kDouble), top));
            bottom = stored(multiply(round(subtract(of(x[i]), of(x[j])), kDouble), bottom));
        }
        const Value weighted = round(multiply(top, of(y[i])), kDouble);
        const Value term = divide(weighted, bottom, kDouble);
        total = stored(add(term, total));
    }
    return std::bit_cast<float>(static_cast<std::uint32_t>(encode(total, kSingle, default_nan_bits())));
}

inline std::string right_aligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

inline std::string left_aligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// " NaN", " Infinity", " -Infinity", blank-filled to the width; empty when finite.
inline std::string special_text(float value, std::size_t width) {
    if (std::isnan(value)) return left_aligned(" NaN", width);
    if (std::isinf(value)) return left_aligned(value < 0 ? " -Infinity" : " Infinity", width);
    return {};
}

// Seven correctly rounded significant digits of |value| and the exponent x
// with |value| ~ 0.D x 10^x.
inline void seven_digits(float value, std::string& digits, int& x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6e", std::fabs(static_cast<double>(value)));
    digits = std::string(1, text[0]) + std::string(text + 2, 6);
    x = std::atoi(text + 9) + 1;
}

// The free-format real, 15 columns.
inline std::string general(float value) {
    if (std::string special = special_text(value, 15); !special.empty()) return special;
    if (value == 0.0f) return "  0.0000000E+00";
    std::string digits;
    int x = 0;
    seven_digits(value, digits, x);
    char text[48];
    if (0 <= x && x <= 7) {
        std::snprintf(text, sizeof text, "%#.*f", 7 - x, static_cast<double>(value));
        return right_aligned(text, 11) + "    ";
    }
    std::snprintf(text, sizeof text, "%.7E", static_cast<double>(value));
    return right_aligned(text, 15);
}

// The run log's exponent field, 15 columns: 0.DDDDDDDE+xx.
inline std::string fraction_exponent(float value) {
    if (std::string special = special_text(value, 15); !special.empty()) return special;
    if (value == 0.0f) return "  0.0000000E+00";
    std::string digits;
    int x = 0;
    seven_digits(value, digits, x);
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", x < 0 ? '-' : '+', std::abs(x));
    return right_aligned(std::string(value < 0 ? "-" : "") + "0." + digits + exponent, 15);
}

inline std::string results_file(const std::vector<float>& xi, const std::vector<float>& yi) {
    std::string file;
    for (std::size_t k = 0; k < xi.size(); ++k) file += general(xi[k]) + general(yi[k]) + "\r\n";
    return file;
}

inline std::string count_record(const char* label, std::size_t count) {
    char text[16];
    std::snprintf(text, sizeof text, "%12d", static_cast<int>(count));
    return std::string(" ") + label + text + "\r\n";
}

inline std::string point_records(const std::vector<float>& a, const std::vector<float>& b) {
    std::string records;
    for (std::size_t k = 0; k < a.size(); ++k) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", static_cast<int>(k));
        records += std::string(" ") + number + fraction_exponent(a[k]) + fraction_exponent(b[k]) + "\r\n";
    }
    return records;
}

// One run record as the run log receives it, for the data file DATA.DAT.
inline std::string run_record(const std::vector<float>& x, const std::vector<float>& y,
                              const std::vector<float>& xi, const std::vector<float>& yi) {
    return " DATA SET:" + left_aligned("DATA.DAT", 256) + "\r\n" + count_record("NUMBER OF DATA=", x.size()) +
           point_records(x, y) + count_record("NUMBER OF INTERPOLATED DATA=", xi.size()) +
           point_records(xi, yi) + " \r\n";
}

// Text that reads back as exactly `value`: nine significant digits lie far
// closer to it than to any midpoint between single-precision neighbours.
inline std::string exact_text(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

}  // namespace oracle
