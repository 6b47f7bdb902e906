// korvante --check on hand-made inputs: the exact lines on standard error for
// every pitfall users meet and for the reader's own rejections, the summary
// on standard output, and that the check leaves every file as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "check/check_mode.h"
#include "frame/platform_files.h"
#include "frame/unit.h"
#include "tests/support/harness.h"

namespace {

using harness::Outcome;
using ScratchDir = harness::PrivateScratchDir;

// A file that is not written at all for the row.
const std::string kAbsent =
    "\x01"
    "absent";

struct Row {
    const char* what;
    std::string data;
    std::string abscissae;
    std::string err;  // the exact lines on standard error
    int status;
};

std::string points(int n) {
    std::string text;
    for (int k = 0; k < n; ++k) text += std::to_string(k) + " 1\n";
    return text;
}

// The line through (i/27, i/27), i = 0..n-1, each value as its single
// stores it, in the shortest text that reads back to it.
std::string line_points(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        char value[32];
        const auto end = std::to_chars(value, value + sizeof value, static_cast<float>(i) / 27.0f).ptr;
        text += std::string(value, end) + " " + std::string(value, end) + "\n";
    }
    return text;
}

std::string abscissae(int n) {
    std::string text;
    for (int k = 0; k < n; ++k) text += std::to_string(k) + "\n";
    return text;
}

Outcome check_in(const ScratchDir& dir, const Row& row) {
    if (row.data != kAbsent) dir.write("DATA.DAT", row.data);
    if (row.abscissae != kAbsent) dir.write("NODI.DAT", row.abscissae);
    return harness::run_korvante_with(dir.path(), {"--check"});
}

void expect_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        ScratchDir dir;
        const Outcome outcome = check_in(dir, row);
        EXPECT_EQ(outcome.err, row.err) << row.what;
        EXPECT_EQ(outcome.status, row.status) << row.what;
    }
}

// The last line of a text, its newline included.
std::string last_line_of(const std::string& text) {
    const std::size_t begins = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
    return begins == std::string::npos ? text : text.substr(begins + 1);
}

// Where no fix repairs a file, a command of the shell's text tools follows
// the advice by hand, on Linux only: the Windows program's users have none.
#ifdef KORVANTE_EXE
#define OR_RUN(command) ""
constexpr bool kShellTools = false;
#else
#define OR_RUN(command) ", or run " command
constexpr bool kShellTools = true;
#endif

// What the fix repairs, the notes send to it, on every platform.
const char kHeaderNote[] =
    ": note: a header line? a run reads numbers only: run korvante --fix, or delete the line\n";
const char kCommentNote[] =
    ": note: a comment line? a run allows none: run korvante --fix, or delete the line\n";
const char kBlankNote[] =
    ": note: blank lines at the end of the file count as records: run korvante --fix, or delete them\n";
const char kSemicolonNote[] =
    ": note: semicolons do not separate values: run korvante --fix, or put blanks in their place\n";
const char kNanNote[] = ": note: a run reads no nan or inf: give a finite number, or delete the line\n";
const char kRangeNote[] = ": note: a single-precision value stays within +-3.4028235E38: scale the values\n";

// 30 points of a smooth curve: near its ends the run's results keep few
// digits. At 0 (a data point) 7, at 1.5 exactly 3, at 0.5 2, at 0.01 1 and
// at 27.5 none.
const char kCurve[] =
    "0 1.0\n1 0.9801\n2 0.9211\n3 0.8253\n4 0.6967\n5 0.5403\n6 0.3624\n7 0.17\n8 -0.0292\n9 -0.2272\n"
    "10 -0.4161\n11 -0.5885\n12 -0.7374\n13 -0.8569\n14 -0.9422\n15 -0.99\n16 -0.9983\n17 -0.9668\n"
    "18 -0.8968\n19 -0.791\n20 -0.6536\n21 -0.4903\n22 -0.3073\n23 -0.1122\n24 0.0875\n25 0.2837\n"
    "26 0.4685\n27 0.6347\n28 0.7756\n29 0.8855\n";
const char kCurveAbscissae[] = "0\n1.5\n0.5\n0.01\n27.5\n";

// The pitfalls of hand-made tables, each with the note its own rule gives.
TEST(CheckMode, NamesTheCommonCausesOfARejection) {
    const std::string one_point = "0 1\n";
    expect_rows({
        {"header of words", "x y\n0 1\n", "1\n",
         std::string("DATA.DAT:1:1: error: not a number: 'x'\nDATA.DAT:1") + kHeaderNote, 1},
        {"header with a comma", "x,y\n0,1\n", "1\n",
         std::string("DATA.DAT:1:1: error: not a number: 'x'\nDATA.DAT:1") + kHeaderNote, 1},
        {"header in the abscissae", one_point, "xi\n1\n",
         std::string("NODI.DAT:1:1: error: not a number: 'xi'\nNODI.DAT:1") + kHeaderNote, 1},
        {"hash comment", "# measured\n0 1\n", "1\n",
         std::string("DATA.DAT:1:1: error: not a number: '#'\nDATA.DAT:1") + kCommentNote, 1},
        {"semicolon comment", "0 1\n; more\n", "1\n",
         std::string("DATA.DAT:2:1: error: not a number: ';'\nDATA.DAT:2") + kCommentNote, 1},
        {"percent comment", "0 1\n%x\n", "1\n",
         std::string("DATA.DAT:2:1: error: not a number: '%x'\nDATA.DAT:2") + kCommentNote, 1},
        {"semicolons", "0;1\n", "1\n",
         std::string("DATA.DAT:1:1: error: not a number: '0;1'\nDATA.DAT:1") + kSemicolonNote, 1},
        {"a spreadsheet's export", "x;y\n0;1\n", "1\n",
         std::string("DATA.DAT:1:1: error: not a number: 'x;y'\nDATA.DAT:1") + kSemicolonNote +
             "DATA.DAT:2:1: error: not a number: '0;1'\nDATA.DAT:2" + kSemicolonNote,
         1},
        // A blank for each semicolon alone would part every decimal comma's number in two.
        {"semicolons and decimal commas", "0,5;1,25\n", "1\n",
         "DATA.DAT:1:3: error: not a number: '5;1'\n"
         "DATA.DAT:1: note: semicolons do not separate values: run korvante --fix, or put blanks in their "
         "place, and points for the decimal commas\n",
         1},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "0 1\n",
         "1\n",
         "DATA.DAT:1:1: error: not a number: '\\xEF\\xBB\\xBF0'\n"
         "DATA.DAT:1: note: the file begins with a byte order mark: run korvante --fix, or save it without "
         "one\n",
         1},
        {"trailing blank line", "0 1\n1 3\n\n", "1\n",
         std::string("DATA.DAT:3: error: the file ends inside the read of data point 3, begun on this line: "
                     "no value found (DATA.DAT needs two values per point)\nDATA.DAT:3") +
             kBlankNote,
         1},
        {"trailing line of blanks", "0 1\n  \t ", "1\n",
         std::string("DATA.DAT:2: error: the file ends inside the read of data point 2, begun on this line: "
                     "no value found (DATA.DAT needs two values per point)\nDATA.DAT:2") +
             kBlankNote,
         1},
        {"trailing blank lines of the abscissae", one_point, "1\n\r\n\n",
         std::string("NODI.DAT:2: error: the file ends inside the read of abscissa 2, begun on this line: "
                     "no abscissa found\nNODI.DAT:2") +
             kBlankNote,
         1},
        {"nan", "0 nan\n", "1\n",
         std::string("DATA.DAT:1:3: error: not a number: 'nan'\nDATA.DAT:1") + kNanNote, 1},
        {"inf with a sign", one_point, "-Inf\n",
         std::string("NODI.DAT:1:1: error: not a number: '-Inf'\nNODI.DAT:1") + kNanNote, 1},
        {"beyond the range", "0 1e39\n", "1\n",
         std::string(
             "DATA.DAT:1:3: error: out of the range of a single-precision value: '1e39'\nDATA.DAT:1") +
             kRangeNote,
         1},
        {"just beyond the largest single", one_point, "-3.4028236E38\n",
         std::string("NODI.DAT:1:1: error: out of the range of a single-precision value: '-3.4028236E38'\n"
                     "NODI.DAT:1") +
             kRangeNote,
         1},
        {"both files, every error of each", "0 1\nx\ny\n", "1\n1e39\n2e39\n",
         std::string(
             "DATA.DAT:2:1: error: not a number: 'x'\n"
             "DATA.DAT:3:1: error: not a number: 'y'\n"
             "NODI.DAT:2:1: error: out of the range of a single-precision value: '1e39'\nNODI.DAT:2") +
             kRangeNote +
             "NODI.DAT:3:1: error: out of the range of a single-precision value: '2e39'\nNODI.DAT:3" +
             kRangeNote,
         1},
        {"last line with one value", "0 1\n2\n", "1\n",
         "DATA.DAT:2: error: the file ends inside the read of data point 2, begun on this line: "
         "X was read, Y is still wanted (DATA.DAT needs two values per point)\n",
         1},
    });
}

