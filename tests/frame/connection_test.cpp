// File connection, watched from outside: what a probe process leaves in its
// files and on its error stream for each connection mode and failure.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "probe_runner.h"

namespace {

using probe::in;
using probe::OpenScratchDir;
using probe::Options;
using probe::read_file;
using probe::run;
using probe::write_file;

// The first line of the error stream (up to and including its CR LF).
std::string first_line(const std::string& err) {
    auto end = err.find("\r\n");
    return end == std::string::npos ? err : err.substr(0, end + 2);
}

TEST(Connection, MissingFileIsDiagnosed29WithTheFullPathAndNothingIsCreated) {
    OpenScratchDir dir;
    auto result = run({"read", "  DATA.DAT  "}, in(dir));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 29);
    EXPECT_EQ(first_line(result.err),
              "forrtl: severe (29): file not found, unit 11, file " + dir.at("DATA.DAT") + "\r\r\n");
    EXPECT_FALSE(probe::exists(dir.at("DATA.DAT")));
    EXPECT_EQ(result.out, "");
}

TEST(Connection, DotAndDotDotAreFoldedByLettersAlone) {
    OpenScratchDir dir;
    // "nowhere" does not exist: folding must not look at the file system.
    auto result = run({"read", "./nowhere/../sub/./DATA.DAT"}, in(dir));
    EXPECT_EQ(result.status, 29);
    EXPECT_EQ(first_line(result.err),
              "forrtl: severe (29): file not found, unit 11, file " + dir.at("sub/DATA.DAT") + "\r\r\n");
}

TEST(Connection, ANameWhoseFullPathIsTooLongKeepsTheTrimmedName) {
    OpenScratchDir dir;
    std::string name(256, 'n');  // fills the field; too long for a full path and for a component
    auto result = run({"read", name}, in(dir));
    EXPECT_EQ(result.status, 43);
    EXPECT_EQ(first_line(result.err),
              "forrtl: severe (43): file name specification error, unit 11, file " + name + "\r\r\n");
}

TEST(Connection, ADirectoryIsAccessDeniedInEveryMode) {
    OpenScratchDir dir;
    mkdir(dir.at("RESULTS.DAT").c_str(), 0777);
    for (std::string mode : {"existing", "replace", "append"}) {
        auto result = run({"write", mode, "RESULTS.DAT"}, in(dir));
        EXPECT_EQ(result.status, 9) << mode;
        EXPECT_EQ(first_line(result.err),
                  "forrtl: severe (9): permission to access file denied, unit 31, file " +
                      dir.at("RESULTS.DAT") + "\r\r\n")
            << mode;
    }
}

TEST(Connection, AReadOnlyInputIsReadNormally) {
    KORVANTE_SKIP_UNLESS_PRIVILEGES_CAN_BE_DROPPED();
    OpenScratchDir dir;
    write_file(dir.at("DATA.DAT"), "0 1\r\n1 3\r\n");
    chmod(dir.at("DATA.DAT").c_str(), 0444);
    Options options = in(dir);
    options.unprivileged = true;
    auto result = run({"read", "DATA.DAT"}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "read-only\n0 1\r\n1 3\r\n");
    EXPECT_EQ(result.err, "");
}

TEST(Connection, AReadOnlyReplaceTargetShowsTheSystemTextThen38AndStaysUnchanged) {
    KORVANTE_SKIP_UNLESS_PRIVILEGES_CAN_BE_DROPPED();
    OpenScratchDir dir;
    write_file(dir.at("RESULTS.DAT"), "old contents\r\n");
    chmod(dir.at("RESULTS.DAT").c_str(), 0444);
    Options options = in(dir);
    options.unprivileged = true;
    auto result = run({"write", "replace", "RESULTS.DAT", "new"}, options);
    EXPECT_EQ(result.status, 38);
    EXPECT_EQ(result.err.substr(0, result.err.find("Image")),
              "forrtl: Permission denied\r\n"
              "forrtl: severe (38): error during write, unit 31, file " +
                  dir.at("RESULTS.DAT") + "\r\r\n");
    EXPECT_EQ(read_file(dir.at("RESULTS.DAT")), "old contents\r\n");
}

