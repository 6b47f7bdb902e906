// FIFOs in the places of the files a run opens: an input is read until its
// writer closes it, and a diagnostic file without a reader is no file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_program.h"

namespace reliability {
namespace {

std::string lines_of_points(int count, bool two_values) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(i) + (two_values ? " 1\n" : "\n");
    return text;
}

// Written in two parts, the first ending inside a line: a pipe gives what
// has been written so far, which is not yet the end.
std::vector<std::string> in_two(const std::string& text) {
    const std::size_t half = std::min(text.size() / 2 + 1, text.size());
    if (half == text.size()) return {text};
    return {text.substr(0, half), text.substr(half)};
}

struct FedInput {
    const char* fifo;                // the input that is a FIFO
    const char* other;               // the regular one
    std::vector<std::string> parts;  // written one by one, the run waiting between them
    std::string other_text;
    int abscissae;  // the records RESULTS.DAT then holds
};

// The test is the FIFO's only writer: it feeds the records once the run has
// the FIFO open, then closes it, and the run reads to that end and goes on.
// (Its descriptor reads too, but nothing reads through it.)
TEST(FifoInput, IsReadUntilItsWriterClosesIt) {
    const FedInput cases[] = {
        {"DATA.DAT", "NODI.DAT", in_two("0 1\n1 3\n2 9\n"), "1.5\n", 1},
        {"DATA.DAT", "NODI.DAT", in_two(lines_of_points(100, true)), "1.5\n", 1},  // exactly the capacity
        {"NODI.DAT", "DATA.DAT", in_two("1.5\n2\n"), "0 1\n1 3\n2 9\n", 2},
        {"NODI.DAT", "DATA.DAT", in_two(lines_of_points(100, false)), "0 1\n", 100},
        {"NODI.DAT", "DATA.DAT", {}, "0 1\n", 0},             // closed with nothing written
        {"NODI.DAT", "DATA.DAT", in_two("1.5"), "0 1\n", 1},  // a last line without its line feed
        // One value in three parts, two of them ending inside it: each short
        // read continues the line, none ends the input (1, 0.57, 2).
        {"NODI.DAT", "DATA.DAT", {"1\n0.", "5", "7\n2\n"}, "0 1\n1 3\n2 9\n", 3},
    };
    for (const FedInput& c : cases) {
        std::string fed;
        for (const std::string& part : c.parts) fed += part;
        SCOPED_TRACE(std::string(c.fifo) + " fed " + std::to_string(fed.size()) + " bytes in " +
                     std::to_string(c.parts.size()) + " parts");
        // The same input in regular files: what the run over the FIFO writes.
        ScratchDirectory reference;
        write_file(reference / c.fifo, fed);
        write_file(reference / c.other, c.other_text);
        ASSERT_EQ(run(reference.path()).status, 0);
        const std::string expected = read_file(reference / "RESULTS.DAT");
        ScratchDirectory directory;
        const fs::path fifo = directory / c.fifo;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        write_file(directory / c.other, c.other_text);
        // A writer before the run opens it (a FIFO nobody writes reads as empty).
        const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0) << support::system_text();
        Child child(directory.path(), {});
        ASSERT_TRUE(wait_until_open(child.pid(), fifo));
        for (std::size_t k = 0; k < c.parts.size(); ++k) {
            if (k > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::string& part = c.parts[k];
            ASSERT_EQ(::write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
        }
        ::close(writer);
        EXPECT_TRUE(ends_within(child.pid(), 10)) << "the run still waits on the FIFO";
        const Outcome outcome = child.wait();
        EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
        const std::string results = read_file(directory / "RESULTS.DAT");
        EXPECT_EQ(static_cast<int>(std::count(results.begin(), results.end(), '\n')), c.abscissae);
        EXPECT_EQ(results, expected);
    }
}

// A FIFO that nobody opens for writing reads as an empty file, at once.
TEST(FifoInput, WithoutAWriterReadsAsEmpty) {
    ScratchDirectory directory;
    write_file(directory / "DATA.DAT", "0 1\n");
    ASSERT_EQ(mkfifo((directory / "NODI.DAT").c_str(), 0666), 0);
    Child child(directory.path(), {});
    EXPECT_TRUE(ends_within(child.pid(), 10)) << "the run waits for a writer";
    const Outcome outcome = child.wait();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(read_file(directory / "RESULTS.DAT"), "");
}

// The diagnostic's own files: a FIFO that nobody reads cannot be opened
// without waiting for a reader, so nothing is logged there and the run ends
// with its diagnostic as without the variable.
TEST(FifoDiagnosticFiles, WithoutAReaderAreNotWaitedFor) {
    for (const char* variable : {"FOR_DIAGNOSTIC_LOG_FILE", "FORT0"}) {
        SCOPED_TRACE(variable);
        ScratchDirectory directory;
        const fs::path fifo = directory / "diagnostics";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        Faults faults;
        faults.env = {std::string(variable) + "=" + fifo.string(), "FOR_DISABLE_STACK_TRACE=1"};
        Child child(directory.path(), faults);  // no DATA.DAT: diagnostic 29
        EXPECT_TRUE(ends_within(child.pid(), 10)) << "the run waits for a reader";
        const Outcome outcome = child.wait();
        EXPECT_EQ(outcome.status, 29);
        EXPECT_EQ(outcome.err.rfind("forrtl: severe (29): file not found, unit 11, file ", 0), 0u)
            << outcome.err;
    }
}

}  // namespace
}  // namespace reliability
