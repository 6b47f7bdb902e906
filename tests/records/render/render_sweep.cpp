// Checks render_general (w=15, d=7, e=2) and render_fraction_exponent (w=15,
// d=7) against fields built here from the C library's exactly rounded digits.
//
//   render_sweep                 strided sample plus every tie and carry case
//   render_sweep --all           all 2^32 bit patterns
//   render_sweep --stride N      every N-th pattern instead of the default
//   render_sweep --threads N     worker threads (default 4)
//   render_sweep --snprintf      digits from snprintf "%.*e" instead of std::to_chars
//   render_sweep --bench         time the renderers against the library calls
//
// Prints the number of mismatches (exit status 1 unless 0) and the run time.
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "records/render.h"

namespace {

constexpr int kWidth = 15;
bool use_snprintf = false;

// The oracle's digits of |value| to `significant` digits: the digit string
// without the point, and the exponent of the first digit (value ~ d.ddd * 10^X).
struct OracleDigits {
    char digits[16];
    int exponent;
};

OracleDigits oracle_digits(float magnitude, int significant) {
    char text[64];
    int length = 0;
    if (use_snprintf) {
        length = std::snprintf(text, sizeof text, "%.*e", significant - 1, static_cast<double>(magnitude));
    } else {
        const auto result = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                                          significant - 1);
        length = static_cast<int>(result.ptr - text);
    }
    text[length] = 0;
    OracleDigits out{};
    out.digits[0] = text[0];
    std::memcpy(out.digits + 1, text + 2, static_cast<std::size_t>(significant - 1));
    out.exponent = std::atoi(std::strchr(text, 'e') + 1);
    return out;
}

std::string special_text(float value) {
    std::string text = std::isnan(value) ? " NaN" : std::signbit(value) ? " -Infinity" : " Infinity";
    text.resize(kWidth, ' ');
    return text;
}

std::string right_aligned(const std::string& body, int width) {
    return std::string(static_cast<std::size_t>(width) - body.size(), ' ') + body;
}