TEST(Connection, AReadOnlyLogConnectsButItsFirstRecordIsRefused) {
    KORVANTE_SKIP_UNLESS_PRIVILEGES_CAN_BE_DROPPED();
    OpenScratchDir dir;
    write_file(dir.at("KORVANTE.LOG"), "old run\r\n");
    chmod(dir.at("KORVANTE.LOG").c_str(), 0444);
    Options options = in(dir, {"FOR_DISABLE_STACK_TRACE=1"});
    options.unprivileged = true;
    auto result = run({"write", "append", "KORVANTE.LOG", "new"}, options);
    EXPECT_EQ(result.status, 38);
    EXPECT_EQ(result.err,
              "forrtl: Permission denied\r\n"
              "forrtl: severe (38): error during write, unit 31, file " +
                  dir.at("KORVANTE.LOG") + "\r\r\n");
    EXPECT_EQ(read_file(dir.at("KORVANTE.LOG")), "old run\r\n");
}

TEST(Connection, AFileHeldByAnotherProcessIsASharingViolation) {
    OpenScratchDir dir;
    write_file(dir.at("DATA.DAT"), "1 2\r\n");
    for (std::string holder_mode : {"existing", "append"}) {
        probe::Child holder({"hold", holder_mode, "DATA.DAT"}, in(dir));
        ASSERT_TRUE(holder.wait_for("ready\n"));
        auto second = run({"read", "DATA.DAT"}, in(dir));
        EXPECT_EQ(second.status, 30) << holder_mode;
        EXPECT_EQ(second.err.substr(0, second.err.find("Image")),
                  "forrtl: file is in use by another process\r\n"
                  "forrtl: severe (30): open failure, unit 11, file " +
                      dir.at("DATA.DAT") + "\r\r\n");
        auto first = holder.finish();
        EXPECT_EQ(first.status, 0);
    }
    // Once the holder has gone, the file connects again.
    auto after = run({"read", "DATA.DAT"}, in(dir));
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.out, "read-write\n1 2\r\n");
}

TEST(Connection, ADeviceHeldByAnotherProcessStaysSharable) {
    OpenScratchDir dir;
    probe::Child holder({"hold", "append", "/dev/null"}, in(dir));
    ASSERT_TRUE(holder.wait_for("ready\n"));
    auto second = run({"write", "append", "/dev/null", "a"}, in(dir));
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(holder.finish().status, 0);
}

TEST(Connection, ReplaceEmptiesALongerFileAtOnce) {
    OpenScratchDir dir;
    write_file(dir.at("RESULTS.DAT"), "line one\r\nline two\r\nline three\r\n");
    auto result = run({"write", "replace", "RESULTS.DAT", "a", "b", "c"}, in(dir));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dir.at("RESULTS.DAT")), "a\r\nb\r\nc\r\n");
    // And with nothing written, the file is left empty.
    run({"write", "replace", "RESULTS.DAT"}, in(dir));
    EXPECT_EQ(read_file(dir.at("RESULTS.DAT")), "");
}

// The append rule: a trailing end-of-file mark 3 bytes from the end is
// overwritten, the rest of those 3 bytes cut; anything else is kept.
TEST(Connection, AppendOverwritesATrailingEndOfFileMarkOnly) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"missing log is created", "", "NEW\r\n"},
        {"mark three from the end", "old\r\n\x1A\r\n", "old\r\nNEW\r\n"},
        {"mark not three from the end", "old\r\n\x1A\n", "old\r\n\x1A\nNEW\r\n"},
        {"one byte", "\x1A", "\x1ANEW\r\n"},
        {"two bytes", "\x1A\r", "\x1A\rNEW\r\n"},
        {"three bytes, the mark first", "\x1A\r\n", "NEW\r\n"},
        {"last line unterminated", "old", "oldNEW\r\n"},
        {"mark with a longer record", "x\x1Ayz", "xNEW\r\n"},
    };
    for (const Case& c : cases) {
        OpenScratchDir dir;
        if (std::string(c.name) != "missing log is created") write_file(dir.at("KORVANTE.LOG"), c.before);
        auto result = run({"write", "append", "KORVANTE.LOG", "NEW"}, in(dir));
        EXPECT_EQ(result.status, 0) << c.name << result.err;
        EXPECT_EQ(read_file(dir.at("KORVANTE.LOG")), c.after) << c.name;
    }
}