// Rows of the reader's own error tables: the place and the reason.
TEST(CheckMode, LocatesEveryKindOfRejection) {
    expect_rows({
        {"letter after a value", "1.5 x\n", "1\n", "DATA.DAT:1:5: error: not a number: 'x'\n", 1},
        {"two points", "1.5.2 3\n", "1\n", "DATA.DAT:1:1: error: not a number: '1.5.2'\n", 1},
        {"two signs", "--1 2\n", "1\n", "DATA.DAT:1:1: error: not a number: '--1'\n", 1},
        {"exponent without mantissa", "e5 1\n", "1\n", "DATA.DAT:1:1: error: not a number: 'e5'\n", 1},
        {"characters after the number", "1e5.0 2\n", "1\n",
         "DATA.DAT:1:1: error: characters after the number: '1e5.0'\n", 1},
        {"quoted string", "'1.5' 2\n", "1\n",
         "DATA.DAT:1:1: error: a quoted string where a number is wanted: '1.5'\n"
         "DATA.DAT:1: note: quotes around values: a run reads numbers only; run korvante --fix, or save the "
         "file without them\n",
         1},
        {"quoted string over two lines", "1 'a\nb' 2\n", "1\n",
         "DATA.DAT:1:3: error: a quoted string where a number is wanted: 'a'\n", 1},
        {"blank inside a pair", "(1.5, 2.5) 3\n", "1\n",
         "DATA.DAT:1:5: error: a pair goes on with a comma, a number and ')' with no blanks, not ', 2.5)'\n",
         1},
        {"pair of a logical value", "(T,1) 3\n", "1\n",
         "DATA.DAT:1:2: error: a pair must begin with a number, not 'T,1)'\n", 1},
        {"asterisk first", "*5 1\n", "1\n",
         "DATA.DAT:1:1: error: a repeat with no count before the asterisk: '*'\n", 1},
        {"repeat of a repeat", "2*3*4\n", "1\n",
         "DATA.DAT:1:3: error: a repeated value that is itself a repeat: '3*'\n", 1},
        {"repeat count not whole", "1.5*2\n", "1\n",
         "DATA.DAT:1:1: error: a repeat count that is not a whole number in the 32-bit range: '1.5*'\n", 1},
        {"closing parenthesis", "1 )\n", "1\n",
         "DATA.DAT:1:3: error: a parenthesis where a value is wanted: ')'\n", 1},
        {"CR CR LF", "1.5\r\r\n2 3\n", "1\n", "DATA.DAT:1:1: error: not a number: '1.5\\x0D'\n", 1},
        {"carriage returns only", "1\r2\r", "1\n",
         "DATA.DAT:1:1: error: not a number: '1\\x0D2'\n"
         "DATA.DAT:1: note: lines end with a carriage return alone: a run sees one line; run korvante --fix, "
         "or save it with LF or CR LF line ends\n",
         1},
        // The fix takes a lone CR for a line end only in a file with no LF.
        {"carriage returns alone among LF lines", "0 1\n1\r2\r3 4\n", "1\n",
         "DATA.DAT:2:1: error: not a number: '1\\x0D2\\x0D3'\n"
         "DATA.DAT:2: note: lines end with a carriage return alone: a run sees one line; save it with LF or "
         "CR "
         "LF line ends" OR_RUN("tr '\\r' '\\n' < DATA.DAT > DATA.DAT.new") "\n",
         1},
        {"byte above 127", "1 \xE9t\xE9\n", "1\n", "DATA.DAT:1:3: error: not a number: '\\xE9t\\xE9'\n", 1},
        {"long text cut to 40 bytes", "1 " + std::string(50, 'z') + "\n", "1\n",
         "DATA.DAT:1:3: error: not a number: '" + std::string(40, 'z') + "'\n", 1},
        {"value on a later line of the read", "1\n\n2x\n", "1\n",
         "DATA.DAT:3:1: error: not a number: '2x'\nDATA.DAT:1: note: the read of data point 1 began on this "
         "line\n",
         1},
        {"quoted string never closed", "0 1\n1 'abc\n2\n", "1\n",
         "DATA.DAT:2:3: error: the file ends inside a quoted string opened here and never closed, in the "
         "read of "
         "data point 2\n",
         1},
        {"quote on a later line of the read", "0 1\n1\n'abc\n2\n", "1\n",
         "DATA.DAT:3:1: error: the file ends inside a quoted string opened here and never closed, in the "
         "read of "
         "data point 2\nDATA.DAT:2: note: the read of data point 2 began on this line\n",
         1},
        {"end-of-file mark", "0 1\n1\n\x1A\n", "1\n",
         "DATA.DAT:2: error: a line holding only byte 26, an end-of-file mark, on line 3, ends the file "
         "inside "
         "the read of data point 2, begun on this line\n",
         1},
        {"malformed abscissa", "0 1\n", "0.5\n1.5x\n", "NODI.DAT:2:1: error: not a number: '1.5x'\n", 1},
    });
}

// Beyond the capacity, the line on which the 101st read would begin.
TEST(CheckMode, SaysWhereTheHundredAndFirstReadWouldBegin) {
    expect_rows({
        {"101 points", points(101), "1\n",
         "DATA.DAT:101: error: more than 100 data points: a run reads at most 100\n", 1},
        {"a point over two lines", "0\n1\n" + points(100), "1\n",
         "DATA.DAT:1: warning: the point begun on this line ends on line 2: a run takes X = 0 and Y = 1\n"
         "DATA.DAT:102: error: more than 100 data points: a run reads at most 100\n",
         1},
        {"100 points and a blank line", points(100) + "\n", "1\n",
         std::string(
             "DATA.DAT:101: error: more than 100 data points: a run reads at most 100\nDATA.DAT:101") +
             kBlankNote,
         1},
        {"101 abscissae", "0 1\n", abscissae(101),
         "NODI.DAT:101: error: more than 100 abscissae: a run reads at most 100\n", 1},
        {"exactly 100 abscissae", "0 1\n", abscissae(100), "", 0},
        {"exactly 100 points", points(100), "0.5\n",
         "NODI.DAT:1: warning: the result at 0.5 is NaN: in term 1 the product of the (x - X(j)) leaves the "
         "single-precision range at data point 36 (line 36): use fewer points, or rescale or shift the "
         "abscissae (to -1..1, say)\n",
         3},
    });
}

// `n` points, the lines `bad` (from 1) not a number.
std::string points_with_errors(int n, std::initializer_list<int> bad) {
    std::string text;
    for (int k = 0; k < n; ++k) {
        const bool wrong = std::find(bad.begin(), bad.end(), k + 1) != bad.end();
        text += wrong ? "5l 1\n" : std::to_string(k) + " 1\n";
    }
    return text;
}

