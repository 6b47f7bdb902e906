// Two runs in one directory at the same moment, many times over. The
// sharing rule lets one of them hold a file for writing at a time: each run
// either completes or ends with "open failure" (30), and the log only ever
// holds whole run records: one per completed run, and one per run refused
// only at the results file (its log record was complete by then).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "run_program.h"

namespace reliability {
namespace {

constexpr int kRounds = 150;

TEST(ConcurrentRuns, EachCompletesOrEndsWithOpenFailureAndTheLogStaysWhole) {
    ScratchDirectory directory;
    write_file(directory / "DATA.DAT", "0 1\n1 3\n2 9\n");
    write_file(directory / "NODI.DAT", "1.5\n2\n");
    ASSERT_EQ(run(directory.path()).status, 0);
    const std::string record = read_file(directory / "KORVANTE.LOG");
    const std::string results = read_file(directory / "RESULTS.DAT");
    ASSERT_FALSE(record.empty());

    int completed = 1;
    int refused = 0;
    int logged = 1;
    for (int round = 0; round < kRounds; ++round) {
        // Both children wait at the gate and start together when it closes.
        int gate[2];
        ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
        Faults faults;
        faults.start_gate = gate[0];
        faults.start_gate_writer = gate[1];
        auto first = std::make_unique<Child>(directory.path(), faults);
        auto second = std::make_unique<Child>(directory.path(), faults);
        ::close(gate[0]);
        ::close(gate[1]);
        for (Child* child : {first.get(), second.get()}) {
            const Outcome outcome = child->wait();
            ASSERT_TRUE(outcome.exited) << "round " << round;
            if (outcome.status == 0) {
                ++completed;
                ++logged;
                EXPECT_TRUE(outcome.err.empty()) << outcome.err;
                continue;
            }
            ++refused;
            ASSERT_EQ(outcome.status, 30) << "round " << round << "\n" << outcome.err;
            EXPECT_EQ(
                outcome.err.rfind(
                    "forrtl: file is in use by another process\r\nforrtl: severe (30): open failure, unit ",
                    0),
                0u)
                << outcome.err;
            if (outcome.err.find("unit 31, file") != std::string::npos) ++logged;
        }
        // Whatever the interleaving, the results file is whole.
        ASSERT_EQ(read_file(directory / "RESULTS.DAT"), results) << "round " << round;
    }
    std::string expected;
    for (int i = 0; i < logged; ++i) expected += record;
    const std::string log = read_file(directory / "KORVANTE.LOG");
    EXPECT_EQ(log.size(), expected.size())
        << "the log holds " << log.size() / record.size() << " records and " << log.size() % record.size()
        << " bytes, expected " << logged << " records";
    EXPECT_TRUE(log == expected) << "the log is not a sequence of whole run records";
    std::printf("%d runs: %d completed, %d ended with open failure\n", 2 * kRounds, completed - 1, refused);
}

}  // namespace
}  // namespace reliability
