// korvante-log: every run record it reads gives back the values the run
// wrote to RESULTS.DAT; what breaks the layout (a partial record, damaged
// line ends, a stray mark) is reported and skipped, never guessed.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frame/exit_status.h"
#include "log/log_table.h"
#include "log/run_log_reader.h"
#include "tests/support/child.h"
#include "tests/support/help_statuses.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using korvante_log::LogContents;
using korvante_log::read_run_log;
using support::Outcome;
using support::ScratchDirectory;

// Each example directory pairs a KORVANTE.LOG with the RESULTS.DAT of the same run. Tests only
// read here; a run of the program gets its inputs copied into a scratch directory first.
const fs::path kExamples = KORVANTE_EXAMPLES;

// Runs argv with `directory` as its working directory, which is how the program finds DATA.DAT and
// NODI.DAT there without being given any path. No limits are set unless the caller passes some.
Outcome run_in(const fs::path& directory, const std::vector<std::string>& argv,
               std::vector<support::Limit> limits = {}) {
    support::Launch launch;
    launch.argv = argv;
    launch.directory = directory;
    launch.limits = std::move(limits);
    return support::run(launch);
}

// The value texts of RESULTS.DAT, in order.
std::vector<std::string> results_texts(const std::string& bytes) {
    std::istringstream in(bytes);
    std::vector<std::string> texts;
    // Extraction splits at any white space, carriage returns included, so the line layout drops
    // out and each abscissa is followed directly by its value.
    for (std::string token; in >> token;) texts.push_back(token);
    return texts;
}

// The abscissae and values of one run as korvante-log gives them: the
// number beside the log's text (the text itself for Infinity and NaN).
struct Logged {
    // As the log spells it, for example 0.1500000E+01.
    std::string text;
    // The same value through plain_number, 1.5 for that text.
    std::string number;
};
std::vector<Logged> logged_values(const korvante_log::RunRecord& run) {
    std::vector<Logged> values;
    for (const auto& point : run.interpolated) {
        // x before y, point by point: same_values compares by position, so this order has to match
        // that of the tokens results_texts takes from RESULTS.DAT.
        for (const std::string* text : {&point.x, &point.y}) {
            // plain_number gives an empty string for Infinity and NaN, and the text then stands in
            // for the number so that strtod still reads the special value.
            const std::string number = korvante_log::plain_number(*text);
            values.push_back({*text, number.empty() ? *text : number});
        }
    }
    return values;
}

// The log holds 7 significant digits; RESULTS.DAT holds 7 in its plain form
// and 8 in its exponent form (below 0.1 and from 1E7 on). Both are the same
// value's digits when the plain forms are equal, and when the exponent form
// is within half a unit of the log's last digit plus half a unit of its own.
::testing::AssertionResult same_values(const std::vector<Logged>& logged,
                                       const std::vector<std::string>& results) {
    // The counts are compared first because the loop below indexes `results` by positions in
    // `logged`.
    if (logged.size() != results.size())
        return ::testing::AssertionFailure()
               << logged.size() << " values logged, " << results.size() << " written";
    for (std::size_t i = 0; i < logged.size(); ++i) {
        const std::string& written = results[i];
        const double number = std::strtod(logged[i].number.c_str(), nullptr);
        const double value = std::strtod(written.c_str(), nullptr);
        bool same = false;
        // Special values are compared as text: a NaN is unequal even to itself, and the text also
        // tells the infinities' signs apart.
        if (std::isnan(number) || std::isinf(number) || std::isnan(value) || std::isinf(value)) {
            same = logged[i].text == written;
        } else if (written.find('E') == std::string::npos) {
            // Both sides carry the same seven digits here, and strtod turns equal decimal values
            // into equal doubles, so no tolerance is needed.
            same = number == value;
        } else {
            // The last three characters are the signed exponent: 0.1234567E-03 ends in -03, giving
            // -3. The digits start right after the point, so one unit of the seventh digit is 10
            // to the power exponent - 7, here 1E-10.
            const int exponent = std::atoi(logged[i].text.c_str() + logged[i].text.size() - 3);
            // 0.5 of that unit covers the log's rounding and 0.05 the rounding of the eighth digit
            // in RESULTS.DAT, whose unit is ten times smaller. For exponent -3 the two may differ
            // by 0.55E-10.
            same = std::fabs(number - value) <= 0.55 * std::pow(10.0, exponent - 7);
        }
        // Checks plain_number on the way: the plain form must parse to the very double the log's
        // text parses to. NaN is left out because it would always count as different.
        if (number != std::strtod(logged[i].text.c_str(), nullptr) && !std::isnan(number))
            return ::testing::AssertionFailure() << logged[i].number << " is not " << logged[i].text;
        if (!same)
            return ::testing::AssertionFailure() << "logged " << logged[i].text << ", written " << written;
    }
    return ::testing::AssertionSuccess();
}

