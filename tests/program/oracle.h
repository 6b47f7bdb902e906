// Independent expectations for the program's outputs: a straightforward
// evaluation of the interpolating polynomial and the C library's exact
// decimal formatting, laid out as the results file and the run log are.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace oracle {

// The Lagrange form as written: for each i the product over j != i of
// (xx - x_j) / (x_i - x_j), numerator and denominator kept apart and each
// stored in single precision after every step, terms summed in order.
inline float interpolate(const std::vector<float>& x, const std::vector<float>& y, float xx) {
    float total = 0.0f;
    for (std::size_t i = 0; i < x.size(); ++i) {
        float top = 1.0f;
        float bottom = 1.0f;
        for (std::size_t j = 0; j < x.size(); ++j) {
            if (i == j) continue;
            const double difference = static_cast<double>(xx) - static_cast<double>(x[j]);
            top = static_cast<float>(difference * static_cast<double>(top));
            const double gap = static_cast<double>(x[i]) - static_cast<double>(x[j]);
            bottom = static_cast<float>(gap * static_cast<double>(bottom));
        }
        const double weighted = static_cast<double>(top) * static_cast<double>(y[i]);
        const double term = weighted / static_cast<double>(bottom);
        total = static_cast<float>(term + static_cast<double>(total));
    }
    return total;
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
