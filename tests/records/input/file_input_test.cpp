// Free-format input on units connected to files: the same statements as in
// memory, the end-of-file test on real positions, and the diagnostics of
// statements without a read status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/platform_files.h"
#include "frame/unit.h"
#include "memory_input.h"
#include "records/free_input.h"
#include "records/input_records.h"
#include "statement_cases.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

using namespace statement_cases;

// The expected diagnostics below spell this number out as "unit 11", so a change here must be made
// in those patterns too.
constexpr std::int32_t kUnit = 11;

// Comparing bit patterns tells -0.0f (0x80000000) from 0.0f (0), which compare equal as floats;
// the "negative zero" case depends on that.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// DATA.DAT in a scratch directory of its own.
class TempFile {
public:
    explicit TempFile(const std::string& bytes)
        : path_((directory_ / "DATA.DAT").string()) {
        write(bytes);
    }
    void write(const std::string& bytes) const { support::write_file(path_, bytes); }
    const std::string& path() const { return path_; }

private:
    // Must stay declared before path_: members are initialised in declaration order, and path_ is
    // built from this directory.
    support::ScratchDirectory directory_;
    std::string path_;
};

// Connects unit 11 to the file for one block of work, with the given capacity
// for the input buffer the first read makes.
class Connected {
public:
    Connected(const TempFile& file, std::size_t capacity, std::size_t ceiling = 0)
        : limits_(capacity, ceiling) {
        frame::connect_unit(kUnit, file.path().c_str(), file.path().size(), frame::ConnectMode::existing);
    }
    ~Connected() { frame::disconnect_unit(kUnit); }
    Connected(const Connected&) = delete;
    Connected& operator=(const Connected&) = delete;

private:
    // The limits are one shared setting, reset to 0, 0 by whichever holder goes first, and unit 11
    // is shared as well. Hence two Connected objects should not be alive at once; the tests end
    // one scope before opening the next.
    memory_input::InputBufferLimits limits_;
};

// One statement as the main program makes it: the first nonzero status ends it.
std::int32_t read_values(float* v, int count, bool status_requested = true) {
    records::FreeReadStatement statement;
    records::ReadStatus status = records::free_read_begin(statement, kUnit, status_requested);
    for (int i = 0; status == records::ReadStatus::ok && i < count; ++i)
        status = records::free_read_item(statement, v[i], i == count - 1);
    return records::status_number(status);
}

// "1.5 2.5\n" is 8 bytes, so capacities 1 and 5 cannot hold it at first, and records, numbers and
// CR LF pairs get split between reads. Results must not depend on the capacity.
constexpr std::size_t kCapacities[] = {1, 5, records::kInputBufferCapacity};

class FileTwoValueStatement : public testing::TestWithParam<TwoValueGroup> {};

