// The real program in scratch directories: every byte it writes, and how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "program/run_facts.h"
#include "tests/support/harness.h"
#include "tests/support/input_generator.h"
#include "tests/support/oracle.h"
#include "tests/support/rounding_ties.h"
#include "tests/support/symbols.h"

namespace {

using harness::Outcome;
using harness::PrivateScratchDir;

constexpr char kReadErrorLine[] = " Il contenuto del file non e' conformeREAD ERROR\r\n";
constexpr int kBoundsStatus = 0xA1;    // 0xC00000A1, as far as the platform keeps it
constexpr int kNotFoundStatus = 0x1D;  // 0xC000001D

const std::string kWorkedLog = std::string(" DATA SET:DATA.DAT") + std::string(248, ' ') + "\r\n" +
                               " NUMBER OF DATA=           3\r\n"
                               " 000  0.0000000E+00  0.1000000E+01\r\n"
                               " 001  0.1000000E+01  0.3000000E+01\r\n"
                               " 002  0.2000000E+01  0.9000000E+01\r\n"
                               " NUMBER OF INTERPOLATED DATA=           1\r\n"
                               " 000  0.1500000E+01  0.5500000E+01\r\n"
                               " \r\n";

struct Points {
    std::vector<float> x, y;
};

std::string data_file(const Points& points) { return generated::data_file(points.x, points.y); }

using generated::abscissa_file;

std::vector<float> interpolated(const Points& points, const std::vector<float>& xi) {
    std::vector<float> yi;
    for (float v : xi) yi.push_back(oracle::interpolate(points.x, points.y, v));
    return yi;
}

// A clean run leaves nothing on the console and ends with status 0.
void expect_clean_end(const Outcome& run) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

// Nothing but the console line: no run log, no results file.
void expect_read_error_stop(const PrivateScratchDir& dir, const Outcome& run) {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kReadErrorLine);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(dir.has(program::kLogFile));
    EXPECT_FALSE(dir.has(program::kResultsFile));
}

TEST(EndToEnd, WorkedExample) {
    PrivateScratchDir dir;
    dir.write(program::kDataFile, "0 1\r\n1 3\r\n2 9\r\n");
    dir.write(program::kAbscissaFile, "1.5\r\n");
    const Outcome run = harness::run_korvante(dir.path());
    expect_clean_end(run);
    EXPECT_EQ(dir.read(program::kResultsFile), "   1.500000       5.500000    \r\n");
    EXPECT_EQ(dir.read(program::kLogFile), kWorkedLog);
    EXPECT_EQ(dir.read(program::kDataFile), "0 1\r\n1 3\r\n2 9\r\n");  // inputs are left alone
}

// Random data sets of every size up to the capacity, compared in full with
// the independent evaluation and the C library's formatting.
TEST(EndToEnd, RandomDataSetsMatchTheIndependentOracle) {
    std::mt19937 engine(4242);
    for (std::size_t n : {1u, 2u, 7u, 33u, 100u}) {
        generated::DataSet set = generated::random_data_set(engine, n, 100 - n + 1);
        const Points points{set.x, set.y};
        const std::vector<float>& xi = set.xi;
        PrivateScratchDir dir;
        dir.write(program::kDataFile, data_file(points));
        dir.write(program::kAbscissaFile, abscissa_file(xi));
        expect_clean_end(harness::run_korvante(dir.path()));
        const std::vector<float> yi = interpolated(points, xi);
        EXPECT_EQ(dir.read(program::kResultsFile), oracle::results_file(xi, yi)) << "n " << n;
        EXPECT_EQ(dir.read(program::kLogFile), oracle::run_record(points.x, points.y, xi, yi)) << "n " << n;
    }
}