// Runs the program `runs` times in one directory on random small data sets
// (equal abscissae now and then, so that infinities and NaNs come too);
// returns the results each run wrote.
std::vector<std::string> run_many(const ScratchDirectory& directory, int runs, unsigned seed) {
    // The caller fixes the seed, so a failing sequence of data sets comes up again when the test
    // is repeated.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> size(0, 12);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    std::vector<std::string> results;
    for (int r = 0; r < runs; ++r) {
        std::string data, abscissae;
        // n may be 0, which makes DATA.DAT empty; such a run must still exit with 0 and leave a
        // record.
        const int n = size(random);
        for (int i = 0; i < n; ++i) {
            // The first abscissa is 0. In runs 3, 10, 17 and so on, counted from 0, the second is
            // 0 too, which gives two equal abscissae if n is at least 2. Batches of one or three
            // runs never get that far; the batch of 1000 does.
            const float x = r % 7 == 3 && i == 1 ? 0.0f : i == 0 ? 0.0f : value(random);
            data += std::to_string(x) + " " + std::to_string(value(random)) + "\n";
        }
        // std::to_string writes plain decimals without an exponent, so the suffix can be appended
        // directly: 250.000000e-1 reads as 25. The abscissae thus lie between -100 and 100, and
        // there may be none at all.
        for (int i = size(random); i > 0; --i) abscissae += std::to_string(value(random)) + "e-1\n";
        // Only the inputs are rewritten between runs. KORVANTE.LOG stays in place and gathers one
        // record for each run, while RESULTS.DAT has to be collected after each run, before the
        // next one writes it.
        directory.write("DATA.DAT", data);
        directory.write("NODI.DAT", abscissae);
        const Outcome run = run_in(directory.path(), {KORVANTE_BINARY});
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a function that returns one. On failure the message carries the inputs that
        // caused it.
        EXPECT_EQ(run.status, 0) << data << abscissae << run.out << run.err;
        results.push_back(directory.read("RESULTS.DAT"));
    }
    return results;
}

// Runs the real program and reads back the log it has appended to, so the writer's layout and the
// reader's are held against each other for one record, a few and many.
TEST(RunLog, RoundTripsTheValuesOfEveryRun) {
    for (const int runs : {1, 3, 1000}) {
        ScratchDirectory directory;
        const std::vector<std::string> results = run_many(directory, runs, static_cast<unsigned>(runs));
        const LogContents log = read_run_log(directory.read("KORVANTE.LOG"));
        // The streamed message is evaluated only when the expectation fails, so front() is never
        // called on an empty list of warnings.
        EXPECT_TRUE(log.warnings.empty()) << log.warnings.front().text;
        // Fatal, because the loop below indexes log.runs by the runs that were made.
        ASSERT_EQ(log.runs.size(), results.size()) << runs;
        for (std::size_t r = 0; r < results.size(); ++r) {
            // Run indices count from 1, in the order of the records in the log.
            EXPECT_EQ(log.runs[r].index, static_cast<int>(r + 1));
            EXPECT_TRUE(same_values(logged_values(log.runs[r]), results_texts(results[r])))
                << "run " << r + 1 << " of " << runs << "\n"
                << results[r];
        }
    }
}

// Needs no run of the program: the stored log and the stored results of each example must agree
// with each other as read.
TEST(RunLog, ReadsTheBundledExamplesBackToTheirResults) {
    for (const char* example : {"worked", "full", "runge"}) {
        const LogContents log = read_run_log(support::read_file(kExamples / example / "KORVANTE.LOG"));
        ASSERT_EQ(log.runs.size(), 1u) << example;
        EXPECT_TRUE(log.warnings.empty()) << example;
        EXPECT_EQ(log.runs[0].data_set, "DATA.DAT");
        EXPECT_TRUE(same_values(logged_values(log.runs[0]),
                                results_texts(support::read_file(kExamples / example / "RESULTS.DAT"))))
            << example;
    }
}