TEST(Connection, TwoAppendingRunsKeepBothRecords) {
    OpenScratchDir dir;
    run({"write", "append", "KORVANTE.LOG", "first"}, in(dir));
    run({"write", "append", "KORVANTE.LOG", "second", "third"}, in(dir));
    EXPECT_EQ(read_file(dir.at("KORVANTE.LOG")), "first\r\nsecond\r\nthird\r\n");
}

// The probe prints the file's size before disconnecting: records wait in the
// block buffer only when FORT_BUFFERED is on.
TEST(Connection, RecordsReachTheFileAtOnceUnlessBuffered) {
    struct Case {
        std::vector<std::string> env;
        const char* size_before_disconnect;
    } cases[] = {
        {{}, "12\n"},
        {{"FORT_BUFFERED=0"}, "12\n"},
        {{"FORT_BUFFERED=TRUE"}, "0\n"},
        {{"FORT_BUFFERED=yes"}, "0\n"},
    };
    for (const Case& c : cases) {
        OpenScratchDir dir;
        auto result = run({"write", "replace", "RESULTS.DAT", "abcd", "efgh"}, in(dir, c.env));
        EXPECT_EQ(result.out, c.size_before_disconnect);
        EXPECT_EQ(read_file(dir.at("RESULTS.DAT")), "abcd\r\nefgh\r\n");
    }
}

TEST(Connection, ABufferedUnitPassesOnEachFullBlock) {
    OpenScratchDir dir;
    std::string record(1000, 'r');  // 1002 bytes with CR LF: 9 of them pass 8192
    std::vector<std::string> args = {"write", "replace", "RESULTS.DAT"};
    for (int i = 0; i < 9; ++i) args.push_back(record);
    auto result = run(args, in(dir, {"FORT_BUFFERED=1"}));
    EXPECT_EQ(result.out, "8192\n");
    std::string expected;
    for (int i = 0; i < 9; ++i) expected += record + "\r\n";
    EXPECT_EQ(read_file(dir.at("RESULTS.DAT")), expected);
}

TEST(Connection, ConsoleOutputGoesToStandardOutputDirectly) {
    OpenScratchDir dir;
    auto result = run({"console", " Il contenuto", "READ ERROR"}, in(dir));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, " Il contenuto\r\nREAD ERROR\r\n");
}

TEST(Connection, ForPrintSendsConsoleOutputToAFileCutAfterTheFirstRecord) {
    OpenScratchDir dir;
    write_file(dir.at("printed.txt"), "an older and much longer content\r\nsecond line\r\n");
    auto result = run({"console", "message"}, in(dir, {"FOR_PRINT=printed.txt"}));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(dir.at("printed.txt")), "message\r\n");
}

TEST(Connection, AConsoleWriteRefusedIsDiagnosed38ForUnitMinusOne) {
    OpenScratchDir dir;
    auto result = run({"console", "lost"}, in(dir, {"FOR_PRINT=/dev/full"}));
    EXPECT_EQ(result.status, 38);
    EXPECT_EQ(result.err.substr(0, result.err.find("Image")),
              "forrtl: No space left on device\r\n"
              "forrtl: severe (38): error during write, unit -1, file /dev/full\r\r\n");
}

// A write the platform takes in part: the file is cut back to the end of the
// last whole record before the diagnostic, so it never ends inside a record.
TEST(Connection, APartlyRefusedWriteLeavesOnlyWholeRecords) {
    struct Case {
        const char* limit;
        std::vector<std::string> env;
    } cases[] = {
        {"15", {}},                   // second record: 5 of its 10 bytes taken
        {"10", {}},                   // second record: nothing taken
        {"25", {"FORT_BUFFERED=1"}},  // one block of three records, 25 bytes taken
    };
    for (const Case& c : cases) {
        OpenScratchDir dir;
        auto result = run({"file-size-limit", c.limit, "RESULTS.DAT", "12345678", "abcdefgh", "ABCDEFGH"},
                          in(dir, c.env));
        EXPECT_EQ(result.status, 38) << c.limit;
        EXPECT_EQ(result.err.substr(0, result.err.find("Image")),
                  "forrtl: File too large\r\n"
                  "forrtl: severe (38): error during write, unit 31, file " +
                      dir.at("RESULTS.DAT") + "\r\r\n")
            << c.limit;
        std::string expected = std::string(c.limit) == "25" ? "12345678\r\nabcdefgh\r\n" : "12345678\r\n";
        EXPECT_EQ(read_file(dir.at("RESULTS.DAT")), expected) << c.limit;
    }
}