// A term on a rounding tie: the program's evaluation rounds it as the
// reference loop does, and both files show 1 where another order of the
// term's operations would show 0.9999999.
TEST(EndToEnd, ATermOnARoundingTieGivesTheStoredOrdersValue) {
    for (const RoundingTie& tie : kRoundingTies) {
        const Points points{{tie.x[0], tie.x[1]}, {tie.y[0], tie.y[1]}};
        PrivateScratchDir dir;
        dir.write(program::kDataFile, data_file(points));
        dir.write(program::kAbscissaFile, abscissa_file({tie.xi}));
        expect_clean_end(harness::run_korvante(dir.path()));
        EXPECT_EQ(dir.read(program::kResultsFile), oracle::results_file({tie.xi}, {tie.value}))
            << order_name(tie.missed_by);
        EXPECT_EQ(dir.read(program::kLogFile), oracle::run_record(points.x, points.y, {tie.xi}, {tie.value}));
    }
}

TEST(EndToEnd, EmptyDataFileGivesZeroEverywhere) {
    PrivateScratchDir dir;
    dir.write(program::kDataFile, "");
    dir.write(program::kAbscissaFile, "1\n-2.5\n");
    expect_clean_end(harness::run_korvante(dir.path()));
    EXPECT_EQ(dir.read(program::kResultsFile),
              "   1.000000      0.0000000E+00\r\n"
              "  -2.500000      0.0000000E+00\r\n");
    EXPECT_EQ(dir.read(program::kLogFile), oracle::run_record({}, {}, {1.0f, -2.5f}, {0.0f, 0.0f}));
    EXPECT_NE(dir.read(program::kLogFile).find(" NUMBER OF DATA=           0\r\n NUMBER OF INTERPOLATED"),
              std::string::npos);
}

// The results file is still replaced, and left empty.
TEST(EndToEnd, EmptyAbscissaFileLeavesResultsEmpty) {
    PrivateScratchDir dir;
    dir.write(program::kDataFile, "0 1\n1 3\n");
    dir.write(program::kAbscissaFile, "");
    dir.write(program::kResultsFile, "   9.000000       9.000000    \r\nold\r\n");
    expect_clean_end(harness::run_korvante(dir.path()));
    EXPECT_TRUE(dir.has(program::kResultsFile));
    EXPECT_EQ(dir.read(program::kResultsFile), "");
    EXPECT_EQ(dir.read(program::kLogFile), oracle::run_record({0.0f, 1.0f}, {1.0f, 3.0f}, {}, {}));
}

TEST(EndToEnd, ResultsFileWithMoreLinesHoldsOnlyTheNewRecords) {
    PrivateScratchDir dir;
    dir.write(program::kDataFile, "0 1\n1 3\n2 9\n");
    dir.write(program::kAbscissaFile, "0\n1\n2\n");
    std::string old;
    for (int k = 0; k < 50; ++k) old += "  a much longer line that was there before this run  \r\n";
    dir.write(program::kResultsFile, old);
    expect_clean_end(harness::run_korvante(dir.path()));
    EXPECT_EQ(dir.read(program::kResultsFile),
              "  0.0000000E+00   1.000000    \r\n"
              "   1.000000       3.000000    \r\n"
              "   2.000000       9.000000    \r\n");
}

std::string records_of_pairs(int count) {
    std::string text;
    for (int k = 0; k < count; ++k) text += std::to_string(k) + " " + std::to_string(k * k) + "\n";
    return text;
}

TEST(EndToEnd, ExactlyOneHundredRecordsAreAccepted) {
    PrivateScratchDir dir;
    dir.write(program::kDataFile, records_of_pairs(program::kCapacity));
    dir.write(program::kAbscissaFile,
              records_of_pairs(program::kCapacity));  // one value per read: the squares are ignored
    expect_clean_end(harness::run_korvante(dir.path()));
    Points points;
    std::vector<float> xi;
    for (int k = 0; k < program::kCapacity; ++k) {
        points.x.push_back(static_cast<float>(k));
        points.y.push_back(static_cast<float>(k * k));
        xi.push_back(static_cast<float>(k));
    }
    const std::vector<float> yi = interpolated(points, xi);
    EXPECT_EQ(dir.read(program::kLogFile), oracle::run_record(points.x, points.y, xi, yi));
    EXPECT_EQ(dir.read(program::kResultsFile), oracle::results_file(xi, yi));
}

