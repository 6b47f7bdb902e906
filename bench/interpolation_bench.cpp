// KORVANTE over all abscissae: the reference loop against every evaluate_all
// path, at the program's capacity of 100 points and 100 abscissae.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <random>

#include "program/korvante.h"
#include "program/korvante_fast.h"

namespace {

constexpr std::int32_t kPoints = 100;

struct Case {
    float x[kPoints], y[kPoints], xi[kPoints];
    float expected[kPoints];
};

void fill_expected(Case& c) {
    for (std::int32_t k = 0; k < kPoints; ++k) c.expected[k] = KORVANTE(c.x, c.y, kPoints, c.xi[k]);
}

// Points spread over [-1, 1], abscissae between them: the products stay
// finite, but those of many terms fall below the normal single range (the
// points are close together), which takes the rounding by conversions.
const Case& full_case() {
    static const Case c = [] {
        Case made{};
        std::mt19937 engine(11);
        std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
        for (std::int32_t i = 0; i < kPoints; ++i) {
            made.x[i] = float(i) / 50.0f - 1.0f + spread(engine) / 200.0f;
            made.y[i] = spread(engine);
            made.xi[i] = spread(engine);
        }
        fill_expected(made);
        return made;
    }();
    return c;
}

// The end-to-end case's data (bench/cases/100x100): points 0.04 apart over
// [-2, 2], so that every product stays within the normal single range.
const Case& normal_range_case() {
    static const Case c = [] {
        Case made{};
        for (std::int32_t i = 0; i < kPoints; ++i) {
            made.x[i] = -2.0f + 0.04f * float(i);
            made.y[i] = made.x[i] * made.x[i] * 0.25f - 1.0f;
            made.xi[i] = -1.99f + 0.0397f * float(i);
        }
        fill_expected(made);
        return made;
    }();
    return c;
}

bool matches(const Case& c, const float* yi) {
    for (std::int32_t k = 0; k < kPoints; ++k)
        if (std::bit_cast<std::uint32_t>(c.expected[k]) != std::bit_cast<std::uint32_t>(yi[k])) return false;
    return true;
}

void reference_loop_case(benchmark::State& state, const Case& c) {
    float yi[kPoints];
    for (auto _ : state) {
        for (std::int32_t k = 0; k < kPoints; ++k) yi[k] = KORVANTE(c.x, c.y, kPoints, c.xi[k]);
        benchmark::DoNotOptimize(yi);
        benchmark::ClobberMemory();
    }
    if (!matches(c, yi)) state.SkipWithError("reference loop disagrees with itself");
}

void BM_ReferenceLoop(benchmark::State& state) { reference_loop_case(state, full_case()); }
void BM_ReferenceLoopNormalRange(benchmark::State& state) { reference_loop_case(state, normal_range_case()); }
BENCHMARK(BM_ReferenceLoop);
BENCHMARK(BM_ReferenceLoopNormalRange);

void evaluate_all_case(benchmark::State& state, const Case& c) {
    const auto path = EvaluationPath(state.range(0));
    if (!evaluation_path_available(path)) {
        state.SkipWithError("path not available on this processor");
        return;
    }
    float yi[kPoints] = {};
    evaluate_all_on(path, c.x, c.y, kPoints, c.xi, yi, kPoints);
    if (!matches(c, yi)) {
        state.SkipWithError("results differ from the reference loop");
        return;
    }
    for (auto _ : state) {
        evaluate_all_on(path, c.x, c.y, kPoints, c.xi, yi, kPoints);
        benchmark::DoNotOptimize(yi);
        benchmark::ClobberMemory();
    }
}

void BM_EvaluateAll(benchmark::State& state) { evaluate_all_case(state, full_case()); }
void BM_EvaluateAllNormalRange(benchmark::State& state) { evaluate_all_case(state, normal_range_case()); }

BENCHMARK(BM_EvaluateAll)
    ->ArgName("path")
    ->Arg(std::int32_t(EvaluationPath::scalar))
    ->Arg(std::int32_t(EvaluationPath::sse2))
    ->Arg(std::int32_t(EvaluationPath::avx));
BENCHMARK(BM_EvaluateAllNormalRange)
    ->ArgName("path")
    ->Arg(std::int32_t(EvaluationPath::scalar))
    ->Arg(std::int32_t(EvaluationPath::sse2))
    ->Arg(std::int32_t(EvaluationPath::avx));

}  // namespace

BENCHMARK_MAIN();