std::string exponent_suffix(int exponent) {
    char text[16];
    std::snprintf(text, sizeof text, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return text;
}

std::string expected_general(float value) {
    if (!std::isfinite(value)) return special_text(value);
    if (value == 0) return "  0.0000000E+00";
    const std::string sign = std::signbit(value) ? "-" : "";
    const float magnitude = std::fabs(value);
    const OracleDigits seven = oracle_digits(magnitude, 7);
    const int x = seven.exponent + 1;
    if (x >= 0 && x <= 7) {
        const std::string digits(seven.digits, 7);
        const std::string whole = x == 0 ? "0" : digits.substr(0, static_cast<std::size_t>(x));
        return right_aligned(sign + whole + "." + digits.substr(static_cast<std::size_t>(x)), 11) + "    ";
    }
    const OracleDigits eight = oracle_digits(magnitude, 8);
    std::string body = sign + eight.digits[0] + "." + std::string(eight.digits + 1, 7);
    return right_aligned(body + exponent_suffix(eight.exponent), kWidth);
}

std::string expected_fraction_exponent(float value) {
    if (!std::isfinite(value)) return special_text(value);
    if (value == 0) return "  0.0000000E+00";
    const std::string sign = std::signbit(value) ? "-" : "";
    const OracleDigits seven = oracle_digits(std::fabs(value), 7);
    const std::string body = sign + "0." + std::string(seven.digits, 7) + exponent_suffix(seven.exponent + 1);
    return right_aligned(body, kWidth);
}

struct Totals {
    std::atomic<std::uint64_t> checked{0};
    std::atomic<std::uint64_t> mismatches{0};
    std::mutex report;
};

void check_pattern(std::uint32_t bits, Totals& totals, std::uint64_t& local_mismatches) {
    const float value = std::bit_cast<float>(bits);
    char field[kWidth];
    const std::string want_general = expected_general(value);
    const bool general_overflow = records::render_general(value, kWidth, 7, 2, field);
    bool bad = general_overflow || std::memcmp(field, want_general.data(), kWidth) != 0;
    std::string got_general(field, kWidth);
    const std::string want_fraction = expected_fraction_exponent(value);
    const bool fraction_overflow = records::render_fraction_exponent(value, kWidth, 7, field);
    const bool bad_fraction = fraction_overflow || std::memcmp(field, want_fraction.data(), kWidth) != 0;
    if (!bad && !bad_fraction) return;
    ++local_mismatches;
    if (totals.mismatches.fetch_add(1) < 20) {
        std::lock_guard<std::mutex> lock(totals.report);
        if (bad)
            std::printf("mismatch %08X general: got \"%s\" want \"%s\"\n", bits, got_general.c_str(),
                        want_general.c_str());
        if (bad_fraction)
            std::printf("mismatch %08X fraction: got \"%.*s\" want \"%s\"\n", bits, kWidth, field,
                        want_fraction.c_str());
    }
}

// ---- The patterns to check ----------------------------------------------

// Adds the pattern of exact_value when it is a positive finite single. The
// sign plays no part in the digits, so ties are checked positive only.
void add_float(std::vector<std::uint32_t>& patterns, double exact_value) {
    const float value = static_cast<float>(exact_value);
    if (static_cast<double>(value) != exact_value || value == 0 || !std::isfinite(value)) return;
    patterns.push_back(std::bit_cast<std::uint32_t>(value));
}

// Every exact tie at the cut for n significant digits: v = (2D + 1) / 2 * 10^c
// with 10^(n-1) <= D < 10^n, that is (2D + 1) * 5^c * 2^(c-1). A single has
// an odd part below 2^24, so for c >= 0 the odd part (2D + 1) * 5^c must stay
// below 2^24; for c = -j < 0, 5^j must divide 2D + 1 = m * 5^j and the tie is
// m * 2^(-j-1) with m odd and below 2^24 (5^13 already exceeds 2 * 10^8).
void add_ties(std::vector<std::uint32_t>& patterns, int n) {
    const double low = 2 * std::pow(10.0, n - 1);  // 2D + 1 lies in (low, high)
    const double high = 2 * std::pow(10.0, n);
    constexpr double kMantissaLimit = 16777216.0;  // 2^24
    for (int c = 0; c <= 2; ++c) {
        const double scale = std::pow(5.0, c);
        for (double t = low + 1; t < high && t * scale < kMantissaLimit; t += 2)
            add_float(patterns, t * scale * std::ldexp(1.0, c - 1));
    }
    for (int j = 1; j <= 12; ++j) {
        const double divisor = std::pow(5.0, j);
        double m = std::ceil((low + 1) / divisor);
        if (std::fmod(m, 2.0) == 0) m += 1;
        for (; m * divisor < high && m < kMantissaLimit; m += 2) add_float(patterns, std::ldexp(m, -j - 1));
    }
}

// The neighbourhood of every power of ten: carries out of the top digit and
// the edges of the fixed branch.
void add_powers_of_ten(std::vector<std::uint32_t>& patterns) {
    for (int p = -46; p <= 39; ++p) {
        char text[16];
        std::snprintf(text, sizeof text, "1e%d", p);
        const float nearest = std::strtof(text, nullptr);
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(nearest);
        for (std::uint32_t delta = 0; delta < 2000; ++delta) {
            for (const std::uint32_t b : {bits - delta, bits + delta}) {
                if ((b & 0x7FFFFFFFu) < 0x7F800000u) {
                    patterns.push_back(b);
                    patterns.push_back(b | 0x80000000u);
                }
            }
        }
    }
}

void run_list(const std::vector<std::uint32_t>& patterns, int threads, Totals& totals) {
    std::atomic<std::size_t> next{0};
    constexpr std::size_t kChunk = 1 << 16;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            std::uint64_t local = 0, done = 0;
            for (;;) {
                const std::size_t begin = next.fetch_add(kChunk);
                if (begin >= patterns.size()) break;
                const std::size_t end = std::min(patterns.size(), begin + kChunk);
                for (std::size_t i = begin; i < end; ++i) check_pattern(patterns[i], totals, local);
                done += end - begin;
            }
            totals.checked += done;
        });
    }
    for (std::thread& worker : workers) worker.join();
}

void run_all(int threads, Totals& totals) {
    std::atomic<std::uint64_t> next{0};
    constexpr std::uint64_t kChunk = 1 << 20;
    constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            std::uint64_t local = 0, done = 0;
            for (;;) {
                const std::uint64_t begin = next.fetch_add(kChunk);
                if (begin >= kPatterns) break;
                for (std::uint64_t b = begin; b < begin + kChunk; ++b)
                    check_pattern(static_cast<std::uint32_t>(b), totals, local);
                done += kChunk;
            }
            totals.checked += done;
        });
    }
    for (std::thread& worker : workers) worker.join();
}