// What faults leave behind: the log of a run refused a write under a
// file-size limit, and of runs that raced one another.
TEST(RunLog, ReadsTheLogsThatFaultsLeaveWhole) {
    ScratchDirectory directory;
    directory.write("DATA.DAT", support::read_file(kExamples / "full" / "DATA.DAT"));
    directory.write("NODI.DAT", support::read_file(kExamples / "full" / "NODI.DAT"));
    // The first run leaves one whole record, whose size then sets the limit for the second.
    ASSERT_EQ(run_in(directory.path(), {KORVANTE_BINARY}).status, 0);
    // If a record took 1000 bytes, the limit would be 1500: the record already in the log fits,
    // and the one being appended crosses the limit halfway. It is measured rather than written
    // down, so it follows the example's size.
    const std::size_t one_record = directory.read("KORVANTE.LOG").size();
    // The second record does not fit.
    const rlim_t limit = static_cast<rlim_t>(one_record + one_record / 2);
    EXPECT_EQ(run_in(directory.path(), {KORVANTE_BINARY}, {{RLIMIT_FSIZE, limit}}).status, 38);
    LogContents log = read_run_log(directory.read("KORVANTE.LOG"));
    EXPECT_EQ(log.runs.size(), 1u);
    // A refused write takes back the lines of its record: the log is as the
    // run found it.
    EXPECT_TRUE(log.warnings.empty()) << log.warnings.front().text;

    // Runs at once: the log holds whole records of the runs that got there.
    std::vector<std::unique_ptr<support::Child>> racing;
    // All eight are started before any is finished, so they overlap and share the same inputs,
    // results file and log. Their exit statuses are not checked, as a run may lose the race for a
    // file.
    for (int i = 0; i < 8; ++i) {
        support::Launch launch;
        launch.argv = {KORVANTE_BINARY};
        launch.directory = directory.path();
        racing.push_back(std::make_unique<support::Child>(launch));
    }
    // Every child is finished before the log is read, so that no record is looked at half written.
    for (auto& child : racing) child->finish();
    log = read_run_log(directory.read("KORVANTE.LOG"));
    EXPECT_TRUE(log.warnings.empty()) << log.warnings.front().text;
    // One record was there before the race, so at least one racer must have added its own.
    EXPECT_GE(log.runs.size(), 2u);
    // All runs had the inputs of the "full" example, so each record is held against its stored
    // results and not against the RESULTS.DAT that the racers shared.
    for (const auto& run : log.runs) {
        EXPECT_TRUE(same_values(logged_values(run),
                                results_texts(support::read_file(kExamples / "full" / "RESULTS.DAT"))));
    }
}

// ---- Damage ---------------------------------------------------------------------

std::string three_runs() {
    // The example's log holds a single record, so three copies read as runs 1, 2 and 3.
    const std::string one = support::read_file(kExamples / "worked" / "KORVANTE.LOG");
    return one + one + one;
}

// Replaces the n-th line end ("\r\n") of `log` (from 0) by `by`.
std::string with_line_end(std::string log, int n, const std::string& by) {
    std::size_t at = 0;
    for (int i = 0; i <= n; ++i) at = log.find("\r\n", i == 0 ? 0 : at + 2);
    return log.replace(at, 2, by);
}

// The worked example's record with `n` data points, the first repeated.
std::string worked_with_points(int n) {
    const std::string one = support::read_file(kExamples / "worked" / "KORVANTE.LOG");
    const std::size_t count_line = one.find("\r\n") + 2;
    const std::size_t first_point = one.find("\r\n", count_line) + 2;
    const std::size_t second_point = one.find("\r\n", first_point) + 2;
    char line[64];
    // The count keeps its field of 12 columns, so that only its value can be what the reader
    // objects to.
    std::snprintf(line, sizeof line, " NUMBER OF DATA=%12d\r\n", n);
    std::string record = one.substr(0, count_line) + line;
    for (int i = 0; i < n; ++i) {
        // The blank and three digits replace the first four characters of the copied line, so the
        // points are numbered 000, 001 and so on, as the layout asks, while their values repeat.
        std::snprintf(line, sizeof line, " %03d", i);
        record += line;
        record += one.substr(first_point + 4, second_point - first_point - 4);
    }
    // The interpolated points and the closing line are taken over unchanged.
    return record + one.substr(one.find(" NUMBER OF INTERPOLATED"));
}

