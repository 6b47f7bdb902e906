// The repair of --fix on an export of many lines it drops: comment lines
// above a few points. Each dropped line is only marked, so the time grows
// with the file's length, not with its square.
#include <benchmark/benchmark.h>

#include <string>

#include "fix/fix_mode.h"

namespace {

std::string commented_export(std::int64_t comments) {
    std::string bytes;
    for (std::int64_t i = 0; i < comments; ++i) bytes += "# a line of the logger's notes\n";
    return bytes + "0 1\n1 3\n2 9\n";
}

void RepairOfCommentLines(benchmark::State& state) {
    const std::string data = commented_export(state.range(0));
    const std::string abscissae = "1.5\n";
    for (auto _ : state) {
        program::FileRepair repaired_data;
        program::FileRepair repaired_abscissae;
        program::repair_pair(data, abscissae, repaired_data, repaired_abscissae);
        if (repaired_data.refused || repaired_data.repairs != state.range(0)) {
            state.SkipWithError("the export was not repaired");
            break;
        }
        benchmark::DoNotOptimize(repaired_data.repaired.size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(RepairOfCommentLines)
    ->RangeMultiplier(4)
    ->Range(25'000, 400'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
