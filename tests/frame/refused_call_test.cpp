// The units when the platform refuses one file call, planned in the probe
// through the platform layer: a close (28), a positioning or read while an
// append is prepared (120, 30), and a write after whole blocks of one record
// have gone out (the cut back to the last whole record).
#include <gtest/gtest.h>

#include <cerrno>

#include "probe_runner.h"

namespace {

using probe::in;
using probe::OpenScratchDir;
using probe::run;

const std::vector<std::string> kNoTraceback = {"FOR_DISABLE_STACK_TRACE=1"};

// The probe's arguments for `action` with one file call planned to fail.
std::vector<std::string> failing(const char* call, int error, int passing, std::vector<std::string> action) {
    std::vector<std::string> args = {"fail", call, std::to_string(error), std::to_string(passing)};
    args.insert(args.end(), action.begin(), action.end());
    return args;
}

// The program's disconnection reports a refused close with the platform's
// text first; the exit handler's, at the end, with the diagnostic alone.
// Either way the records written are in the file.
TEST(RefusedCall, ARefusedCloseIs28) {
    struct Case {
        const char* what;
        std::vector<std::string> action;
        bool system_text;
    } cases[] = {
        {"program's disconnection", {"write", "replace", "RESULTS.DAT", "kept"}, true},
        {"exit handler", {"normal", "RESULTS.DAT"}, false},
    };
    for (const Case& c : cases) {
        OpenScratchDir dir;
        auto result = run(failing("close", EIO, 0, c.action), in(dir, kNoTraceback));
        EXPECT_EQ(result.status, 28) << c.what;
        std::string line =
            "forrtl: severe (28): CLOSE error, unit 31, file " + dir.at("RESULTS.DAT") + "\r\r\n";
        EXPECT_EQ(result.err, (c.system_text ? "forrtl: Input/output error\r\n" : "") + line) << c.what;
        EXPECT_EQ(dir.read("RESULTS.DAT"), "kept\r\n") << c.what;
    }
}

// Preparing an append positions at the end, reads the last three bytes and
// positions again: a refused positioning at any of the three is 120, the
// refused read 30, each with the platform's text; the log is left as it was.
TEST(RefusedCall, ARefusedPositioningForAppendIs120AndARefusedReadIs30) {
    struct Case {
        const char* call;
        int error;
        int passing;
        int status;
        std::string text;
    } cases[] = {
        {"seek", ESPIPE, 0, 120,
         "forrtl: Illegal seek\r\n"
         "forrtl: severe (120): operation requires seek ability"},
        {"seek", ESPIPE, 1, 120,
         "forrtl: Illegal seek\r\n"
         "forrtl: severe (120): operation requires seek ability"},
        {"seek", ESPIPE, 2, 120,
         "forrtl: Illegal seek\r\n"
         "forrtl: severe (120): operation requires seek ability"},
        {"read", EIO, 0, 30,
         "forrtl: Input/output error\r\n"
         "forrtl: severe (30): open failure"},
    };
    for (const Case& c : cases) {
        OpenScratchDir dir;
        dir.write("KORVANTE.LOG", "old\x1A\r\n");
        auto result = run(failing(c.call, c.error, c.passing, {"write", "append", "KORVANTE.LOG", "new"}),
                          in(dir, kNoTraceback));
        std::string what = std::string(c.call) + " after " + std::to_string(c.passing);
        EXPECT_EQ(result.status, c.status) << what;
        EXPECT_EQ(result.err, c.text + ", unit 31, file " + dir.at("KORVANTE.LOG") + "\r\r\n") << what;
        EXPECT_EQ(dir.read("KORVANTE.LOG"), "old\x1A\r\n") << what;
    }
}

// A record longer than two blocks goes out a block at a time; when a later
// write of it is refused, the file is cut back past every block of it already
// written, to the end of the record before it.
TEST(RefusedCall, AWriteRefusedInsideARecordSpanningWholeBlocksCutsBackToTheRecordBefore) {
    const std::string long_record(20000, 'L');
    struct Case {
        const char* what;
        std::vector<std::string> env;
        int passing;  // writes that go through: each block, or each record and block
    } cases[] = {
        // The first block holds "first" and the start of the long record.
        {"buffered, at the end", {"FORT_BUFFERED=1"}, 2},
        {"buffered, the second block", {"FORT_BUFFERED=1"}, 1},
        // "first" is written alone, then the long record's blocks.
        {"unbuffered, at the end", {}, 3},
        {"unbuffered, the second block", {}, 2},
    };
    for (const Case& c : cases) {
        OpenScratchDir dir;
        std::vector<std::string> env = c.env;
        env.push_back("FOR_DISABLE_STACK_TRACE=1");
        auto result = run(failing("write", ENOSPC, c.passing,
                                  {"write", "replace", "RESULTS.DAT", "first", long_record, "next"}),
                          in(dir, env));
        EXPECT_EQ(result.status, 38) << c.what;
        EXPECT_EQ(result.err,
                  "forrtl: No space left on device\r\n"
                  "forrtl: severe (38): error during write, unit 31, file " +
                      dir.at("RESULTS.DAT") + "\r\r\n")
            << c.what;
        EXPECT_EQ(dir.read("RESULTS.DAT"), "first\r\n") << c.what;
    }
}

}  // namespace