// The subscript check fails before the 101st read, for a record or for a
// blank line after the 100th alike.
TEST(EndToEnd, MoreThanOneHundredRecordsEndWithTheBoundsFault) {
    for (const std::string& tail : {std::string("100 1\n"), std::string("\n")}) {
        PrivateScratchDir dir;
        dir.write(program::kDataFile, records_of_pairs(program::kCapacity) + tail);
        dir.write(program::kAbscissaFile, "1\n");
        const Outcome run = harness::run_korvante(dir.path());
        EXPECT_EQ(run.status, kBoundsStatus);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("forrtl: severe (161): Program Exception - array bounds exceeded\r", 0), 0u)
            << run.err;
        EXPECT_FALSE(dir.has(program::kLogFile));
        EXPECT_FALSE(dir.has(program::kResultsFile));
    }
}

// Each of these inputs makes a read fail or meet the end of the file.
TEST(EndToEnd, RejectedInputPrintsTheMessageAndEndsWithStatusOne) {
    struct Case {
        const char* what;
        const char* data;
        const char* abscissae;
    };
    const Case cases[] = {
        {"trailing blank line", "0 1\n1 3\n\n", "1\n"},
        {"trailing blanks without terminator", "0 1\n1 3\n   ", "1\n"},
        {"second value missing on the last record", "0 1\n1\n", "1\n"},
        {"malformed abscissa", "0 1\n1 3\n", "0.5\n1.5x\n"},
        {"malformed data value", "0 1\nabc 3\n", "1\n"},
        {"overflowing abscissa", "0 1\n", "1e39\n"},
    };
    for (const Case& c : cases) {
        PrivateScratchDir dir;
        dir.write(program::kDataFile, c.data);
        dir.write(program::kAbscissaFile, c.abscissae);
        SCOPED_TRACE(c.what);
        expect_read_error_stop(dir, harness::run_korvante(dir.path()));
    }
}

// The missing abscissa file is found only once the data file has been read:
// a malformed data file is reported first.
TEST(EndToEnd, MissingAbscissaFileIsFoundAfterTheDataFile) {
    PrivateScratchDir dir;
    dir.write(program::kDataFile, "0 1\n1 3\n");
    const Outcome run = harness::run_korvante(dir.path());
    EXPECT_EQ(run.status, kNotFoundStatus);
    EXPECT_EQ(run.out, "");
    const std::string line = "forrtl: severe (29): file not found, unit 21, file " +
                             (dir / program::kAbscissaFile).string() + "\r";
    EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
    EXPECT_FALSE(dir.has(program::kLogFile));
    EXPECT_FALSE(dir.has(program::kResultsFile));

    PrivateScratchDir malformed;
    malformed.write(program::kDataFile, "0 1\n1 x\n");
    expect_read_error_stop(malformed, harness::run_korvante(malformed.path()));
}

TEST(EndToEnd, MissingDataFileIsReportedForUnitEleven) {
    PrivateScratchDir dir;
    dir.write(program::kAbscissaFile, "1\n");
    const Outcome run = harness::run_korvante(dir.path());
    EXPECT_EQ(run.status, kNotFoundStatus);
    const std::string line =
        "forrtl: severe (29): file not found, unit 11, file " + (dir / program::kDataFile).string() + "\r";
    EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
    EXPECT_FALSE(dir.has(program::kLogFile));
}

// The first frame line of a severe diagnostic's traceback: the image column
// and the PC column, whatever way the program was linked.
struct FirstFrame {
    std::string image;
    std::string pc;
};

FirstFrame first_frame(const std::string& err) {
    const std::string header =
        "Image              PC        Routine            Line        Source             \r\n";
    const std::size_t at = err.find(header);
    if (at == std::string::npos) return {};
    const std::string line =
        err.substr(at + header.size(), err.find("\r\n", at + header.size()) - at - header.size());
    if (line.size() < 19) return {};
    return {line.substr(0, 17), line.substr(19, line.find(' ', 19) - 19)};
}

// The routine the symbol tool finds at a PC of the program's image.
std::string routine_at(const std::string& pc) { return support::routine_at(KORVANTE_BINARY, pc); }

