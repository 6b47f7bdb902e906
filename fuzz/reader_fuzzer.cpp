// The record reader and its read statements on arbitrary bytes, through a
// real unit connected to a file, in the two shapes the main program uses: two
// values per statement (the data file) and one (the abscissa file).
//
// Each input is read to its end, statement after statement (a failed
// statement does not stop the reading here, so the statements after a failure
// are covered too), with the end-of-file test before every statement. Checked:
//   - every status is 0, -1, 59 or 64 (41 only where the buffer is capped);
//   - what a statement leaves in its variables: 0 never leaves an infinity or
//     a NaN; 64 leaves the old value, an infinity or +0.0; -1 and 59 leave the
//     old value (or, with a parenthesis in the file, a pair's first number);
//   - the end-of-file test agrees with the next statement: true means it ends
//     with -1, false means it finds a record (unless that record is a lone
//     byte 26), and after -1 the test stays true;
//   - the whole trace is the same with the real 8192-byte buffer and with a
//     buffer of a few bytes; with the buffer capped, the trace is the same up
//     to the statement that reports 41.
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/unit.h"
#include "records/free_input.h"
#include "records/input_records.h"
#include "tests/support/scratch.h"

namespace {

constexpr std::int32_t kUnit = 11;
constexpr std::uint32_t kSentinelBits = 0x7FA5A5A5u;  // a NaN no statement can store
constexpr int kMaxStatements = 5000;
// Records longer than this fail to fit a capped buffer: the 41 path (no room for the record).
constexpr std::size_t kCappedBuffer = 64;

std::string g_path;

// One step of the reading: an end-of-file answer or a statement's outcome.
struct Step {
    bool eof_answer = false;
    std::int32_t begin_status = 0;
    std::int32_t status = 0;
    std::uint32_t values[2] = {kSentinelBits, kSentinelBits};
    bool operator==(const Step&) const = default;
};

[[noreturn]] void fail(const char* what, int statement, const std::vector<Step>& trace) {
    std::fprintf(stderr, "reader invariant broken at statement %d: %s\n", statement, what);
    for (std::size_t i = 0; i < trace.size(); ++i) {
        std::fprintf(stderr, "  %zu: eof %d status %d values %08X %08X\n", i, trace[i].eof_answer,
                     trace[i].status, trace[i].values[0], trace[i].values[1]);
    }
    std::abort();
}

void write_file(const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(g_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

bool allowed_status(std::int32_t status, bool capped) {
    return status == 0 || status == -1 || status == 59 || status == 64 || (capped && status == 41);
}

void check_left_value(std::int32_t status, std::uint32_t bits, bool has_parenthesis, int statement,
                      const std::vector<Step>& trace) {
    const float value = std::bit_cast<float>(bits);
    if (bits == kSentinelBits) return;
    if (status == 0 && (std::isnan(value) || std::isinf(value)))
        fail("status 0 left an infinity or a NaN", statement, trace);
    if (status == 64 && !std::isinf(value) && bits != 0u)
        fail("status 64 left something other than an infinity or +0.0", statement, trace);
    if ((status == -1 || status == 59 || status == 41) && !has_parenthesis)
        fail("a failed statement changed its variable", statement, trace);
}

// Reads the file to its end with `variables` per statement.
std::vector<Step> read_through(int variables, std::size_t capacity, std::size_t ceiling, bool has_parenthesis,
                               bool has_control_z) {
    records::set_input_buffer_for_tests(capacity, ceiling);
    frame::connect_unit(kUnit, g_path.c_str(), g_path.size(), frame::ConnectMode::existing);
    std::vector<Step> trace;
    const bool capped = ceiling != 0;
    for (int statement = 0; statement < kMaxStatements; ++statement) {
        Step step;
        step.eof_answer = records::eof_test(kUnit);
        records::FreeReadStatement read;
        step.begin_status = records::status_number(records::free_read_begin(read, kUnit));
        step.status = step.begin_status;
        for (int i = 0; step.status == 0 && i < variables; ++i) {
            float variable = std::bit_cast<float>(kSentinelBits);
            step.status = records::status_number(records::free_read_item(read, variable, i == variables - 1));
            step.values[i] = std::bit_cast<std::uint32_t>(variable);
            check_left_value(step.status, step.values[i], has_parenthesis, statement, trace);
        }
        trace.push_back(step);
        if (!allowed_status(step.status, capped)) fail("status outside the allowed set", statement, trace);
        if (step.eof_answer && step.begin_status != -1)
            fail("end-of-file test true, yet the statement found a record", statement, trace);
        if (!step.eof_answer && step.begin_status == -1 && !has_control_z)
            fail("end-of-file test false, yet no record was left", statement, trace);
        if (step.status == 41) break;
        if (step.status == -1) {
            if (!records::eof_test(kUnit)) fail("end-of-file test false after end of file", statement, trace);
            break;
        }
    }
    frame::disconnect_unit(kUnit);
    records::set_input_buffer_for_tests(0, 0);
    return trace;
}

void compare(const std::vector<Step>& normal, const std::vector<Step>& other, bool prefix_only,
             const char* what) {
    std::size_t n = normal.size() < other.size() ? normal.size() : other.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (prefix_only && other[i].status == 41) return;
        if (!(normal[i] == other[i])) fail(what, static_cast<int>(i), other);
    }
    if (normal.size() != other.size()) fail(what, static_cast<int>(n), other);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string directory = (support::temporary_directory() / "korvante-reader-fuzz-XXXXXX").string();
    if (mkdtemp(directory.data()) == nullptr) std::abort();
    g_path = directory + "/DATA.DAT";
    static std::string g_directory = directory;
    std::atexit([] {
        ::unlink(g_path.c_str());
        ::rmdir(g_directory.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    write_file(data, size);
    const bool has_parenthesis = std::memchr(data, '(', size) != nullptr;
    const bool has_control_z = std::memchr(data, 0x1A, size) != nullptr;
    // A few bytes of buffer, chosen by the input so that every size is met.
    const std::size_t tiny = 1 + (size == 0 ? 0 : data[0] % 13);
    for (int variables = 1; variables <= 2; ++variables) {
        const std::vector<Step> normal =
            read_through(variables, records::kInputBufferCapacity, 0, has_parenthesis, has_control_z);
        compare(normal, read_through(variables, tiny, 0, has_parenthesis, has_control_z), false,
                "a tiny buffer changed the trace");
        compare(normal, read_through(variables, tiny, kCappedBuffer, has_parenthesis, has_control_z), true,
                "a capped buffer changed the trace before its 41");
    }
    return 0;
}
