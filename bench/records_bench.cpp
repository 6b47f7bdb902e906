// The number renderers and the text conversion, per value, next to the
// library routines that do the same job. Every benchmark first checks its
// own results against an independent oracle and refuses to time wrong code.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "records/render.h"
#include "records/text_to_single.h"

namespace {

constexpr std::size_t kValues = 1024;  // a power of two: the index wraps by masking
constexpr int kWidth = 15;
constexpr int kDigits = 7;

// The values a results file or run log holds: a wide spread of magnitudes
// around 1, both signs, and the odd zero.
const std::vector<float>& sample_values() {
    static const std::vector<float> values = [] {
        std::vector<float> made;
        std::mt19937 engine(3);
        std::uniform_real_distribution<double> exponent(-12.0, 12.0);
        std::uniform_int_distribution<int> coin(0, 1);
        for (std::size_t k = 0; k < kValues; ++k) {
            const double magnitude = std::pow(10.0, exponent(engine));
            made.push_back(float(coin(engine) ? magnitude : -magnitude));
        }
        made[7] = 0.0f;
        made[100] = 1.5f;
        made[200] = 5.5f;
        return made;
    }();
    return values;
}

// The general free-format field, built from the C library's exact roundings.
std::string general_oracle(float value) {
    char text[64];
    if (value == 0.0f) return "  0.0000000E+00";
    std::snprintf(text, sizeof text, "%.6e", double(value));
    const int x = std::atoi(std::strchr(text, 'e') + 1) + 1;
    std::string field;
    if (x >= 0 && x <= kDigits) {
        std::snprintf(text, sizeof text, "%#.*f", kDigits - x, double(value));
        // An 11-column fixed field, then 4 blanks; a leading "0." always fits.
        const std::string body = text;
        field = std::string(std::size_t(11) - body.size(), ' ') + body + "    ";
    } else {
        std::snprintf(text, sizeof text, "%.7E", double(value));
        field = std::string(kWidth - std::strlen(text), ' ') + text;
    }
    return field;
}

// The exponent field 0.D1...D7E±xx, from the C library's exact rounding.
std::string fraction_exponent_oracle(float value) {
    if (value == 0.0f) return "  0.0000000E+00";
    char text[64];
    std::snprintf(text, sizeof text, "%.6e", double(std::fabs(value)));
    const int x = std::atoi(std::strchr(text, 'e') + 1) + 1;
    std::string digits = std::string(1, text[0]) + std::string(text + 2, 6);
    char body[32];
    std::snprintf(body, sizeof body, "%s0.%sE%c%02d", value < 0 ? "-" : "", digits.c_str(),
                  x >= 0 ? '+' : '-', std::abs(x));
    return std::string(kWidth - std::strlen(body), ' ') + body;
}

template <typename Render, typename Oracle>
bool renderer_checks(Render render, Oracle oracle, benchmark::State& state) {
    for (float value : sample_values()) {
        char field[kWidth];
        render(value, field);
        if (std::string(field, kWidth) != oracle(value)) {
            state.SkipWithError(("wrong text for " + oracle(value)).c_str());
            return false;
        }
    }
    return true;
}

void BM_RenderGeneral(benchmark::State& state) {
    auto render = [](float v, char* out) { records::render_general(v, kWidth, kDigits, 2, out); };
    if (!renderer_checks(render, general_oracle, state)) return;
    const auto& values = sample_values();
    char field[kWidth];
    std::size_t k = 0;
    for (auto _ : state) {
        render(values[k++ & (kValues - 1)], field);
        benchmark::DoNotOptimize(field);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderGeneral);

void BM_RenderFractionExponent(benchmark::State& state) {
    auto render = [](float v, char* out) { records::render_fraction_exponent(v, kWidth, kDigits, out); };
    if (!renderer_checks(render, fraction_exponent_oracle, state)) return;
    const auto& values = sample_values();
    char field[kWidth];
    std::size_t k = 0;
    for (auto _ : state) {
        render(values[k++ & (kValues - 1)], field);
        benchmark::DoNotOptimize(field);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderFractionExponent);

void BM_ToCharsScientific7(benchmark::State& state) {
    const auto& values = sample_values();
    char text[32];
    {
        const auto r = std::to_chars(text, text + sizeof text, 1.5f, std::chars_format::scientific, 7);
        if (std::string(text, r.ptr) != "1.5000000e+00") {
            state.SkipWithError("to_chars gave an unexpected text");
            return;
        }
    }
    std::size_t k = 0;
    for (auto _ : state) {
        auto r = std::to_chars(text, text + sizeof text, values[k++ & (kValues - 1)],
                               std::chars_format::scientific, 7);
        benchmark::DoNotOptimize(r.ptr);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToCharsScientific7);

void BM_Snprintf7e(benchmark::State& state) {
    const auto& values = sample_values();
    char text[32];
    std::size_t k = 0;
    for (auto _ : state) {
        int n = std::snprintf(text, sizeof text, "%.7e", double(values[k++ & (kValues - 1)]));
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Snprintf7e);

// Tokens as the program's input files hold them: the program's own outputs
// (7 significant digits, fixed or exponent form) and short hand-typed numbers.
// Only tokens on which the three converters agree are timed: the conversion
// rounds twice on purpose and may differ from a correctly rounded one.
struct Tokens {
    std::vector<std::string> text;
    std::size_t dropped = 0;
};

const Tokens& sample_tokens() {
    static const Tokens tokens = [] {
        Tokens made;
        std::mt19937 engine(5);
        std::uniform_real_distribution<double> exponent(-8.0, 8.0);
        std::uniform_int_distribution<int> form(0, 3);
        while (made.text.size() < kValues) {
            const double value = std::pow(10.0, exponent(engine)) * (form(engine) < 2 ? 1 : -1);
            char text[64];
            switch (form(engine)) {
                case 0: std::snprintf(text, sizeof text, "%.6e", value); break;
                case 1: std::snprintf(text, sizeof text, "%.7E", value); break;
                case 2: std::snprintf(text, sizeof text, "%.3f", value); break;
                default: std::snprintf(text, sizeof text, "%.7g", value); break;
            }
            const std::size_t length = std::strlen(text);
            const auto ours = records::text_to_single(text, length);
            float library = 0.0f;
            std::from_chars(text, text + length, library);
            if (ours.status != records::ReadStatus::ok || ours.value != library ||
                std::strtof(text, nullptr) != library) {
                ++made.dropped;
                continue;
            }
            made.text.emplace_back(text);
        }
        return made;
    }();
    return tokens;
}

void BM_TextToSingle(benchmark::State& state) {
    const auto& tokens = sample_tokens().text;
    // (A user counter would break the CSV report, which wants the same
    // columns in every row.)
    state.SetLabel("dropped " + std::to_string(sample_tokens().dropped));
    std::size_t k = 0;
    for (auto _ : state) {
        const std::string& t = tokens[k++ & (kValues - 1)];
        auto r = records::text_to_single(t.data(), t.size());
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextToSingle);

void BM_FromCharsFloat(benchmark::State& state) {
    const auto& tokens = sample_tokens().text;
    std::size_t k = 0;
    for (auto _ : state) {
        const std::string& t = tokens[k++ & (kValues - 1)];
        float value;
        auto r = std::from_chars(t.data(), t.data() + t.size(), value);
        benchmark::DoNotOptimize(r.ptr);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FromCharsFloat);

void BM_Strtof(benchmark::State& state) {
    const auto& tokens = sample_tokens().text;
    std::size_t k = 0;
    for (auto _ : state) {
        const std::string& t = tokens[k++ & (kValues - 1)];
        float value = std::strtof(t.c_str(), nullptr);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Strtof);

}  // namespace

BENCHMARK_MAIN();