// The traceback names the program's own image and gives PCs the symbol tool
// takes: in the diagnostic routines for a diagnostic, at the subscript check
// for the bounds fault; the long layout gives the image's full path.
TEST(EndToEnd, TracebackNamesTheProgramAndStartsWhereItShould) {
    PrivateScratchDir missing;
    const FirstFrame diagnostic = first_frame(harness::run_korvante(missing.path()).err);
    EXPECT_EQ(diagnostic.image, "korvante         ");
    EXPECT_EQ(routine_at(diagnostic.pc).substr(0, 22), "frame::print_traceback");

    PrivateScratchDir overfull;
    overfull.write(program::kDataFile, records_of_pairs(program::kCapacity + 1));
    overfull.write(program::kAbscissaFile, "1\n");
    const FirstFrame fault = first_frame(harness::run_korvante(overfull.path()).err);
    EXPECT_EQ(fault.image, "korvante         ");
    // The routine that reads the points holds the check, unless the compiler
    // took it into the main program.
    const std::string checking = routine_at(fault.pc);
    EXPECT_TRUE(checking.rfind("(anonymous namespace)::read_points(", 0) == 0 ||
                checking == "KORVANTE_MAIN()\n")
        << checking;

    const std::string verbose =
        harness::run_korvante(missing.path(), {"FOR_ENABLE_VERBOSE_STACK_TRACE=1"}).err;
    EXPECT_NE(verbose.find("Source             \r\n" + std::string(KORVANTE_BINARY) + "  "),
              std::string::npos)
        << verbose;
}

// The run log is complete before the results file is touched: a log that
// cannot be connected leaves the results unwritten, and a results file that
// refuses the run finds the log already holding the run's record.
TEST(EndToEnd, RunLogFailureLeavesTheResultsUnwritten) {
    PrivateScratchDir dir;
    dir.write(program::kDataFile, "0 1\n1 3\n2 9\n");
    dir.write(program::kAbscissaFile, "1.5\n");
    std::filesystem::create_directory(dir / program::kLogFile);
    const Outcome run = harness::run_korvante(dir.path());
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("unit 10, file " + (dir / program::kLogFile).string() + "\r"), std::string::npos)
        << run.err;
    EXPECT_FALSE(dir.has(program::kResultsFile));
}

TEST(EndToEnd, ReadOnlyResultsFileIsRefusedAfterTheRunLog) {
    KORVANTE_SKIP_UNLESS_PRIVILEGES_CAN_BE_DROPPED();
    PrivateScratchDir dir;
    dir.open_to_everyone();
    dir.write(program::kDataFile, "0 1\n1 3\n2 9\n");
    dir.write(program::kAbscissaFile, "1.5\n");
    dir.write(program::kResultsFile, "old results\r\n");
    std::filesystem::permissions(dir / program::kResultsFile, std::filesystem::perms::owner_read |
                                                                  std::filesystem::perms::group_read |
                                                                  std::filesystem::perms::others_read);
    const Outcome run = harness::run_korvante(dir.path(), {}, harness::Privileges::dropped);
    EXPECT_EQ(run.status, 38);  // 0xC0000026
    const std::string line =
        "forrtl: severe (38): error during write, unit 31, file " + (dir / program::kResultsFile).string();
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    EXPECT_EQ(dir.read(program::kResultsFile), "old results\r\n");
    EXPECT_EQ(dir.read(program::kLogFile), kWorkedLog);
}

// An element that its read leaves unchanged keeps its initial zero.
TEST(EndToEnd, ValuesAReadLeavesUnchangedAreZero) {
    PrivateScratchDir dir;
    dir.write(program::kDataFile, "1.5 /\n");
    dir.write(program::kAbscissaFile, ",\n2\n");
    expect_clean_end(harness::run_korvante(dir.path()));
    EXPECT_EQ(dir.read(program::kResultsFile),
              "  0.0000000E+00  0.0000000E+00\r\n"
              "   2.000000      0.0000000E+00\r\n");
}