// Drops every carriage return, which leaves a log whose lines all end in a bare line feed.
std::string without_carriage_returns(std::string log) {
    std::string out;
    for (const char c : log) {
        if (c != '\r') out += c;
    }
    return out;
}

// One damaged log and what the reader must make of it. Lines count from 1.
struct Damage {
    const char* what;
    std::string log;
    // A skipped record that was recognised as begun still uses up an index: 1, 3 means that the
    // second was lost. Stray lines use none.
    std::vector<int> runs;                // the indices read
    // A record cut short by the end of the file is warned about at its header line, a line that
    // breaks the layout at that line itself.
    std::vector<std::int64_t> warned_at;  // the lines warned about
};

TEST(RunLog, SkipsWhatBreaksTheLayoutAndSaysWhere) {
    // Each record of the worked example is 8 lines: lines 1-8, 9-16, 17-24.
    const std::string log = three_runs();
    const std::vector<Damage> cases = {
        {"whole", log, {1, 2, 3}, {}},
        {"an end-of-file mark after the last record", log + "\x1A\r\n", {1, 2, 3}, {}},
        {"an end-of-file mark between records",
         log.substr(0, log.size() / 3) + "\x1A\r\n" + log.substr(log.size() / 3),
         {1, 2, 3},
         {9}},
        {"a partial last record, cut after a line", log.substr(0, log.rfind(" 001 ")), {1, 2}, {17}},
        {"a partial last record, cut inside a line", log.substr(0, log.rfind(" 001 ") + 10), {1, 2}, {17}},
        // The cut line runs into the next record's header, which goes with it.
        {"a partial record before the next run's",
         log.substr(0, log.size() / 3 + 300) + log,
         {1, 3, 4},
         {11}},
        {"line ends without their CR", without_carriage_returns(log), {1, 2, 3}, {}},
        {"one line end without its CR", with_line_end(log, 11, "\n"), {1, 2, 3}, {}},
        {"a line end with a CR too many", with_line_end(log, 11, "\r\r\n"), {1, 3}, {12}},
        {"two lines run together", with_line_end(log, 11, ""), {1, 3}, {12}},
        {"a stray line",
         log.substr(0, log.size() / 3) + "garbage\r\n" + log.substr(log.size() / 3),
         {1, 2, 3},
         {9}},
        // A run writes 100 points at most: a count beyond is no run's.
        {"a record of 100 data points", log.substr(0, log.size() / 3) + worked_with_points(100), {1, 2}, {}},
        {"a record of 101 data points",
         log.substr(0, log.size() / 3) + worked_with_points(101) + log.substr(0, log.size() / 3),
         {1, 3},
         {10}},
    };
    for (const Damage& c : cases) {
        const LogContents read = read_run_log(c.log);
        std::vector<int> runs;
        for (const auto& run : read.runs) runs.push_back(run.index);
        std::vector<std::int64_t> warned;
        for (const auto& warning : read.warnings) warned.push_back(warning.line);
        EXPECT_EQ(runs, c.runs) << c.what;
        EXPECT_EQ(warned, c.warned_at) << c.what;
        // Every record used here, the ones with 100 points included, has one interpolated point,
        // so a record that was read must have been read to its end.
        for (const auto& run : read.runs) EXPECT_EQ(run.interpolated.size(), 1u) << c.what;
    }
}

// A run record as a run writes it: the data set's name in its field of 256,
// `points` data points and one interpolated point.
std::string record_of(const std::string& data_set, int points) {
    // Right-aligned in 12 columns: 100 becomes nine blanks and the digits.
    const auto count = [](int n) {
        const std::string digits = std::to_string(n);
        return std::string(12 - digits.size(), ' ') + digits;
    };
    // The number is zero-filled to three digits, so n must stay below 1000. Every point has
    // abscissa 1 and value 2.
    const auto point = [](int n) {
        const std::string digits = std::to_string(n);
        return " " + std::string(3 - digits.size(), '0') + digits + "  0.1000000E+01  0.2000000E+01\r\n";
    };
    // The blank-filled name makes a header line of 10 + 256 = 266 characters. A name longer than
    // 256 would make the fill length wrap around, so callers keep within the field.
    std::string record = " DATA SET:" + data_set + std::string(256 - data_set.size(), ' ') + "\r\n";
    record += " NUMBER OF DATA=" + count(points) + "\r\n";
    for (int i = 0; i < points; ++i) record += point(i);
    // The last line, a single blank, closes the record.
    return record + " NUMBER OF INTERPOLATED DATA=" + count(1) + "\r\n" + point(0) + " \r\n";
}