// An error and more than 100 records: both said, the summary with the status
// a run ends with, and the one it ends with once the errors are mended; past
// the 100th record, the errors a run never reaches. Each as a run finds it.
TEST(CheckMode, SaysAnErrorAndTooManyRecordsBoth) {
    struct Case {
        const char* what;
        std::string data;
        std::string abscissae;
        std::string err;
        std::string out;
        int run_status;
        std::string mended;  // DATA.DAT with its errors mended, or empty
    };
    const std::string too_many = "DATA.DAT:101: error: more than 100 data points: a run reads at most 100\n";
    const std::string bad_51 = "DATA.DAT:51:1: error: not a number: '5l'\n";
    const std::string one_abscissa = "NODI.DAT: a run reads 1 abscissa\n";
    const Case cases[] = {
        {"an error on line 51 of 120 points", points_with_errors(120, {51}), "1\n", bad_51 + too_many,
         "DATA.DAT: a run reads 50 data points, then a read fails on line 51; and more than 100 data "
         "points\n" +
             one_abscissa +
             "a run stops with status 1: DATA.DAT is not conforming (line 51); once line 51 is mended, it "
             "stops with status 161: DATA.DAT holds more than 100 data points\n",
         1, points(120)},
        {"errors on lines 51 and 60", points_with_errors(120, {51, 60}), "1\n",
         bad_51 + "DATA.DAT:60:1: error: not a number: '5l'\n" + too_many,
         "DATA.DAT: a run reads 50 data points, then a read fails on line 51; 1 more error after it; and "
         "more than 100 data points\n" +
             one_abscissa +
             "a run stops with status 1: DATA.DAT is not conforming (line 51); once its 2 errors before line "
             "101 are mended, it stops with status 161: DATA.DAT holds more than 100 data points\n",
         1, points(120)},
        {"an error, 100 points and a blank line", points_with_errors(100, {51}) + "\n", "1\n",
         bad_51 + "DATA.DAT:101: error: more than 100 data points: a run reads at most 100\nDATA.DAT:101" +
             kBlankNote,
         "DATA.DAT: a run reads 50 data points, then a read fails on line 51; and more than 100 data "
         "points\n" +
             one_abscissa +
             "a run stops with status 1: DATA.DAT is not conforming (line 51); once line 51 is mended, it "
             "stops with status 161: DATA.DAT holds more than 100 data points\n",
         1, points(100) + "\n"},
        {"an error on line 51 of 100 points", points_with_errors(100, {51}), "1\n", bad_51,
         "DATA.DAT: a run reads 50 data points, then a read fails on line 51\n" + one_abscissa +
             "a run stops with status 1: DATA.DAT is not conforming (line 51)\n",
         1, ""},
        {"an error past the 100th point", points_with_errors(120, {110}), "1\n",
         too_many + "DATA.DAT:110:1: error: not a number: '5l'\n",
         "DATA.DAT: more than 100 data points; 1 more error after them\n" + one_abscissa +
             "a run stops with status 161: DATA.DAT holds more than 100 data points\n",
         161, ""},
        {"an error on line 2 of 150 abscissae", "0 1\n", "0\nx\n" + abscissae(148),
         "NODI.DAT:2:1: error: not a number: 'x'\n"
         "NODI.DAT:101: error: more than 100 abscissae: a run reads at most 100\n",
         "DATA.DAT: a run reads 1 data point\n"
         "NODI.DAT: a run reads 1 abscissa, then a read fails on line 2; and more than 100 abscissae\n"
         "a run stops with status 1: NODI.DAT is not conforming (line 2); once line 2 is mended, it stops "
         "with status 161: NODI.DAT holds more than 100 abscissae\n",
         1, ""},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const Outcome checked = check_in(dir, {"", c.data, c.abscissae, "", 0});
        EXPECT_EQ(checked.err, c.err) << c.what;
        EXPECT_EQ(checked.out, c.out) << c.what;
        EXPECT_EQ(checked.status, 1) << c.what;
        EXPECT_EQ(harness::run_korvante(dir.path()).status, c.run_status) << c.what;
        if (c.mended.empty()) continue;
        dir.write("DATA.DAT", c.mended);
        const Outcome mended = harness::run_korvante_with(dir.path(), {"--check"});
        EXPECT_EQ(last_line_of(mended.out),
                  "a run stops with status 161: DATA.DAT holds more than 100 data points\n")
            << c.what;
        EXPECT_EQ(harness::run_korvante(dir.path()).status, 161) << c.what;
    }
}

#ifndef KORVANTE_EXE
// A FIFO in an input's place is named as such and never opened: the check
// neither waits on it nor takes bytes a run should read.
TEST(CheckMode, NeverOpensAFifo) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo((dir.path() / "DATA.DAT").c_str(), 0600), 0);
    dir.write("NODI.DAT", "1\n");
    const Outcome checked = harness::run_korvante_with(dir.path(), {"--check"});
    EXPECT_EQ(
        checked.err,
        "DATA.DAT: warning: not a regular file but a FIFO or a device: the check does not read it, so as "
        "never to wait on it or take bytes a run should read\n");
    EXPECT_EQ(checked.out,
              "DATA.DAT: not read: a FIFO or a device\nNODI.DAT: a run reads 1 abscissa\n"
              "a run reads DATA.DAT from a FIFO or a device: what it makes of it cannot be checked\n");
    EXPECT_EQ(checked.status, 3);
}
#endif

#ifndef KORVANTE_EXE
// A summary that does not reach standard output (a full device) is no verdict.
TEST(CheckMode, FailsWhenTheSummaryCannotBeWritten) {
    ScratchDir dir;
    dir.write("DATA.DAT", "0 1\n");
    dir.write("NODI.DAT", "0\n");
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    support::Launch launch;
    launch.argv = {KORVANTE_BINARY, "--check"};
    launch.directory = dir.path();
    launch.standard_output = full;
    const Outcome checked = support::run(launch);
    close(full);
    EXPECT_EQ(checked.status, 4);
    EXPECT_EQ(checked.err, "korvante: error: the summary could not be written to standard output\n");
}
#endif

// With the processor's faults passed on, a run beyond the capacity ends by
// the fault itself, and the check says so.
TEST(CheckMode, PredictsTheBoundsFaultPassedOn) {
    ScratchDir dir;
    dir.write("DATA.DAT", "0 1\n");
    dir.write("NODI.DAT", abscissae(101));
    const std::vector<std::string> passed_on = {"FOR_IGNORE_EXCEPTIONS=1"};
    const Outcome checked =
        harness::run_korvante_with(dir.path(), {"--check"}, harness::Privileges::as_is, passed_on);
    EXPECT_EQ(checked.out.substr(checked.out.rfind("a run stops")),
              "a run stops with status 140: NODI.DAT holds more than 100 abscissae\n");
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(harness::run_korvante(dir.path(), passed_on).status, 140);

    // Past an error, the status once it is mended.
    dir.write("NODI.DAT", "x\n" + abscissae(101));
    EXPECT_EQ(
        last_line_of(
            harness::run_korvante_with(dir.path(), {"--check"}, harness::Privileges::as_is, passed_on).out),
        "a run stops with status 1: NODI.DAT is not conforming (line 1); once line 1 is mended, it stops "
        "with status 140: NODI.DAT holds more than 100 abscissae\n");
}

// A refusal to read one of the files: the lines on each stream, and status 1.
void expect_refusal(const Outcome& outcome, const std::string& err, const std::string& out) {
    EXPECT_EQ(outcome.err, err);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, out);
}

// A file that cannot be opened is reported, and the other is still read.
TEST(CheckMode, ReportsAFileItCannotOpenAndGoesOn) {
    ScratchDir missing_data;
    expect_refusal(check_in(missing_data, {"", kAbsent, "1\n2 3\n", "", 0}),
                   "DATA.DAT: error: no such file\n"
                   "NODI.DAT:2:3: warning: more than one value on the line: a run takes 2 and ignores '3'\n",
                   "DATA.DAT: a run cannot open it\n"
                   "NODI.DAT: a run reads 2 abscissae\n"
                   "a run stops with status 29: it cannot open DATA.DAT\n");

    ScratchDir directory;
    std::filesystem::create_directory(directory.path() / "NODI.DAT");
    expect_refusal(check_in(directory, {"", "0 1\n", kAbsent, "", 0}),
                   "NODI.DAT: error: a directory, not a file\n",
                   "DATA.DAT: a run reads 1 data point\n"
                   "NODI.DAT: a run cannot open it\n"
                   "a run stops with status 9: it cannot open NODI.DAT\n");
}