// Divisions by zero flow into both outputs as their special texts.
TEST(EndToEnd, EqualAbscissaeGiveInfinityAndNaNTexts) {
    PrivateScratchDir dir;
    dir.write(program::kDataFile, "1 1\n1 2\n2 3\n");
    dir.write(program::kAbscissaFile, "1.5\n1\n");
    expect_clean_end(harness::run_korvante(dir.path()));
    EXPECT_EQ(dir.read(program::kResultsFile),
              "   1.500000     Infinity      \r\n"
              "   1.000000     NaN           \r\n");
    const std::string log = dir.read(program::kLogFile);
    EXPECT_NE(log.find("\r\n 000  0.1500000E+01 Infinity      \r\n 001  0.1000000E+01 NaN           \r\n"),
              std::string::npos)
        << log;
}

TEST(EndToEnd, SecondRunAppendsASecondRunRecord) {
    PrivateScratchDir dir;
    dir.write(program::kDataFile, "0 1\n1 3\n2 9\n");
    dir.write(program::kAbscissaFile, "1.5\n");
    expect_clean_end(harness::run_korvante(dir.path()));
    dir.write(program::kAbscissaFile, "1.5\n-1\n");
    expect_clean_end(harness::run_korvante(dir.path()));
    const Points points{{0.0f, 1.0f, 2.0f}, {1.0f, 3.0f, 9.0f}};
    EXPECT_EQ(dir.read(program::kLogFile),
              kWorkedLog +
                  oracle::run_record(points.x, points.y, {1.5f, -1.0f}, interpolated(points, {1.5f, -1.0f})));
    EXPECT_EQ(dir.read(program::kResultsFile),
              "   1.500000       5.500000    \r\n  -1.000000       3.000000    \r\n");
}

// An end-of-file mark and the line end after it are overwritten by the new record.
TEST(EndToEnd, RunLogEndingWithAnEndOfFileMarkLosesIt) {
    PrivateScratchDir dir;
    dir.write(program::kDataFile, "0 1\n1 3\n2 9\n");
    dir.write(program::kAbscissaFile, "1.5\n");
    dir.write(program::kLogFile, "earlier run\r\n\x1A\r\n");
    expect_clean_end(harness::run_korvante(dir.path()));
    EXPECT_EQ(dir.read(program::kLogFile), "earlier run\r\n" + kWorkedLog);
}

// With FOR_PRINT naming a file the message goes there, and the older, longer
// content of that file is cut after it.
TEST(EndToEnd, ForPrintReceivesTheReadErrorMessage) {
    PrivateScratchDir dir;
    dir.write(program::kDataFile, "0 1\n1 3\n\n");
    dir.write(program::kAbscissaFile, "1\n");
    dir.write("console.txt", std::string(200, 'x') + "\r\nmore old text\r\n");
    const Outcome run = harness::run_korvante(dir.path(), {"FOR_PRINT=console.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("console.txt"), kReadErrorLine);
    EXPECT_FALSE(dir.has(program::kLogFile));
    EXPECT_FALSE(dir.has(program::kResultsFile));
}

// A FOR_PRINT name as long as a name may be is opened; one byte longer, it
// is not: cut to the limit it would name another file (here "printed.tx"),
// so the message goes to standard output, as without the variable.
TEST(EndToEnd, ForPrintNameIsUsedUpToTheLimit) {
    std::string name;
    for (int i = 0; i < 123; ++i) name += "./";
    name += "printed.tx";
    ASSERT_EQ(name.size(), 256u);
    struct Case {
        std::string print;    // FOR_PRINT
        const char* printed;  // the file that then holds the message, or nullptr
    } cases[] = {
        {name, "printed.tx"},
        {name + "t", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.print.size());
        PrivateScratchDir dir;
        dir.write(program::kDataFile, "0 x\n");
        dir.write(program::kAbscissaFile, "1\n");
        const Outcome run = harness::run_korvante(dir.path(), {"FOR_PRINT=" + c.print});
        EXPECT_EQ(run.status, 1);
        std::vector<std::string> files{program::kDataFile, program::kAbscissaFile};
        if (c.printed != nullptr) {
            files.push_back(c.printed);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(dir.read(c.printed), kReadErrorLine);
        } else {
            EXPECT_EQ(run.out, kReadErrorLine);
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(harness::listing(dir.path()), files);
    }
}

}  // namespace