// Each way a record breaks the layout, said in its own words.
TEST(RunLog, SaysWhyARecordIsSkipped) {
    const std::string two = record_of("DATA.DAT", 2);
    std::string renumbered = two;
    renumbered.replace(renumbered.find(" 001 "), 5, " 002 ");
    std::string wide_count = two;
    // The first equals sign is the one on the count line, since the data set's name has none; the
    // extra blank makes the count field 13 columns wide.
    wide_count.replace(wide_count.find("=") + 1, 0, " ");
    const struct {
        const char* what;
        std::string log;
        std::size_t runs;
        std::string warning;
    } cases[] = {
        {"100 data points", record_of("DATA.DAT", 100), 1, ""},
        {"101 data points", record_of("DATA.DAT", 101), 0,
         "2: no line 'NUMBER OF DATA=' with a count from 0 to 100 where one belongs: the run record begun on "
         "line 1 is skipped"},
        {"a count field too wide", wide_count, 0,
         "2: no line 'NUMBER OF DATA=' with a count from 0 to 100 where one belongs: the run record begun on "
         "line 1 is skipped"},
        {"a point out of its order", renumbered, 0,
         "4: point 1 of 2 after 'NUMBER OF DATA=' is not in the layout of a point line: the run record begun "
         "on line 1 is skipped"},
        {"no closing line", two.substr(0, two.size() - 3) + two, 1,
         "7: no closing line of one blank after the interpolated points: the run record begun on line 1 is "
         "skipped"},
        {"a stray line", "garbage\r\n" + two, 1, "1: a line outside any run record: skipped"},
        {"stray lines", "garbage\r\nmore\r\n" + two, 1, "1: 2 lines outside any run record: skipped"},
        {"a header line of another width", " DATA SET:DATA.DAT\r\n" + two, 1,
         "1: a header line of 18 characters, not 266: the run record begun on this line is skipped"},
    };
    for (const auto& c : cases) {
        const LogContents read = read_run_log(c.log);
        EXPECT_EQ(read.runs.size(), c.runs) << c.what;
        std::string warnings;
        // The warnings are joined with nothing between them, so an unexpected second one fails the
        // comparison as surely as a wrong text. An empty string means there were none.
        for (const auto& warning : read.warnings)
            warnings += std::to_string(warning.line) + ": " + warning.text;
        EXPECT_EQ(warnings, c.warning) << c.what;
    }
}