#ifndef KORVANTE_EXE
// A name in other letter case is no name to a run here; the check says so.
TEST(CheckMode, NotesANameInAnotherCase) {
    ScratchDir dir;
    dir.write("data.dat", "0 1\n");
    dir.write("NODI.DAT", "1\n");
    const Outcome checked = harness::run_korvante_with(dir.path(), {"--check"});
    EXPECT_EQ(
        checked.err,
        "DATA.DAT: error: no such file\n"
        "DATA.DAT: note: 'data.dat' is there, in other letter case: a run opens DATA.DAT only; rename it: "
        "mv data.dat DATA.DAT\n");
    EXPECT_EQ(checked.status, 1);
}
#endif

// A file its user may not read is named, as a run would stop on it (9).
TEST(CheckMode, NamesAFileItMayNotRead) {
    KORVANTE_SKIP_UNLESS_PRIVILEGES_CAN_BE_DROPPED();
    ScratchDir dir(support::Access::everyone);
    dir.write("DATA.DAT", "0 1\n");
    dir.write("NODI.DAT", "1\n");
    std::filesystem::permissions(dir / "DATA.DAT", std::filesystem::perms::none);
    expect_refusal(harness::run_korvante_with(dir.path(), {"--check"}, harness::Privileges::dropped),
                   "DATA.DAT: error: the file cannot be read: permission denied\n",
                   "DATA.DAT: a run cannot open it\n"
                   "NODI.DAT: a run reads 1 abscissa\n"
                   "a run stops with status 9: it cannot open DATA.DAT\n");
}

// A directory's name goes into a run's name field of 256 characters: a path
// that fills it is read, one character more is refused for each file.
TEST(CheckMode, TakesAPathThatFillsTheNameFieldAndNoLonger) {
    ScratchDir dir;
    const std::string base = dir.path().string();
    ASSERT_LT(base.size(), 200u) << base;
    for (const std::size_t length : {256u, 257u}) {
        // base/NAME/DATA.DAT, the name chosen for the whole to be `length` long
        const std::filesystem::path inner = dir / std::string(length - base.size() - 10, 'd');
        std::filesystem::create_directory(inner);
        harness::write_file(inner / "DATA.DAT", "0 1\n");
        harness::write_file(inner / "NODI.DAT", "0\n");
        ASSERT_EQ((inner / "DATA.DAT").string().size(), length);
        const program::CheckOutcome outcome = program::check_input_files(inner.string());
        if (length == 256) {
            EXPECT_EQ(outcome.messages, "");
            EXPECT_EQ(outcome.exit_status, 0);
        } else {
            EXPECT_EQ(outcome.messages,
                      "DATA.DAT: error: the path is longer than 256 characters\n"
                      "NODI.DAT: error: the path is longer than 256 characters\n");
            EXPECT_EQ(outcome.exit_status, 1);
        }
    }
}

// A read the platform refuses stops a run as a rejected input does (its read
// status is 39); the check names the line it could not read.
TEST(CheckMode, NamesALineThePlatformWillNotRead) {
    ScratchDir dir;
    dir.write("DATA.DAT", "0 1\n");
    dir.write("NODI.DAT", "1\n");
    frame::platform::plan_file_failure(frame::platform::FileCall::read, EIO);
    const program::CheckOutcome outcome = program::check_input_files(dir.path().string());
    EXPECT_EQ(outcome.messages, "DATA.DAT:1: error: the file cannot be read\n");
    EXPECT_EQ(outcome.fate, "a run stops with status 1: DATA.DAT is not conforming (line 1)\n");
    EXPECT_EQ(outcome.exit_status, 1);
}

// A close the platform refuses after the file was read through: the check
// names it on the file and goes on, and a run, whose close of the file would
// be refused alike, ends with the CLOSE error.
TEST(CheckMode, NamesAFileThePlatformWillNotClose) {
    struct CloseRow {
        int passing;  // closes let through first
        const char* messages;
        const char* summary;
    };
    const CloseRow rows[] = {
        {0, "DATA.DAT: error: the file cannot be closed: Input/output error\n",
         "DATA.DAT: a run reads 2 data points, then cannot close it\n"
         "NODI.DAT: a run reads 1 abscissa\n"
         "a run stops with status 28: it cannot close DATA.DAT\n"},
        {1, "NODI.DAT: error: the file cannot be closed: Input/output error\n",
         "DATA.DAT: a run reads 2 data points\n"
         "NODI.DAT: a run reads 1 abscissa, then cannot close it\n"
         "a run stops with status 28: it cannot close NODI.DAT\n"},
    };
    for (const CloseRow& row : rows) {
        ScratchDir dir;
        dir.write("DATA.DAT", "0 1\n1 3\n");
        dir.write("NODI.DAT", "1\n");
        frame::platform::plan_file_failure(frame::platform::FileCall::close, EIO, row.passing);
        const program::CheckOutcome outcome = program::check_input_files(dir.path().string());
        EXPECT_EQ(outcome.messages, row.messages) << row.passing;
        EXPECT_EQ(outcome.summary, row.summary) << row.passing;
        EXPECT_EQ(outcome.exit_status, 1) << row.passing;
    }
}

// 30 points of a wave, too many for single precision near the ends.
const char kWave[] =
    "0 1.0\n1 0.9801\n2 0.9211\n3 0.8253\n4 0.6967\n5 0.5403\n6 0.3624\n7 0.17\n8 -0.0292\n9 -0.2272\n"
    "10 -0.4161\n11 -0.5885\n12 -0.7374\n13 -0.8569\n14 -0.9422\n15 -0.99\n16 -0.9983\n17 -0.9668\n"
    "18 -0.8968\n19 -0.791\n20 -0.6536\n21 -0.4903\n22 -0.3073\n23 -0.1122\n24 0.0875\n25 0.2837\n"
    "26 0.4685\n27 0.6347\n28 0.7756\n29 0.8855\n";