// ---- Timing -------------------------------------------------------------

template <typename Render>
double nanoseconds_per_call(const std::vector<float>& values, Render render) {
    char field[64];
    unsigned sink = 0;
    double best = 1e30;
    // Best of several passes: the machine is shared, and the first pass pays
    // for cold caches.
    for (int pass = 0; pass < 5; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (const float v : values) {
            render(v, field);
            sink += static_cast<unsigned char>(field[3]);
        }
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(stop - start).count() /
                                  static_cast<double>(values.size()));
    }
    if (sink == 1) std::printf(" ");
    return best;
}

void bench_set(const char* title, const std::vector<float>& values) {
    std::printf("%s (%zu values), best ns per call:\n", title, values.size());
    std::printf(
        "  render_general(15,7,2)         %6.1f\n",
        nanoseconds_per_call(values, [](float v, char* f) { records::render_general(v, 15, 7, 2, f); }));
    std::printf("  render_fraction_exponent(15,7) %6.1f\n",
                nanoseconds_per_call(
                    values, [](float v, char* f) { records::render_fraction_exponent(v, 15, 7, f); }));
    std::printf("  std::to_chars(scientific, 7)   %6.1f\n",
                nanoseconds_per_call(values, [](float v, char* f) {
                    std::to_chars(f, f + 64, v, std::chars_format::scientific, 7);
                }));
    std::printf("  snprintf(\"%%.7e\")               %6.1f\n",
                nanoseconds_per_call(
                    values, [](float v, char* f) { std::snprintf(f, 64, "%.7e", static_cast<double>(v)); }));
}

void bench() {
    std::vector<float> random_bits, moderate;
    std::uint32_t state = 2463534242u;
    while (random_bits.size() < 1000000 || moderate.size() < 1000000) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const float v = std::bit_cast<float>(state);
        if (!std::isfinite(v)) continue;
        if (random_bits.size() < 1000000) random_bits.push_back(v);
        // Magnitudes the program's data usually have, mostly the fixed branch.
        const float magnitude = std::fabs(v);
        if (moderate.size() < 1000000 && magnitude >= 1e-3f && magnitude < 1e8f) moderate.push_back(v);
    }
    bench_set("random finite bit patterns", random_bits);
    bench_set("magnitudes 1e-3 to 1e8", moderate);
}

}  // namespace

int main(int argc, char** argv) {
    bool all = false;
    int threads = 4;
    std::uint32_t stride = 4093;  // prime, so every mantissa position gets visited
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--all")
            all = true;
        else if (arg == "--snprintf")
            use_snprintf = true;
        else if (arg == "--bench") {
            bench();
            return 0;
        } else if (arg == "--threads" && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--stride" && i + 1 < argc)
            stride = static_cast<std::uint32_t>(std::max(1, std::atoi(argv[++i])));
        else {
            std::fprintf(stderr, "usage: %s [--all] [--stride N] [--threads N] [--snprintf] [--bench]\n",
                         argv[0]);
            return 2;
        }
    }
    Totals totals;
    const auto start = std::chrono::steady_clock::now();
    if (all) {
        run_all(threads, totals);
    } else {
        std::vector<std::uint32_t> patterns;
        for (std::uint64_t b = 0; b < (std::uint64_t{1} << 32); b += stride)
            patterns.push_back(static_cast<std::uint32_t>(b));
        for (const std::uint32_t special : {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u,
                                            0xFFC00000u, 0x7F800001u, 0xFFFFFFFFu, 0x00000001u, 0x7F7FFFFFu})
            patterns.push_back(special);
        add_ties(patterns, 7);
        add_ties(patterns, 8);
        add_powers_of_ten(patterns);
        run_list(patterns, threads, totals);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("checked %llu patterns (%s digits), %llu mismatches, %.1f s with %d threads\n",
                static_cast<unsigned long long>(totals.checked.load()),
                use_snprintf ? "snprintf" : "to_chars",
                static_cast<unsigned long long>(totals.mismatches.load()), seconds, threads);
    return totals.mismatches.load() == 0 ? 0 : 1;
}