// The data set's name is the one free text of a record: CSV quotes it when it
// holds a separator, a quote or a line end, doubling its quotes; JSON escapes
// quotes, backslashes and control bytes. Bytes from 0x80 on pass as they are.
TEST(KorvanteLog, EscapesTheDataSetsName) {
    // A tab stays bare in CSV, while a carriage return counts as a line end and is quoted; JSON
    // escapes both. The byte 0x7F passes through either way. The accented name is split into two
    // literals because a hexadecimal escape takes in all the hexadecimal digits after it, and the
    // "e" that follows would become part of the byte.
    const struct {
        std::string name;
        std::string csv;
        std::string json;
    } cases[] = {
        {"DATA.DAT", "DATA.DAT", "\"DATA.DAT\""},
        {"set \"A\"", "\"set \"\"A\"\"\"", "\"set \\\"A\\\"\""},
        {"a,\"b\"", "\"a,\"\"b\"\"\"", "\"a,\\\"b\\\"\""},
        {"a,b", "\"a,b\"", "\"a,b\""},
        {"C:\\data\\DATA.DAT", "C:\\data\\DATA.DAT", "\"C:\\\\data\\\\DATA.DAT\""},
        {"a\tb", "a\tb", "\"a\\u0009b\""},
        {"a\x1F\x7F", "a\x1F\x7F", "\"a\\u001f\x7F\""},
        {"a\rb", "\"a\rb\"", "\"a\\u000db\""},
        {"donn\xC3\xA9"
         "es \xE9",
         "donn\xC3\xA9"
         "es \xE9",
         "\"donn\xC3\xA9"
         "es \xE9\""},
    };
    const std::string header = "run,data_set,data_points,point,abscissa_text,abscissa,value_text,value\n";
    for (const auto& c : cases) {
        const LogContents log = read_run_log(record_of(c.name, 1));
        ASSERT_EQ(log.runs.size(), 1u) << c.name;
        // The blanks that fill the field are gone from the name, while a blank inside it stays.
        EXPECT_EQ(log.runs[0].data_set, c.name);
        EXPECT_EQ(korvante_log::log_table(log, korvante_log::Format::csv, korvante_log::Rows::interpolated),
                  header + "1," + c.csv + ",1,0,0.1000000E+01,1,0.2000000E+01,2\n")
            << c.name;
        // JSON has no header line: each row is an object with its own keys. The texts are strings,
        // and the plain numbers stand unquoted.
        EXPECT_EQ(korvante_log::log_table(log, korvante_log::Format::json, korvante_log::Rows::interpolated),
                  "{\"run\":1,\"data_set\":" + c.json +
                      ",\"data_points\":1,\"point\":0,\"abscissa_text\":\"0.1000000E+01\",\"abscissa\":1,"
                      "\"value_text\":\"0.2000000E+01\",\"value\":2}\n")
            << c.name;
    }
    // A line end cannot come from a log's line; a name that holds one all the same.
    LogContents with_line_end = read_run_log(record_of("a", 1));
    with_line_end.runs[0].data_set = "a\nb";
    const std::string csv =
        korvante_log::log_table(with_line_end, korvante_log::Format::csv, korvante_log::Rows::data);
    // The header row is skipped by starting after the first line feed. The ten characters compared
    // take in the line feed inside the quotes, which does not end the row.
    EXPECT_EQ(csv.substr(csv.find('\n') + 1, 10), "1,\"a\nb\",1,") << csv;
    const std::string json =
        korvante_log::log_table(with_line_end, korvante_log::Format::json, korvante_log::Rows::data);
    EXPECT_NE(json.find("\"data_set\":\"a\\u000ab\","), std::string::npos) << json;
}

// Trailing zeros go, and the point moves behind the first digit when an exponent is kept, which
// lowers it by one: 0.3402823E+39 becomes 3.402823e38. The cases pin both switches to that form:
// 1E9 is still written out and 1E10 is not, 0.0001234567 is and 1.234567e-5 is not.
TEST(RunLog, NumbersAreTheLogsTextsWithThePointMoved) {
    const struct {
        const char* text;
        const char* number;
    } cases[] = {
        {"0.1500000E+01", "1.5"},
        {"-0.1500000E+01", "-1.5"},
        {"0.0000000E+00", "0"},
        {"0.1234567E+07", "1234567"},
        {"0.1000000E+10", "1000000000"},
        {"0.1000000E+11", "1e10"},
        {"0.3402823E+39", "3.402823e38"},
        {"0.1234567E-03", "0.0001234567"},
        {"0.1234567E-04", "1.234567e-5"},
        {"0.1401298E-44", "1.401298e-45"},
        {"0.5000000E+00", "0.5"},
        {"Infinity", ""},
        {"-Infinity", ""},
        {"NaN", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(korvante_log::plain_number(c.text), c.number) << c.text;
        // Infinity and NaN have no plain number; for the others, moving the point must not change
        // the double that is read.
        if (*c.number != '\0') {
            EXPECT_EQ(std::strtod(c.number, nullptr), std::strtod(c.text, nullptr)) << c.text;
        }
    }
}

// ---- The program --------------------------------------------------------------

TEST(KorvanteLog, WritesCsvAndJsonLinesAndWarnsOnStandardError) {
    ScratchDirectory directory;
    const std::string one = support::read_file(kExamples / "worked" / "KORVANTE.LOG");
    directory.write("KORVANTE.LOG", one + one.substr(0, 100));
    // Without arguments the program reads KORVANTE.LOG in its working directory. A skipped record
    // makes the status 1, but the rows of the good one are still written.
    const Outcome csv = run_in(directory.path(), {KORVANTE_LOG_BINARY});
    EXPECT_EQ(csv.status, 1);
    EXPECT_EQ(csv.out,
              "run,data_set,data_points,point,abscissa_text,abscissa,value_text,value\n"
              "1,DATA.DAT,3,0,0.1500000E+01,1.5,0.5500000E+01,5.5\n");
    EXPECT_EQ(
        csv.err,
        "KORVANTE.LOG:9: warning: the file ends inside this run record, after 1 of its lines: a partial "
        "record (a run stopped while writing it?), skipped\n");
    // --points switches from the interpolated points to the data points, whose keys are x and y in
    // place of abscissa and value.
    const Outcome json =
        run_in(directory.path(), {KORVANTE_LOG_BINARY, "--format=json", "--points", "KORVANTE.LOG"});
    EXPECT_EQ(
        json.out.substr(0, json.out.find('\n') + 1),
        "{\"run\":1,\"data_set\":\"DATA.DAT\",\"data_points\":3,\"point\":0,\"x_text\":\"0.0000000E+00\","
        "\"x\":0,\"y_text\":\"0.1000000E+01\",\"y\":1}\n");
    // One line for each of the record's three data points; the warning about the partial record is
    // not among them.
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 3);

    // The same log without its partial record: status 0 and nothing on standard error.
    directory.write("KORVANTE.LOG", one);
    const Outcome clean = run_in(directory.path(), {KORVANTE_LOG_BINARY});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.err, "");
    const Outcome missing = run_in(directory.path(), {KORVANTE_LOG_BINARY, "other.log"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "korvante-log: cannot read 'other.log': No such file or directory\n");
    // --help and --version are refused when they come with a file name, whichever is first. The
    // first list spells out its type because bare braces alone would give the loop no element
    // type.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--csv"}, {"--help", "KORVANTE.LOG"}, {"KORVANTE.LOG", "--version"}}) {
        std::vector<std::string> argv = {KORVANTE_LOG_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const Outcome refused = run_in(directory.path(), argv);
        EXPECT_EQ(refused.status, 2) << arguments[0];
        // The argument named in the message is the one that begins with a dash, whether it comes
        // first or second.
        const std::string which = arguments[0][0] == '-' ? arguments[0] : arguments[1];
        EXPECT_EQ(refused.err, "korvante-log: unexpected argument '" + which + "' (see --help)\n");
        EXPECT_EQ(refused.out, "");
    }
}

