// Generated input files, for the tests that compare what the program does
// with them against an expectation: files that use the whole free-format
// syntax (accepted, rejected and too long), and data sets of random values
// written as exact decimal texts.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "tests/support/oracle.h"

namespace generated {

const std::vector<std::string> kNumbers = {"0",   "1",     "-2.5",  "3.",  "+.5", "1e3",   "1.5D0",
                                           "2Q1", "1-5",   "1+2",   "1e",  "-0",  "1e-50", "3.4028235E38",
                                           "7",   "12.25", "-1E-3", "0.1", "100", "1d-2",  "0000.5"};
const std::vector<std::string> kOtherValues = {"T",     ".false.",   "Temperature", "f",     ".t",
                                               "2*3.5", "3*1",       "2*",          "0*4",   "-1*2",
                                               "1*",    "(1.5,2.5)", "(1,-2e3)",    "(0,1)", "/"};
const std::vector<std::string> kRejected = {"x",
                                            "abc",
                                            "1.5.2",
                                            "--1",
                                            "e5",
                                            "1e5.0",
                                            "1e39",
                                            "nan",
                                            "#",
                                            "0;1",
                                            "*5",
                                            "2*3*4",
                                            "1.5*2",
                                            ")",
                                            "'1.5'",
                                            "\"x\"",
                                            "(1.5, 2.5)",
                                            "(T,1)",
                                            "-inf",
                                            "1.5x",
                                            "'abc",
                                            "\xEF\xBB\xBF"
                                            "1",
                                            "1\xE9"};
const std::vector<std::string> kSeparators = {" ", " ", " ", "  ", "\t", ",", " , ", ",,", ", "};

class Generator {
public:
    explicit Generator(unsigned seed)
        : engine_(seed) {}

    // One input file: `per_line` values on most lines.
    std::string file(int per_line) {
        std::string text;
        if (chance(0.01)) text += "\xEF\xBB\xBF";
        // The line end is drawn before the line, here and below, so that the
        // files do not hang on the order a compiler evaluates operands in.
        if (chance(0.02)) {
            const std::string end = ending();
            text += pick({"x y", "time,value", "# data", "xi"}) + end;
        }
        // Long files are mostly one read a line, around the capacity of 100.
        const bool long_file = chance(0.12);
        const int lines = long_file ? 97 + below(8) : below(9);
        const double rejected = long_file ? 0.0005 : 0.02;
        for (int i = 0; i < lines; ++i) {
            const std::string end = ending();
            text += line(per_line, rejected, long_file && !chance(0.02)) + end;
        }
        if (chance(0.05)) text += line(per_line, rejected, false);  // a last line without terminator
        if (chance(0.05)) text += pick({"\n", "\r\n", "\n\n", "  \n"});
        if (chance(0.03)) text += pick({"   ", "\t"});
        if (chance(0.02)) text += "\x1A\r\n";
        if (chance(0.01)) text += "1\r2\r";  // carriage returns only
        return text;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_) < p; }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
    std::string pick(const std::vector<std::string>& from) {
        return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
    }

    std::string ending() {
        const int roll = below(100);
        if (roll < 62) return "\n";
        if (roll < 98) return "\r\n";
        return "\r\r\n";
    }

    std::string value(double rejected, bool one_read) {
        if (chance(rejected)) return pick(kRejected);
        // A value the read may not complete (a repeat, a slash) stays out of
        // lines that must be one read each.
        if (!one_read && chance(0.12)) return pick(kOtherValues);
        return pick(kNumbers);
    }

    std::string line(int per_line, double rejected, bool one_read) {
        const int roll = one_read ? 99 : below(100);
        int count = per_line;
        if (roll < 6)
            count = 0;
        else if (roll < 16)
            count = per_line == 2 ? 1 : 2;
        else if (roll < 24)
            count = 3;
        std::string text = chance(0.1) ? " " : "";
        for (int k = 0; k < count; ++k) {
            if (k > 0) text += pick(kSeparators);
            text += value(rejected, one_read);
        }
        if (!one_read && chance(0.04)) text += pick({",", " ,", " /", " 9", "\t"});
        return text;
    }

    std::mt19937 engine_;
};

// A data set of the end-to-end cases: `n` points with abscissae in [-3, 3)
// and ordinates in [-3000, 3000), then `abscissae` abscissae in [-3, 3).
struct DataSet {
    std::vector<float> x, y, xi;
};

inline DataSet random_data_set(std::mt19937& engine, std::size_t n, std::size_t abscissae) {
    std::uniform_real_distribution<float> spread(-3.0f, 3.0f);
    DataSet set;
    for (std::size_t k = 0; k < n; ++k) {
        set.x.push_back(spread(engine));
        set.y.push_back(spread(engine) * 1000.0f);
    }
    for (std::size_t k = 0; k < abscissae; ++k) set.xi.push_back(spread(engine));
    return set;
}

// DATA.DAT of the points, each value's exact text, CR LF line ends.
inline std::string data_file(const std::vector<float>& x, const std::vector<float>& y) {
    std::string text;
    for (std::size_t k = 0; k < x.size(); ++k) {
        text += oracle::exact_text(x[k]) + " " + oracle::exact_text(y[k]) + "\r\n";
    }
    return text;
}

// NODI.DAT of the abscissae, LF line ends.
inline std::string abscissa_file(const std::vector<float>& xi) {
    std::string text;
    for (float v : xi) text += oracle::exact_text(v) + "\n";
    return text;
}

}  // namespace generated