// Inputs a run accepts with a result that was probably not meant.
TEST(CheckMode, WarnsAboutInputARunAcceptsSilently) {
    expect_rows({
        {"decimal commas", "0,5 1\n1,5 2\n", "1\n",
         "DATA.DAT:1:5: warning: '1' left on the line: a run takes X = 0 and Y = 5 and ignores it; "
         "decimal commas separate values: run korvante --fix, or use a decimal point\n"
         "DATA.DAT:2:5: warning: '2' left on the line: a run takes X = 1 and Y = 5 and ignores it; "
         "decimal commas separate values: run korvante --fix, or use a decimal point\n",
         3},
        {"third column", "1 2 3\n2 4.5 6\n", "1\n",
         "DATA.DAT:1:5: warning: '3' left on the line: a run takes X = 1 and Y = 2 and ignores it\n"
         "DATA.DAT:2:7: warning: '6' left on the line: a run takes X = 2 and Y = 4.5 and ignores it\n",
         3},
        {"trailing note", "1 2 # first\n", "1\n",
         "DATA.DAT:1:5: warning: '# first' left on the line: a run takes X = 1 and Y = 2 and ignores it\n",
         3},
        {"two abscissae on a line", "0 1\n", "1.5 2.5\n",
         "NODI.DAT:1:5: warning: more than one value on the line: a run takes 1.5 and ignores '2.5'\n", 3},
        {"decimal comma in the abscissae", "0 1\n", "0,25\n",
         "NODI.DAT:1:3: warning: more than one value on the line: a run takes 0 and ignores '25'; "
         "decimal commas separate values: run korvante --fix, or use a decimal point\n",
         3},
        {"empty data file", "", "1\n", "DATA.DAT: warning: no data points: every result is 0\n", 3},
        {"equal abscissae", "1 2\n2 3\n1e0 4\n", "1\n",
         "DATA.DAT:3: warning: point 3 has the abscissa 1 of point 1 (line 1): every result is infinite or "
         "NaN\n"
         "NODI.DAT:1: warning: the result at 1 is NaN: points 1 and 3 have the same abscissa 1, a zero "
         "denominator: remove one of them (line 3)\n",
         3},
        {"adjacent equal abscissae", "0 1\n0 2\n", "1\n",
         "DATA.DAT:2: warning: point 2 has the abscissa 0 of point 1 (line 1): every result is infinite or "
         "NaN\n"
         "NODI.DAT:1: warning: the result at 1 is infinite: points 1 and 2 have the same abscissa 0, a zero "
         "denominator: remove one of them (line 2)\n"
         "NODI.DAT:1: note: 1 lies outside the data's abscissae, 0 to 0: the result is extrapolated\n",
         3},
        {"decimal comma just before the end of the line", "1 0,5\n", "1\n",
         "DATA.DAT:1:5: warning: '5' left on the line: a run takes X = 1 and Y = 0 and ignores it; "
         "decimal commas separate values: run korvante --fix, or use a decimal point\n",
         3},
        {"decimal comma just before the end of the file", "1 0,5", "1\n",
         "DATA.DAT:1:5: warning: '5' left on the line: a run takes X = 1 and Y = 0 and ignores it; "
         "decimal commas separate values: run korvante --fix, or use a decimal point\n",
         3},
        // 3 correct digits draw no warning, 2 do; "digit" for one.
        {"results with few correct digits", kCurve, kCurveAbscissae,
         "NODI.DAT:3: warning: the result at 0.5, -12.43238, keeps 2 correct digits: the polynomial's value "
         "is -12.50233; use fewer points\n"
         "NODI.DAT:4: warning: the result at 9.9999998E-03, -1.405937, keeps 1 correct digit: the "
         "polynomial's value is -1.389268; use fewer points\n"
         "NODI.DAT:5: warning: the result at 27.5, 3.2289568E-03, keeps 0 correct digits: the polynomial's "
         "value is 6.7481354E-03; use fewer points\n",
         3},
        // At a root the terms cancel to 0, exactly: the run's 0 is right.
        {"a result at a root of the polynomial", "0 -1\n1 1\n", "0.5\n", "", 0},
        {"an exact zero", "-1 -1\n1 1\n", "0\n", "", 0},
        // Far out the terms reach 10^30 and cancel to the value, 4.5 exactly.
        {"extrapolated far along a line", line_points(28), "4.5\n",
         "NODI.DAT:1: warning: the result at 4.5, 1.0107904E+27, keeps 0 correct digits: the polynomial's "
         "value is "
         "4.5; use fewer points\n"
         "NODI.DAT:1: note: 4.5 lies outside the data's abscissae, 0 to 1: the result is extrapolated\n",
         3},
        // Half of 65 * 2^-149 between two subnormals: the value's own digits.
        {"a value between two subnormals", "0 0\n9.5367432E-07 9.1084e-44\n", "4.7683716E-07\n",
         "NODI.DAT:1: warning: the result at 4.7683716E-07, 4.4841551E-44, keeps 1 correct digit: the "
         "polynomial's value is 4.55422E-44; use fewer points\n",
         3},
        {"null value", "1,,\n", "1\n",
         "DATA.DAT:1: warning: no value for Y (a null value or a slash): a run leaves it at 0\n", 3},
        {"slash", "1.5 /\n", "/\n",
         "DATA.DAT:1: warning: no value for Y (a null value or a slash): a run leaves it at 0\n"
         "NODI.DAT:1: warning: no value for the abscissa (a null value or a slash): a run leaves it at 0\n",
         3},
        {"comment line of slashes", "// measured\n1 2\n", "1\n",
         std::string(
             "DATA.DAT:1: warning: no value for X and Y (a null value or a slash): a run leaves them at 0\n"
             "DATA.DAT:1") +
             kCommentNote,
         3},
        {"words read as logical values", "Temperature Force\n1 2\n3 .true.\n", "1\n",
         "DATA.DAT:1:1: warning: 'Temperature' is read as a logical value, -1: a header line?\n"
         "DATA.DAT:1:13: warning: 'Force' is read as a logical value, 0: a header line?\n"
         "DATA.DAT:3:3: warning: '.true.' is read as a logical value, -1\n",
         3},
        // Results of few correct digits: the 30 points of a wave give 3
        // correct digits at 1.5, which is enough, 2 at 0.5 and 1 at 0.01.
        {"few correct digits", kWave, "1.5\n0.5\n0.01\n",
         "NODI.DAT:2: warning: the result at 0.5, -12.43238, keeps 2 correct digits: the polynomial's value "
         "is -12.50233; use fewer points\n"
         "NODI.DAT:3: warning: the result at 9.9999998E-03, -1.405937, keeps 1 correct digit: the "
         "polynomial's value is -1.389268; use fewer points\n",
         3},
        // The polynomial is 0 there, exactly, and so is the run's result.
        {"a root the run finds exactly", "-1 1\n1 -1\n", "0\n", "", 0},
        // What the reader discards by its own rules is no surprise.
        {"closing comma and slash", "1 2,\n3 4 /\n", "2 /\n", "", 0},
        {"repeats", "1.5 3\n2*4\n", "2*3\n", "", 0},
    });
}

// What exports and editors put in tables: each drawn note or warning.
TEST(CheckMode, NamesWhatExportsAndEditorsLeave) {
    const std::string one_point = "0 1\n";
    expect_rows({
        {"UTF-16",
         std::string("\xFF\xFE"
                     "0\0 \0"
                     "1\0\n\0",
                     10),
         "1\n",
         "DATA.DAT:1:1: error: not a number: '\\xFF\\xFE0\\x00'\n"
         "DATA.DAT:1: note: the file is UTF-16 (an editor's \"Unicode\" save): run korvante --fix, or "
         "save it as UTF-8 or ANSI\n"
         "DATA.DAT:2:1: error: not a number: '\\x00'\n",
         1},
        {"Unicode minus", one_point,
         "\xE2\x88\x92"
         "1.5\n",
         "NODI.DAT:1:1: error: not a number: '\\xE2\\x88\\x921.5'\n"
         "NODI.DAT:1: note: a Unicode minus sign (U+2212): run korvante --fix, or write the ASCII '-'\n",
         1},
        {"non-breaking space",
         "0\xC2\xA0"
         "1\n",
         "1\n",
         "DATA.DAT:1:1: error: not a number: '0\\xC2\\xA01'\n"
         "DATA.DAT:1: note: a non-breaking space: run korvante --fix, or use a plain blank between values\n",
         1},
        {"unit suffix", "0 12.5mm\n", "1\n",
         "DATA.DAT:1:3: error: not a number: '12.5mm'\n"
         "DATA.DAT:1: note: a unit after the number? a run reads numbers only: write 12.5 alone\n",
         1},
        {"quotes around every value", "\"0\"\t\"1\"\n", "1\n",
         "DATA.DAT:1:1: error: a quoted string where a number is wanted: '0'\n"
         "DATA.DAT:1: note: quotes around values: a run reads numbers only; run korvante --fix, or save the "
         "file without them\n",
         1},
        {"thousands separator", "1,234.5 2\n", "1\n",
         "DATA.DAT:1:9: warning: '2' left on the line: a run takes X = 1 and Y = 234.5 and ignores it; a "
         "thousands separator? write the number without it\n",
         3},
        {"a pair in parentheses", "(0,1)\n(1,3)\n", "0.5\n",
         "DATA.DAT:1: warning: the point begun on this line ends on line 2: a run takes X = 0 and Y = 1\n",
         3},
        {"a date", "2024-01 5\n2024-02 7\n", "202.4\n",
         "DATA.DAT:1:1: warning: '2024-01' is read with its sign as an exponent, 202.4: a date? a run reads "
         "numbers only\n"
         "DATA.DAT:2:1: warning: '2024-02' is read with its sign as an exponent, 20.24: a date? a run reads "
         "numbers only\n",
         3},
        {"a point over two lines", "0\n1\n2 3\n", "1\n",
         "DATA.DAT:1: warning: the point begun on this line ends on line 2: a run takes X = 0 and Y = 1\n",
         3},
        {"a pair in a point", "(1.5,2.5) 3\n", "1.5\n",
         "DATA.DAT:1: warning: a pair in parentheses, '(1.5,2.5)': a run takes X = 1.5 and Y = 3; write the "
         "point as two numbers\n",
         3},
    });
}

