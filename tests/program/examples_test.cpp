// The bundled examples: their golden outputs agree with the independent
// oracle, and the program reproduces them byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "program/run_facts.h"
#include "tests/support/harness.h"
#include "tests/support/oracle.h"

namespace {

const std::filesystem::path kExamples = KORVANTE_EXAMPLES;

// The examples hold plain blank-separated numbers, which the C library reads
// exactly; the program's own reader must agree for the outputs to match.
std::vector<float> numbers_in(const std::filesystem::path& file) {
    std::istringstream in(harness::read_file(file));
    std::vector<float> values;
    std::string token;
    while (in >> token) values.push_back(std::strtof(token.c_str(), nullptr));
    return values;
}

class Example : public ::testing::TestWithParam<const char*> {
protected:
    std::filesystem::path dir() const { return kExamples / GetParam(); }
};

TEST_P(Example, GoldenOutputsAgreeWithTheOracle) {
    const std::vector<float> pairs = numbers_in(dir() / program::kDataFile);
    const std::vector<float> xi = numbers_in(dir() / program::kAbscissaFile);
    ASSERT_EQ(pairs.size() % 2, 0u);
    std::vector<float> x, y, yi;
    for (std::size_t k = 0; k < pairs.size(); k += 2) {
        x.push_back(pairs[k]);
        y.push_back(pairs[k + 1]);
    }
    for (float v : xi) yi.push_back(oracle::interpolate(x, y, v));
    EXPECT_EQ(harness::read_file(dir() / program::kResultsFile), oracle::results_file(xi, yi));
    EXPECT_EQ(harness::read_file(dir() / program::kLogFile), oracle::run_record(x, y, xi, yi));
}

TEST_P(Example, ProgramReproducesTheGoldenOutputs) {
    harness::PrivateScratchDir run_dir;
    for (const char* input : {program::kDataFile, program::kAbscissaFile})
        run_dir.write(input, harness::read_file(dir() / input));
    const harness::Outcome run = harness::run_korvante(run_dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(run_dir.read(program::kResultsFile), harness::read_file(dir() / program::kResultsFile));
    EXPECT_EQ(run_dir.read(program::kLogFile), harness::read_file(dir() / program::kLogFile));
}

INSTANTIATE_TEST_SUITE_P(Bundled, Example, ::testing::Values("worked", "full", "runge"));

}  // namespace
