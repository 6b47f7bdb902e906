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

// Points spread over [-1, 1], abscissae between them: ordinary data whose
// products stay finite, as a real run's do.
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
        for (std::int32_t k = 0; k < kPoints; ++k)
            made.expected[k] = KORVANTE(made.x, made.y, kPoints, made.xi[k]);
        return made;
    }();
    return c;
}

bool matches(const Case& c, const float* yi) {
    for (std::int32_t k = 0; k < kPoints; ++k)
        if (std::bit_cast<std::uint32_t>(c.expected[k]) != std::bit_cast<std::uint32_t>(yi[k]))
            return false;
    return true;
}

void BM_ReferenceLoop(benchmark::State& state) {
    const Case& c = full_case();
    float yi[kPoints];
    for (auto _ : state) {
        for (std::int32_t k = 0; k < kPoints; ++k) yi[k] = KORVANTE(c.x, c.y, kPoints, c.xi[k]);
        benchmark::DoNotOptimize(yi);
        benchmark::ClobberMemory();
    }
    if (!matches(c, yi)) state.SkipWithError("reference loop disagrees with itself");
}
BENCHMARK(BM_ReferenceLoop);

void BM_EvaluateAll(benchmark::State& state) {
    const auto path = EvaluationPath(state.range(0));
    if (!evaluation_path_available(path)) {
        state.SkipWithError("path not available on this processor");
        return;
    }
    const Case& c = full_case();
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
BENCHMARK(BM_EvaluateAll)
    ->ArgName("path")
    ->Arg(std::int32_t(EvaluationPath::scalar))
    ->Arg(std::int32_t(EvaluationPath::sse2))
    ->Arg(std::int32_t(EvaluationPath::avx));

}  // namespace

BENCHMARK_MAIN();