// The summary says how much a run reads and how it would end.
TEST(CheckMode, SummarisesWhatARunWouldDo) {
    struct Summary {
        Row row;
        std::string out;
    };
    const Summary cases[] = {
        {{"normal", "0 1\n1 3\n2 9\n", "1.5\n", "", 0},
         "DATA.DAT: a run reads 3 data points\nNODI.DAT: a run reads 1 abscissa\n"
         "RESULTS.DAT: 1 result; correct digits 7: 1\n"
         "a run reads both files and runs normally\n"},
        {{"rejected", "0 1\nx\n1 2\ny\n", "1\n2\n", "", 1},
         "DATA.DAT: a run reads 1 data point, then a read fails on line 2; 1 more error after it\n"
         "NODI.DAT: a run reads 2 abscissae\n"
         "a run stops with status 1: DATA.DAT is not conforming (line 2)\n"},
        {{"few correct digits", kCurve, kCurveAbscissae, "", 3},
         "DATA.DAT: a run reads 30 data points\nNODI.DAT: a run reads 5 abscissae\n"
         "RESULTS.DAT: 5 results; correct digits 7: 1, 3: 1, 2: 1, 1: 1, 0: 1\n"
         "a run ends normally, but 3 of 5 results have fewer than 3 correct digits\n"},
        {{"NaN and infinite", "0 1\n0 2\n", "1\n0\n", "", 3},
         "DATA.DAT: a run reads 2 data points\nNODI.DAT: a run reads 2 abscissae\n"
         "RESULTS.DAT: 2 results; 1 NaN; 1 infinite\n"
         "a run ends normally, but 1 of 2 results is NaN and 1 is infinite\n"},
        {{"a root found exactly", "0 -1\n1 1\n", "0.5\n0.25\n", "", 0},
         "DATA.DAT: a run reads 2 data points\nNODI.DAT: a run reads 2 abscissae\n"
         "RESULTS.DAT: 2 results; correct digits 7: 2\n"
         "a run reads both files and runs normally\n"},
        {{"warnings about the input only", "1 2 3\n", "1\n", "", 3},
         "DATA.DAT: a run reads 1 data point\nNODI.DAT: a run reads 1 abscissa\n"
         "RESULTS.DAT: 1 result; correct digits 7: 1\n"
         "a run ends normally, but see the warnings about its input\n"},
        {{"too many", "0 1\n", abscissae(101), "", 1},
         "DATA.DAT: a run reads 1 data point\nNODI.DAT: more than 100 abscissae\n"
         "a run stops with status 161: NODI.DAT holds more than 100 abscissae\n"},
    };
    for (const Summary& c : cases) {
        ScratchDir dir;
        const Outcome outcome = check_in(dir, c.row);
        EXPECT_EQ(outcome.out, c.out) << c.row.what;
        EXPECT_EQ(outcome.status, c.row.status) << c.row.what;
    }
}

