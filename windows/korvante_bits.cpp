// KORVANTE and evaluate_all over a fixed corpus of inputs, every value as its
// bit pattern, one case a line. Built once for Linux and once for Windows from
// the same libraries the programs link. Without arguments it prints the
// listing; given the other build's listing it compares: the inputs must match
// and every result must have the same bits, except that where two NaN
// operands meet, which one's sign survives is the compiler's choice of
// operand order (IEEE 754 leaves it open, and the renderers print every NaN
// alike), so two NaN results count as equal and are counted apart.
// The corpus comes from integer arithmetic only, so both builds see the same
// inputs whatever their floating-point unit does.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "program/korvante.h"
#include "program/korvante_fast.h"

namespace {

std::uint32_t next_random(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Bit patterns go into the arrays by copying: on i686 a float passed back
// through the x87 stack would have its signalling NaNs quietened.
void store_bits(float& into, std::uint32_t bits) { std::memcpy(&into, &bits, sizeof into); }

std::uint32_t to_bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Special values that must flow through unchanged in kind: infinities, the
// default NaN and a positive quiet NaN, signed zeros, the smallest and largest
// magnitudes, subnormals.
constexpr std::uint32_t kSpecials[] = {
    0x7F800000u, 0xFF800000u, 0xFFC00000u, 0x7FC00000u, 0x00000000u, 0x80000000u,
    0x7F7FFFFFu, 0xFF7FFFFFu, 0x00800000u, 0x00000001u, 0x807FFFFFu, 0x3F800000u,
};

// One value of the corpus: mostly ordinary numbers of modest size, some of
// any magnitude, some small integers (exact, so equal abscissae occur), a few
// specials. Returned as a bit pattern.
std::uint32_t corpus_value(std::uint32_t& state) {
    const std::uint32_t r = next_random(state);
    switch (r % 16) {
        case 0: return kSpecials[(r >> 4) % (sizeof kSpecials / sizeof kSpecials[0])];
        case 1:
        case 2: return next_random(state);  // any bit pattern, NaNs included
        case 3:
        case 4:
        case 5:
            // A small integer, exact in single precision.
            return to_bits(static_cast<float>(static_cast<std::int32_t>((r >> 8) % 21) - 10));
        default: {
            // Sign, exponent within 2^-20 .. 2^20, random significand.
            const std::uint32_t sign = (r >> 31) << 31;
            const std::uint32_t exponent = 127 - 20 + (r >> 4) % 41;
            return sign | (exponent << 23) | (next_random(state) & 0x7FFFFFu);
        }
    }
}

constexpr int kCases = 20000;
constexpr int kMaxPoints = 12;
constexpr int kAbscissae = 4;

// One case as the listing shows it: N, the N points, then per abscissa the
// abscissa, KORVANTE's value and evaluate_all's value.
std::vector<std::uint32_t> case_fields(std::uint32_t& state) {
    float X[kMaxPoints], Y[kMaxPoints], XI[kAbscissae], YI[kAbscissae];
    const std::int32_t N = 1 + static_cast<std::int32_t>(next_random(state) % kMaxPoints);
    for (std::int32_t i = 0; i < N; ++i) {
        store_bits(X[i], corpus_value(state));
        store_bits(Y[i], corpus_value(state));
    }
    for (float& xi : XI) store_bits(xi, corpus_value(state));
    evaluate_all(X, Y, N, XI, YI, kAbscissae);
    std::vector<std::uint32_t> fields{static_cast<std::uint32_t>(N)};
    for (std::int32_t i = 0; i < N; ++i) {
        fields.push_back(to_bits(X[i]));
        fields.push_back(to_bits(Y[i]));
    }
    for (int k = 0; k < kAbscissae; ++k) {
        fields.push_back(to_bits(XI[k]));
        fields.push_back(to_bits(KORVANTE(X, Y, N, XI[k])));
        fields.push_back(to_bits(YI[k]));
    }
    return fields;
}

std::string listing_line(const std::vector<std::uint32_t>& fields) {
    std::string line = std::to_string(fields[0]);
    char hex[16];
    for (std::size_t f = 1; f < fields.size(); ++f) {
        std::snprintf(hex, sizeof hex, " %08X", static_cast<unsigned>(fields[f]));
        line += hex;
    }
    return line;
}

bool is_nan(std::uint32_t bits) { return (bits & 0x7FFFFFFFu) > 0x7F800000u; }

bool is_result_field(std::size_t f, std::uint32_t N) { return f > 2 * N && (f - 2 * N - 1) % 3 != 0; }

int compare_with(const char* path) {
    std::FILE* other = std::fopen(path, "rb");
    if (!other) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 2;
    }
    std::uint32_t state = 0x2545F491u;
    long values = 0, identical = 0, nan_sign = 0, different = 0;
    char buffer[1024];
    for (int c = 0; c < kCases; ++c) {
        const std::vector<std::uint32_t> mine = case_fields(state);
        if (!std::fgets(buffer, sizeof buffer, other)) {
            std::fprintf(stderr, "listing ends before case %d\n", c + 1);
            return 1;
        }
        std::vector<std::uint32_t> theirs;
        char* cursor = buffer;
        theirs.push_back(static_cast<std::uint32_t>(std::strtoul(cursor, &cursor, 10)));
        while (*cursor == ' ')
            theirs.push_back(static_cast<std::uint32_t>(std::strtoul(cursor, &cursor, 16)));
        if (theirs.size() != mine.size()) {
            std::fprintf(stderr, "case %d: %zu fields, expected %zu\n", c + 1, theirs.size(), mine.size());
            return 1;
        }
        for (std::size_t f = 0; f < mine.size(); ++f) {
            if (!is_result_field(f, mine[0])) {
                if (theirs[f] != mine[f]) {
                    std::fprintf(stderr, "case %d: inputs differ\n", c + 1);
                    return 1;
                }
                continue;
            }
            ++values;
            if (theirs[f] == mine[f]) {
                ++identical;
            } else if (is_nan(theirs[f]) && is_nan(mine[f])) {
                ++nan_sign;
            } else {
                ++different;
                std::fprintf(stderr, "case %d: %08X here, %08X there\n  %s\n", c + 1,
                             static_cast<unsigned>(mine[f]), static_cast<unsigned>(theirs[f]),
                             listing_line(mine).c_str());
            }
        }
    }
    std::fclose(other);
    std::printf(
        "%d cases, %ld values: %ld identical bits, %ld NaN for NaN of the other sign, %ld different\n",
        kCases, values, identical, nan_sign, different);
    return different == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return compare_with(argv[1]);
    std::uint32_t state = 0x2545F491u;
    for (int c = 0; c < kCases; ++c) std::printf("%s\n", listing_line(case_fields(state)).c_str());
    return 0;
}