TEST_P(FileTwoValueStatement, WithTinyAndRealBuffers) {
    for (std::size_t capacity : kCapacities) {
        // Each case gets its own file and connection, so its statement starts at the first record
        // with no state from the case before.
        for (const TwoValueCase& c : GetParam().cases) {
            TempFile file(c.file);
            Connected unit(file, capacity);
            float v[2] = {kUnchanged, kUnchanged};
            EXPECT_EQ(read_values(v, 2), c.status) << c.name << ", capacity " << capacity;
            EXPECT_EQ(bits(v[0]), bits(c.x)) << c.name << ", capacity " << capacity;
            EXPECT_EQ(bits(v[1]), bits(c.y)) << c.name << ", capacity " << capacity;
            // After end of file the test is true; the unit stays connected.
            if (c.status == -1) {
                EXPECT_TRUE(records::eof_test(kUnit)) << c.name;
            }
            // Checked after failing statuses as well: an error handed back as a status must leave
            // the unit usable.
            ASSERT_TRUE(frame::find_unit(kUnit)->connected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FileTwoValueStatement, testing::ValuesIn(kTwoValueGroups),
                         [](const testing::TestParamInfo<TwoValueGroup>& group) {
                             return std::string(group.param.fault);
                         });

TEST(FileInput, OneValueStatementsWithTinyAndRealBuffers) {
    for (std::size_t capacity : kCapacities) {
        for (const OneValueCase& c : kOneValueCases) {
            TempFile file(c.file);
            Connected unit(file, capacity);
            for (int i = 0; i < 3; ++i) {
                float v = kUnchanged;
                EXPECT_EQ(read_values(&v, 1), c.statuses[i])
                    << c.name << " " << i << ", capacity " << capacity;
                EXPECT_EQ(bits(v), bits(c.values[i])) << c.name << " " << i << ", capacity " << capacity;
            }
        }
    }
}

// The main program's loop: the end-of-file test before every statement.
TEST(FileInput, EndOfFileTestTable) {
    const struct {
        const char* file;
        bool before_any_read;
        bool after_one_read;
        std::int32_t second_read;
    } cases[] = {
        {"1 2\r\n", false, true, -1},      {"1 2", false, true, -1},
        {"1 2\r\n\r\n", false, false, -1}, {"1 2\r\n     ", false, false, -1},
        {"1 2\r\n\x1A", false, false, -1}, {"1 2\r\n3 4", false, false, 0},
    };
    for (std::size_t capacity : kCapacities) {
        for (const auto& c : cases) {
            TempFile file(c.file);
            Connected unit(file, capacity);
            frame::Unit& u = *frame::find_unit(kUnit);
            EXPECT_EQ(records::eof_test(kUnit), c.before_any_read);
            float v[2] = {kUnchanged, kUnchanged};
            ASSERT_EQ(read_values(v, 2), 0);
            std::int64_t before = -1;
            std::int64_t after = -2;
            ASSERT_TRUE(frame::read_position(u, before));
            EXPECT_EQ(records::eof_test(kUnit), c.after_one_read) << c.file << ", capacity " << capacity;
            ASSERT_TRUE(frame::read_position(u, after));
            EXPECT_EQ(before, after);  // the test moves nothing
            EXPECT_EQ(read_values(v, 2), c.second_read) << c.file;
            if (c.second_read == -1) {
                EXPECT_TRUE(records::eof_test(kUnit)) << c.file;
            }
        }
    }
    TempFile empty("");
    Connected unit(empty, records::kInputBufferCapacity);
    EXPECT_TRUE(records::eof_test(kUnit));
}

// Bytes the read-ahead already holds are more input even when the file is
// cut short behind the unit's back: the next statement reads them.
TEST(FileInput, EndOfFileTestCountsTheReadAheadOfAFileCutShort) {
    TempFile file("1 2\n3 4\n");
    Connected unit(file, records::kInputBufferCapacity);
    float v[2] = {kUnchanged, kUnchanged};
    ASSERT_EQ(read_values(v, 2), 0);
    // The file is now 0 bytes long while the unit has already read past that. Comparing position
    // with size alone would report the end, yet "3 4\n" is still waiting in the buffer.
    ASSERT_EQ(truncate(file.path().c_str(), 0), 0);
    EXPECT_FALSE(records::eof_test(kUnit));
    ASSERT_EQ(read_values(v, 2), 0);
    EXPECT_EQ(v[0], 3.0f);
    EXPECT_EQ(v[1], 4.0f);
    EXPECT_TRUE(records::eof_test(kUnit));
}

TEST(FileInput, DisconnectionDropsTheInputState) {
    TempFile file("1\n2\n");
    {
        // Capacity 4 is the whole file, "1\n2\n", so the buffer can hold the second record when
        // the unit is disconnected. If that state survived, the read after reconnecting would give
        // 2 instead of 1.
        Connected unit(file, 4);
        float v = kUnchanged;
        ASSERT_EQ(read_values(&v, 1), 0);
        EXPECT_NE(frame::find_unit(kUnit)->record_state, nullptr);
    }
    // Either outcome is accepted after disconnection: no unit found under this number, or one that
    // no longer carries input state.
    if (frame::Unit* u = frame::find_unit(kUnit)) {
        EXPECT_EQ(u->record_state, nullptr);
    }
    Connected again(file, 4);  // a new connection reads from the start
    float v = kUnchanged;
    ASSERT_EQ(read_values(&v, 1), 0);
    EXPECT_EQ(v, 1.0f);
}

TEST(FileInput, LongLineWithoutTerminatorIsRead) {
    // 25,165,824 blanks come before the values, and no line end follows them, so only the end of
    // the file closes this record.
    std::string line(24 * 1024 * 1024, ' ');
    line += "1.5 2.5";
    TempFile file(line);
    Connected unit(file, records::kInputBufferCapacity);
    float v[2] = {kUnchanged, kUnchanged};
    EXPECT_EQ(read_values(v, 2), 0);
    EXPECT_EQ(v[0], 1.5f);
    EXPECT_EQ(v[1], 2.5f);
    EXPECT_TRUE(records::eof_test(kUnit));
}

TEST(FileInput, BufferThatCannotGrowIsStatus41) {
    TempFile file(std::string(300, '7') + "\n1 2\n");
    Connected unit(file, 16, 128);
    float v[2] = {kUnchanged, kUnchanged};
    EXPECT_EQ(read_values(v, 2), 41);
    EXPECT_EQ(v[0], kUnchanged);
    ASSERT_TRUE(frame::find_unit(kUnit)->connected);
}

TEST(FileInput, NextInputRecordDeliversRecords) {
    TempFile file("ab\r\ncd");
    Connected unit(file, 2);
    frame::Unit& u = *frame::find_unit(kUnit);
    ASSERT_EQ(records::next_input_record(u), records::ReadStatus::ok);
    const auto* state = static_cast<const records::InputState*>(u.record_state);
    EXPECT_EQ(std::string(state->buffer + state->record_start, state->record_end - state->record_start),
              "ab");
    ASSERT_EQ(records::next_input_record(u), records::ReadStatus::ok);
    EXPECT_EQ(std::string(state->buffer + state->record_start, state->record_end - state->record_start),
              "cd");
    EXPECT_EQ(records::next_input_record(u), records::ReadStatus::end_of_file);
}

// A read failure returned as a status, and a position the end-of-file test
// could not learn, print nothing: the platform's error number they met must
// not stay on the unit, where the next diagnostic about it would show its
// text.
TEST(FileInput, AFailureThatPrintsNothingLeavesNoPlatformErrorOnTheUnit) {
    using frame::platform::FileCall;
    TempFile file("1 2\n3 4\n");
    Connected unit(file, records::kInputBufferCapacity);
    const frame::Unit& u = *frame::find_unit(kUnit);
    frame::platform::plan_file_failure(FileCall::seek, EIO);
    EXPECT_FALSE(records::eof_test(kUnit));  // the platform cannot tell: no
    EXPECT_EQ(u.platform_error, 0u);
    // Planned only after the end-of-file test has dealt with the seek failure, so each check of
    // platform_error concerns one failure.
    frame::platform::plan_file_failure(FileCall::read, EIO);
    float v[2] = {kUnchanged, kUnchanged};
    EXPECT_EQ(read_values(v, 2), 39);
    EXPECT_EQ(u.platform_error, 0u);
}

// Without a read status the same conditions are diagnostics that end the
// program with the diagnostic's code.
void read_without_status(const TempFile& file, std::size_t ceiling) {
    Connected unit(file, 16, ceiling);
    float v[2] = {kUnchanged, kUnchanged};
    read_values(v, 2, false);
    // Reached only if no diagnostic ended the program; exit code 0 then fails the expectation, as
    // each row wants a nonzero code.
    std::exit(0);
}

class FileInputDiagnostics : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef KORVANTE_TEST_EMULATOR
        // The emulator cannot start this program again by its own path, as
        // the threadsafe style does: the death tests fork instead.
        GTEST_FLAG_SET(death_test_style, "fast");
#else
        GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
    }
};

TEST_F(FileInputDiagnostics, ReadsWithoutStatus) {
    const struct {
        std::string file;
        std::size_t ceiling;
        int exit_code;
        const char* line;
    } cases[] = {
        {"1.5 x\n", 0, 59,
         "forrtl: severe \\(59\\): list-directed I/O syntax error, unit 11, file .*DATA\\.DAT"},
        {"1.5\n", 0, 24, "forrtl: severe \\(24\\): end-of-file during read, unit 11, file .*DATA\\.DAT"},
        {"1e39 2\n", 0, 64, "forrtl: severe \\(64\\): input conversion error, unit 11, file .*DATA\\.DAT"},
        // Memory that cannot be had: the diagnostic names no file.
        {std::string(100, '1') + "\n", 64, 41, "forrtl: severe \\(41\\): insufficient virtual memory"},
    };
    for (const auto& c : cases) {
        TempFile file(c.file);
        EXPECT_EXIT(read_without_status(file, c.ceiling), ::testing::ExitedWithCode(c.exit_code), c.line);
    }
}

TEST_F(FileInputDiagnostics, EndOfFileTestOnAnUnconnectedUnit) {
    // A process exit status keeps only its low eight bits, so 606 is seen as 606 - 512 = 94.
    EXPECT_EXIT(
        {
            records::eof_test(77);
            std::exit(0);
        },
        ::testing::ExitedWithCode(606 & 0xFF), "forrtl: severe \\(606\\): unknown unit number");
}

TEST_F(FileInputDiagnostics, EndOfFileTestOnATerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // A pseudo-terminal's other side can be opened only after grantpt and unlockpt have succeeded
    // on the master, so both come before the name is used.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    // The low eight bits of 587 are 587 - 512 = 75. The master stays open until this check is
    // over, because the terminal side depends on it.
    EXPECT_EXIT(
        {
            frame::connect_unit(kUnit, terminal.c_str(), terminal.size(), frame::ConnectMode::existing);
            records::eof_test(kUnit);
            std::exit(0);
        },
        ::testing::ExitedWithCode(587 & 0xFF), "forrtl: severe \\(587\\): EOF illegal on terminal device");
    close(master);
}

}  // namespace