// The check reads and nothing else: no run log, no results, the inputs as
// they were; and a run can go on while the check holds its files.
TEST(CheckMode, WritesNothingAndLocksNothing) {
    ScratchDir dir;
    dir.write("DATA.DAT", "0 1\n1 3\n2 9\n");
    dir.write("NODI.DAT", "1.5\n");
    const Outcome checked = harness::run_korvante_with(dir.path(), {"--check"});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(harness::listing(dir.path()), (std::vector<std::string>{"DATA.DAT", "NODI.DAT"}));

    // A run holds its input with a write lock, as a concurrent run would:
    // the check is not refused, and says that a run would be.
    const int held = open((dir.path() / "DATA.DAT").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
    const Outcome beside_a_lock = harness::run_korvante_with(dir.path(), {"--check"});
#ifdef KORVANTE_EXE
    // A Linux lock is no part of Windows' sharing: neither a run nor the check meets it.
    EXPECT_EQ(beside_a_lock.status, 0) << beside_a_lock.err;
#else
    EXPECT_EQ(beside_a_lock.status, 1);
    EXPECT_EQ(beside_a_lock.err.rfind("DATA.DAT: error: another program holds a lock on it", 0), 0u)
        << beside_a_lock.err;
#endif
    close(held);

    // And a run goes on while a connection for inspection is held.
    const std::string name = (dir.path() / "DATA.DAT").string();
    const frame::InspectConnection connection = frame::connect_unit_to_inspect(11, name.data(), name.size());
    ASSERT_EQ(connection.refusal, frame::InspectRefusal::none);
    const Outcome run = harness::run_korvante_with(dir.path(), {});
    frame::disconnect_unit(11);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(harness::read_file(dir.path() / "RESULTS.DAT"), "   1.500000       5.500000    \r\n");
}

// The outputs a run opens, predicted without creating, writing or locking
// anything: the error names the diagnostic the run then ends with.
struct OutputFault {
    const char* what;
    std::function<void(const ScratchDir&)> arrange;
    std::string err;
    int run_status;
    harness::Privileges privileges;
};

void expect_output_faults(const std::vector<OutputFault>& faults) {
    for (const OutputFault& fault : faults) {
        ScratchDir dir(support::Access::everyone);
        dir.write("DATA.DAT", "0 1\n1 3\n2 9\n");
        dir.write("NODI.DAT", "1.5\n");
        fault.arrange(dir);
        const std::vector<std::string> before = harness::listing(dir.path());
        const Outcome checked = harness::run_korvante_with(dir.path(), {"--check"}, fault.privileges);
        EXPECT_EQ(checked.err.substr(0, checked.err.find('\n') + 1), fault.err) << fault.what;
        EXPECT_EQ(checked.status, 1) << fault.what;
        EXPECT_EQ(checked.out.substr(checked.out.rfind("a run stops")),
                  "a run stops with status " + std::to_string(fault.run_status) + ": it cannot write " +
                      fault.err.substr(0, fault.err.find(':')) + "\n")
            << fault.what;
        EXPECT_EQ(harness::listing(dir.path()), before) << fault.what;
        const Outcome run =
            harness::run_korvante(dir.path(), {"FOR_DISABLE_STACK_TRACE=1"}, fault.privileges);
        EXPECT_EQ(run.status, fault.run_status) << fault.what << run.err;
        // The note after the error names the run's own first line.
        std::string first = run.err.substr(0, run.err.find('\n'));
        while (!first.empty() && first.back() == '\r') first.pop_back();
        EXPECT_EQ(checked.err.substr(fault.err.size()),
                  fault.err.substr(0, fault.err.find(':')) + ": note: a run's first message: " + first + "\n")
            << fault.what;
    }
}

TEST(CheckMode, PredictsTheOutputsARunOpens) {
    const auto as_is = harness::Privileges::as_is;
    expect_output_faults({
        {"a directory for RESULTS.DAT",
         [](const ScratchDir& dir) { std::filesystem::create_directory(dir / "RESULTS.DAT"); },
         "RESULTS.DAT: error: a directory, not a file: a run stops with status 9\n", 9, as_is},
        {"a directory for the run log",
         [](const ScratchDir& dir) { std::filesystem::create_directory(dir / "KORVANTE.LOG"); },
         "KORVANTE.LOG: error: a directory, not a file: a run stops with status 9\n", 9, as_is},
    });
}

TEST(CheckMode, PredictsTheOutputsThisUserMayNotWrite) {
    KORVANTE_SKIP_UNLESS_PRIVILEGES_CAN_BE_DROPPED();
    using std::filesystem::perms;
    const auto dropped = harness::Privileges::dropped;
    expect_output_faults({
        {"a read-only RESULTS.DAT",
         [](const ScratchDir& dir) {
             dir.write("RESULTS.DAT", "");
             std::filesystem::permissions(dir / "RESULTS.DAT",
                                          perms::owner_read | perms::group_read | perms::others_read);
         },
         "RESULTS.DAT: error: read-only for this user: a run opens it, and its first write fails: a run "
         "stops "
         "with status 38\n",
         38, dropped},
        {"a RESULTS.DAT this user may not read or write",
         [](const ScratchDir& dir) {
             dir.write("RESULTS.DAT", "");
             std::filesystem::permissions(dir / "RESULTS.DAT", perms::none);
         },
         "RESULTS.DAT: error: this user may not read it, and a run opens it to read and write: a run stops "
         "with status 9\n",
         9, dropped},
        {"a write-only log",
         [](const ScratchDir& dir) {
             dir.write("KORVANTE.LOG", "");
             std::filesystem::permissions(dir / "KORVANTE.LOG",
                                          perms::owner_write | perms::group_write | perms::others_write);
         },
         "KORVANTE.LOG: error: this user may not read it, and a run opens it to read its last bytes and "
         "append: a run stops with status 9\n",
         9, dropped},
#ifndef KORVANTE_EXE
        // Windows has no test of a directory's permission short of creating a
        // file in it: there the check does not predict this one.
        {"a directory where the log cannot be created",
         [](const ScratchDir& dir) {
             std::filesystem::permissions(dir.path(), perms::owner_all | perms::group_read |
                                                          perms::group_exec | perms::others_read |
                                                          perms::others_exec);
         },
         "KORVANTE.LOG: error: its directory does not let this user create it: a run stops with status 9\n",
         9, dropped},
#endif
    });
}

#ifndef KORVANTE_EXE
// A run holds RESULTS.DAT through its lock: the check looks at the lock
// without taking it, and a run meets it (30).
TEST(CheckMode, PredictsAnOutputHeldByAnotherRun) {
    int held = -1;
    expect_output_faults({
        {"RESULTS.DAT held",
         [&held](const ScratchDir& dir) {
             dir.write("RESULTS.DAT", "");
             held = open((dir.path() / "RESULTS.DAT").c_str(), O_RDWR);
             struct flock lock {};
             lock.l_type = F_WRLCK;
             lock.l_whence = SEEK_SET;
             ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
         },
         "RESULTS.DAT: error: another run holds it (its lock): a run stops with status 30\n", 30,
         harness::Privileges::as_is},
    });
    close(held);
}
#endif

// The check's texts have room of a fixed size: two full files, each line
// drawing its longest messages, come out whole up to the caps on each file's
// messages, and a line counts the rest. Both files full of warnings, the
// second with its notes of their own; both full of errors, each with two
// notes.
TEST(CheckMode, SaysTheLongestMessagesOfTwoFullFilesUpToTheCaps) {
    const std::string bytes(60, '\xE9');
    std::string shown;
    for (int k = 0; k < 40; ++k) shown += "\\xE9";
    const char kDecimal[] = "; decimal commas separate values: run korvante --fix, or use a decimal point\n";
    std::string data, abscissae;
    std::vector<std::string> data_lines, abscissa_lines;
    for (int line = 1; line <= 100; ++line) {
        data += "T,," + bytes + " 1,5\n";
        const std::string at = "DATA.DAT:" + std::to_string(line);
        data_lines.push_back(at +
                             ": warning: no value for Y (a null value or a slash): a run leaves it at 0\n");
        data_lines.push_back(at + ":1: warning: 'T' is read as a logical value, -1" +
                             (line == 1 ? ": a header line?" : "") + "\n");
        data_lines.push_back(at + ":4: warning: '" + shown +
                             "' left on the line: a run takes X = -1 and Y = 0 and ignores it" + kDecimal);
    }
    for (int line = 1; line <= 100; ++line) {
        abscissae += ", 1,5 " + bytes + "\n";
        const std::string at = "NODI.DAT:" + std::to_string(line);
        abscissa_lines.push_back(
            at +
            ": warning: no value for the abscissa (a null value or a slash): a run leaves "
            "it at 0\n");
        abscissa_lines.push_back(
            at + ":3: warning: more than one value on the line: a run takes 0 and ignores '1,5 " +
            shown.substr(0, 4 * 36) + "'" + kDecimal);
    }
    std::string warned;
    for (std::size_t k = 0; k < 50; ++k) warned += data_lines[k];
    // 300 warnings on the lines, 4950 pairs of equal abscissae.
    warned += "DATA.DAT: note: 5200 more warnings not shown\n";
    for (std::size_t k = 0; k < 50; ++k) warned += abscissa_lines[k];
    for (int line = 1; line <= 50; ++line) {
        warned += "NODI.DAT:" + std::to_string(line) +
                  ": note: 0 lies outside the data's abscissae, -1 to -1: the result is extrapolated\n";
    }
    // 200 on the lines, 100 NaN results, 100 abscissae outside the data's.
    warned += "NODI.DAT: note: 250 more warnings (100 NaN results, 150 others) and 50 more notes not shown\n";

    // Each read begins on a line of its own and fails on the next, on 40
    // bytes and a lone carriage return: the error, where its read began, the
    // likely cause.
    const std::string fault = std::string(38, '\xE9') + "\r3";
    const std::string fault_shown = shown.substr(0, 4 * 38) + "\\x0D3";
    std::string bad_data, bad_abscissae, errors;
    for (const char* label : {"DATA.DAT", "NODI.DAT"}) {
        const bool points = std::string(label) == "DATA.DAT";
        for (int read = 1; read <= 100; ++read) {
            (points ? bad_data : bad_abscissae) += (points ? "1\n" : "\n") + fault + (points ? " 1\n" : "\n");
            if (read > 50) continue;
            const std::string begun = std::string(label) + ":" + std::to_string(2 * read - 1);
            const std::string failed = std::string(label) + ":" + std::to_string(2 * read);
            errors += failed + ":1: error: not a number: '" + fault_shown + "'\n";
            errors += begun + ": note: the read of " + (points ? "data point " : "abscissa ") +
                      std::to_string(read) + " began on this line\n";
            errors +=
                failed +
                ": note: lines end with a carriage return alone: a run sees one line; save it with LF or "
                "CR LF line ends" +
                (kShellTools ? std::string(", or run tr '\\r' '\\n' < ") + label + " > " + label + ".new"
                             : std::string()) +
                "\n";
        }
        errors += std::string(label) + ": note: 50 more errors and 100 more notes not shown\n";
    }
    expect_rows({{"two files full of warnings", data, abscissae, warned, 3},
                 {"two files full of errors", bad_data, bad_abscissae, errors, 1}});
}

// `n` lines "K 1 9", each with a warning on the 9 a run leaves; the warnings
// of the first `shown` lines go to `err`.
std::string third_columns(int n, int shown, std::string& err) {
    std::string data;
    for (int line = 1; line <= n; ++line) {
        const std::string k = std::to_string(line);
        data += k + " 1 9\n";
        if (line <= shown)
            err += "DATA.DAT:" + k + ":" + std::to_string(k.size() + 4) +
                   ": warning: '9' left on the line: a run takes X = " + k + " and Y = 1 and ignores it\n";
    }
    return data;
}

std::string outside_note(int line, const std::string& x, const char* range) {
    return "NODI.DAT:" + std::to_string(line) + ": note: " + x + " lies outside the data's abscissae, " +
           range + ": the result is extrapolated\n";
}

// The caps on both sides: 50 errors and warnings come out whole, a 51st is
// counted; the same for 50 notes of their own. A note goes with its message,
// shown or not, and counts against no cap; notes never against the warnings'.
TEST(CheckMode, CountsTheMessagesBeyondTheCap) {
    std::string fifty, fifty_one;
    const std::string data_50 = third_columns(50, 50, fifty);
    const std::string data_51 = third_columns(51, 50, fifty_one);
    fifty_one += "DATA.DAT: note: 1 more warning not shown\n";

    // The error beyond the cap keeps its note.
    std::string with_note;
    const std::string data_nan = third_columns(50, 50, with_note) + "nan\n";
    with_note += std::string("DATA.DAT:51:1: error: not a number: 'nan'\nDATA.DAT:51") + kNanNote;

    // Abscissae 2, 3, ... outside the data's 0 to 1: a note each, no warning.
    const auto outside = [](int n, std::string& err) {
        std::string text;
        for (int k = 1; k <= n; ++k) {
            text += std::to_string(k + 1) + "\n";
            if (k <= 50) err += outside_note(k, std::to_string(k + 1), "0 to 1");
        }
        return text;
    };
    std::string notes_50, notes_51;
    const std::string abscissae_50 = outside(50, notes_50);
    const std::string abscissae_51 = outside(51, notes_51);
    notes_51 += "NODI.DAT: note: 1 more note not shown\n";

    // Comment lines of slashes: a warning each, with its note.
    const auto comments = [](int n, std::string& err) {
        std::string text;
        for (int k = 1; k <= n; ++k) {
            text += "// measured\n";
            if (k > 50) continue;
            const std::string at = "NODI.DAT:" + std::to_string(k);
            err +=
                at + ": warning: no value for the abscissa (a null value or a slash): a run leaves it at 0\n";
            err += at + kCommentNote;
        }
        return text;
    };
    std::string with_notes;
    const std::string comments_51 = comments(51, with_notes);
    with_notes += "NODI.DAT: note: 1 more warning and 1 more note not shown\n";

    // 40 warnings on the lines and 60 notes on the results: every warning
    // shown, 50 of the notes.
    std::string under_over;
    std::string mixed;
    for (int k = 1; k <= 60; ++k) {
        const std::string x = std::to_string(k + 1);
        mixed += x + (k <= 40 ? " 9\n" : "\n");
        if (k <= 40)
            under_over += "NODI.DAT:" + std::to_string(k) + ":" + std::to_string(x.size() + 2) +
                          ": warning: more than one value on the line: a run takes " + x +
                          " and ignores '9'\n";
    }
    for (int k = 1; k <= 50; ++k) under_over += outside_note(k, std::to_string(k + 1), "0 to 1");
    under_over += "NODI.DAT: note: 10 more notes not shown\n";

    const std::string two_points = "0 1\n1 3\n";
    expect_rows({{"50 warnings", data_50, "", fifty, 3},
                 {"51 warnings", data_51, "", fifty_one, 3},
                 {"an error with its note beyond the cap", data_nan, "1\n", with_note, 1},
                 {"50 notes", two_points, abscissae_50, notes_50, 0},
                 {"51 notes", two_points, abscissae_51, notes_51, 0},
                 {"the note of a warning not shown", "0 1\n", comments_51, with_notes, 3},
                 {"notes over their cap, warnings under theirs", two_points, mixed, under_over, 3}});
}

// Past the cap, the error a run stops on is still shown, and so is the one it
// stops on once that is mended; the errors after them are counted with the
// rest.
TEST(CheckMode, ShowsTheStoppingErrorBeyondTheCap) {
    std::string at_end;
    std::string data = third_columns(60, 50, at_end) + "x\ny\n";
    at_end += "DATA.DAT:61:1: error: not a number: 'x'\n";
    at_end += "DATA.DAT: note: 1 more error and 10 more warnings not shown\n";

    std::string both;
    std::string long_data = third_columns(60, 50, both) + "x\n" + points(60);
    both += "DATA.DAT:61:1: error: not a number: 'x'\n";
    both += "DATA.DAT:101: error: more than 100 data points: a run reads at most 100\n";
    both += "DATA.DAT: note: 10 more warnings not shown\n";
    expect_rows({{"a long file with errors at its end", data, "1\n", at_end, 1},
                 {"an error and too many points, beyond the cap", long_data, "1\n", both, 1}});
}

// The results of equal data abscissae at 5 (infinite, outside the data's
// range) and at 0 (NaN).
const char kEqualPoints[] = "0 1\n0 2\n";
const char kEqualPointsWarning[] =
    "DATA.DAT:2: warning: point 2 has the abscissa 0 of point 1 (line 1): every result is infinite or NaN\n";

std::string equal_points_result(int line, bool infinite) {
    return "NODI.DAT:" + std::to_string(line) + ": warning: the result at " +
           (infinite ? "5 is infinite" : "0 is NaN") +
           ": points 1 and 2 have the same abscissa 0, a zero denominator: remove one of them (line 2)\n";
}

// Every result that is NaN, infinite or of few correct digits is warned on
// its own line up to the cap, whatever the notes; past it the line counting
// the rest says how many of each kind.
TEST(CheckMode, WarnsOfEveryResultUpToTheCap) {
    std::string thirty = kEqualPointsWarning;
    for (int line = 1; line <= 30; ++line) {
        thirty += equal_points_result(line, true);
        thirty += outside_note(line, "5", "0 to 0");
    }

    // 5 and 0 in turn: 50 of the 60 results warned, each 5 noted.
    std::string in_turn_text;
    std::string in_turn = kEqualPointsWarning;
    for (int line = 1; line <= 60; ++line) {
        const bool at_5 = line % 2 == 1;
        in_turn_text += at_5 ? "5\n" : "0\n";
        if (line <= 50) in_turn += equal_points_result(line, at_5);
        if (at_5) in_turn += outside_note(line, "5", "0 to 0");
    }
    in_turn += "NODI.DAT: note: 10 more warnings (5 NaN results, 5 infinite results) not shown\n";

    // The wave's 30 points: 52 lines with a second value, then results of 2
    // and 1 correct digits and a NaN, all past the cap.
    std::string wave_text, wave;
    for (int line = 1; line <= 52; ++line) {
        wave_text += "1.5 2\n";
        if (line <= 50)
            wave += "NODI.DAT:" + std::to_string(line) +
                    ":5: warning: more than one value on the line: a run takes 1.5 and ignores '2'\n";
    }
    wave_text += "0.5\n0.5\n40\n0.01\n";
    wave += outside_note(55, "40", "0 to 29");
    wave +=
        "NODI.DAT: note: 6 more warnings (1 NaN result, 3 with fewer than 3 correct digits, 2 others) not "
        "shown\n";

    std::string fives;
    for (int line = 1; line <= 30; ++line) fives += "5\n";
    expect_rows({{"thirty infinite results", kEqualPoints, fives, thirty, 3},
                 {"sixty results, NaN and infinite in turn", kEqualPoints, in_turn_text, in_turn, 3},
                 {"results of every kind past the cap", kWave, wave_text, wave, 3}});
    ScratchDir dir;
    const Outcome checked = check_in(dir, {"", kEqualPoints, fives, "", 0});
    EXPECT_NE(checked.out.find("RESULTS.DAT: 30 results; 30 infinite\n"), std::string::npos) << checked.out;
}

// The bundled examples hold nothing to warn about.
TEST(CheckMode, FindsNothingToSayAboutTheExamples) {
    for (const char* example : {"worked", "full", "runge"}) {
        const Outcome outcome =
            harness::run_korvante_with(std::filesystem::path(KORVANTE_EXAMPLES) / example, {"--check"});
        EXPECT_EQ(outcome.err, "") << example;
        EXPECT_EQ(outcome.status, 0) << example;
    }
}

TEST(CheckMode, StandsAlone) {
    ScratchDir dir;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--check", "DATA.DAT"}, std::vector<std::string>{"--help", "--check"}}) {
        const Outcome refused = harness::run_korvante_with(dir.path(), arguments);
        EXPECT_EQ(refused.status, 2);
        const std::string other = arguments[0] == "--check" ? arguments[1] : arguments[0];
        EXPECT_EQ(refused.err, "korvante: unexpected argument '" + other +
                                   "'; --check takes no other argument (see --help)\n");
    }
    EXPECT_TRUE(harness::listing(dir.path()).empty());
}

}  // namespace