// A process started without standard error or standard output must not
// write its diagnostics or console output into the first file it opens.
TEST(Connection, AFileNeverTakesTheNumberOfAClosedStandardStream) {
    {
        OpenScratchDir dir;
        Options options = in(dir);
        options.closed_stream = 2;
        auto result = run({"file-size-limit", "15", "RESULTS.DAT", "12345678", "abcdefgh"}, options);
        EXPECT_EQ(result.status, 38);
        EXPECT_EQ(read_file(dir.at("RESULTS.DAT")), "12345678\r\n");
    }
    {
        OpenScratchDir dir;
        Options options = in(dir);
        options.closed_stream = 1;
        auto result = run({"write", "replace", "RESULTS.DAT", "abc"}, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read_file(dir.at("RESULTS.DAT")), "abc\r\n");  // no size line in it
    }
}

// Standard output is the caller's file: console records never cut it, neither
// after the first record nor back to a whole record when a write is refused
// part-way; it keeps what the platform took and whatever the caller had.
TEST(Connection, ConsoleRecordsNeverCutStandardOutput) {
    const std::string callers = "0123456789012345678901234567890123456789";
    struct Case {
        const char* limit;
        int status;
        std::string file;
    } cases[] = {
        {"1000000", 0, "12345678\r\nabcdefgh\r\n" + callers.substr(20)},
        {"15", 38, "12345678\r\nabcde" + callers.substr(15)},
    };
    for (const Case& c : cases) {
        OpenScratchDir dir;
        write_file(dir.at("out.txt"), callers);
        auto result = run({"console-size-limit", c.limit, dir.at("out.txt"), "12345678", "abcdefgh"},
                          in(dir, {"FOR_DISABLE_STACK_TRACE=1"}));
        EXPECT_EQ(result.status, c.status) << c.limit;
        if (c.status == 38) {
            EXPECT_EQ(result.err,
                      "forrtl: File too large\r\n"
                      "forrtl: severe (38): error during write, unit -1, file CONOUT$\r\r\n");
        }
        EXPECT_EQ(read_file(dir.at("out.txt")), c.file) << c.limit;
    }
}

// FORT_BUFFERED buffers files, never the console on standard output: its
// record is out before the program goes on.
TEST(Connection, TheConsoleOnStandardOutputIsNeverBuffered) {
    OpenScratchDir dir;
    probe::Child child({"console-then-wait", "message"}, in(dir, {"FORT_BUFFERED=1"}));
    ASSERT_TRUE(child.wait_for("ready\n"));
    auto result = child.finish();
    EXPECT_EQ(result.out, "message\r\nready\n");
}

// A refused disconnection shows the platform's text first, except when the
// exit handler disconnects the unit at the end.
TEST(Connection, ARefusedDisconnectionShowsTheSystemTextExceptInTheExitHandler) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string err;
    } cases[] = {
        {{"write", "replace", "/dev/full", "abc"},
         {"FORT_BUFFERED=1", "FOR_DISABLE_STACK_TRACE=1"},
         "forrtl: No space left on device\r\n"
         "forrtl: severe (38): error during write, unit 31, file /dev/full\r\r\n"},
        {{"console", "abc"},
         {"FORT_BUFFERED=1", "FOR_DISABLE_STACK_TRACE=1", "FOR_PRINT=/dev/full"},
         "forrtl: severe (38): error during write, unit -1, file /dev/full\r\r\n"},
    };
    for (const Case& c : cases) {
        OpenScratchDir dir;
        auto result = run(c.args, in(dir, c.env));
        EXPECT_EQ(result.status, 38) << c.args[0];
        EXPECT_EQ(result.err, c.err) << c.args[0];
    }
}

}  // namespace