// The expected numbers come from frame::exit_status and not from literals, so a status changed
// there without the help text fails this test.
TEST(KorvanteLog, HelpStatesTheRegistrysStatuses) {
    namespace status = frame::exit_status;
    ScratchDirectory directory;
    const Outcome help = run_in(directory.path(), {KORVANTE_LOG_BINARY, "--help"});
    EXPECT_EQ(help.status, status::success);
    support::expect_states(help.out, "Exit status: {} every record read;", status::success);
    support::expect_states(help.out, "; {} a record skipped;", status::records_skipped);
    support::expect_states(help.out, "; {} a refused argument or a log that cannot be read.", status::usage);
}

TEST(KorvanteLog, SpecialValuesAreTextInCsvAndNullInJson) {
    // Written out by hand because record_of makes only finite values and a single interpolated
    // point. The name's 8 characters and 248 blanks fill the field of 256; Infinity and NaN are
    // left-aligned in a value field of 14.
    const std::string record = " DATA SET:DATA.DAT" + std::string(248, ' ') +
                               "\r\n"
                               " NUMBER OF DATA=           2\r\n"
                               " 000  0.1000000E+01  0.1000000E+01\r\n"
                               " 001  0.1000000E+01  0.2000000E+01\r\n"
                               " NUMBER OF INTERPOLATED DATA=           2\r\n"
                               " 000  0.1500000E+01 Infinity      \r\n"
                               " 001  0.1000000E+01 NaN           \r\n"
                               " \r\n";
    const LogContents log = read_run_log(record);
    ASSERT_EQ(log.runs.size(), 1u);
    // CSV repeats the word in the number's column, so the column is never empty.
    EXPECT_EQ(korvante_log::log_table(log, korvante_log::Format::csv, korvante_log::Rows::interpolated),
              "run,data_set,data_points,point,abscissa_text,abscissa,value_text,value\n"
              "1,DATA.DAT,2,0,0.1500000E+01,1.5,Infinity,Infinity\n"
              "1,DATA.DAT,2,1,0.1000000E+01,1,NaN,NaN\n");
    const std::string json =
        korvante_log::log_table(log, korvante_log::Format::json, korvante_log::Rows::interpolated);
    // JSON has no number for an infinity, so the value is null and only the text beside it tells
    // which special value it was.
    EXPECT_NE(json.find("\"value_text\":\"Infinity\",\"value\":null}"), std::string::npos) << json;
}

}  // namespace
