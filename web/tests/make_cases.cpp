// Writes generated input files for the module's tests, by the generators of
// the program's own tests: files over the whole free-format syntax, and data
// sets of random values. Each case, on standard output:
//   case
//   NAME LENGTH\n BYTES   (for each file of the case)
// make_cases COUNT SEED
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/support/input_generator.h"

namespace {

// An earlier run's record, and the same with the end-of-file mark after it
// that the run overwrites.
const std::string kEarlierLog = " DATA SET:EARLIER.DAT\r\n NUMBER OF DATA=           0\r\n \r\n";

void put_file(const char* name, const std::string& bytes) {
    std::printf("%s %zu\n", name, bytes.size());
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_cases COUNT SEED\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    const auto seed = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    std::mt19937 engine(seed);
    for (long i = 0; i < count; ++i) {
        std::printf("case\n");
        if (i % 2 == 0) {
            generated::Generator generate(seed + static_cast<unsigned>(i));
            put_file("DATA.DAT", generate.file(2));
            put_file("NODI.DAT", generate.file(1));
        } else {
            const auto n = std::uniform_int_distribution<std::size_t>(1, 100)(engine);
            const auto abscissae = std::uniform_int_distribution<std::size_t>(1, 100)(engine);
            const generated::DataSet set = generated::random_data_set(engine, n, abscissae);
            put_file("DATA.DAT", generated::data_file(set.x, set.y));
            put_file("NODI.DAT", generated::abscissa_file(set.xi));
        }
        if (i % 10 == 3) put_file("KORVANTE.LOG", kEarlierLog);
        if (i % 10 == 7) put_file("KORVANTE.LOG", kEarlierLog + "\x1A\r\n");
    }
    return 0;
}
