// -C DIR and --each: a run started elsewhere with -C DIR leaves the same
// bytes, streams and status as one started in DIR; --each gives one line per
// directory, in the order given, whatever the number of runs at a time.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "each/each_mode.h"
#include "program/run_facts.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using harness::PrivateScratchDir;
using support::Outcome;

const fs::path kExamples = KORVANTE_EXAMPLES;

std::map<std::string, std::string> files_in(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = support::read_file(entry.path());
    }
    return files;
}

void replace_files(const fs::path& directory, const std::map<std::string, std::string>& files) {
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.is_regular_file()) fs::remove(entry.path());
    }
    for (const auto& [name, bytes] : files) support::write_file(directory / name, bytes);
}

Outcome run_with(const fs::path& directory, const std::vector<std::string>& arguments) {
    return harness::run_korvante_with(directory, arguments);
}

struct Arrangement {
    const char* name;
    std::map<std::string, std::string> files;  // empty: a bundled example's inputs
};

std::map<std::string, std::string> example_inputs(const char* example) {
    return {{program::kDataFile, support::read_file(kExamples / example / program::kDataFile)},
            {program::kAbscissaFile, support::read_file(kExamples / example / program::kAbscissaFile)}};
}

std::string too_many_points() {
    std::string data;
    for (int i = 0; i <= 100; ++i) data += std::to_string(i) + " 1\n";
    return data;
}

// Every bundled example and each kind of failure, with the modes that read
// the inputs: a run started with -C is the run started in the directory.
TEST(DirectoryOption, IsTheRunStartedInTheDirectory) {
    const std::vector<Arrangement> arrangements = {
        {"worked", example_inputs("worked")},
        {"full", example_inputs("full")},
        {"runge", example_inputs("runge")},
        {"rejected", {{"DATA.DAT", "0 1\nx 2\n"}, {"NODI.DAT", "1\n"}}},
        {"no data", {{"NODI.DAT", "1\n"}}},
        {"no abscissae", {{"DATA.DAT", "0 1\n"}}},
        {"too many", {{"DATA.DAT", too_many_points()}, {"NODI.DAT", "1\n"}}},
        {"export", {{"DATA.DAT", "\xEF\xBB\xBFx;y\r\n0,5;1\r\n"}, {"NODI.DAT", "0,5\r\n"}}},
    };
    const std::vector<std::vector<std::string>> modes = {{}, {"--check"}, {"--fix"}};
    for (const Arrangement& arrangement : arrangements) {
        for (const auto& mode : modes) {
            const std::string shown = std::string(arrangement.name) + (mode.empty() ? "" : " " + mode[0]);
            PrivateScratchDir parent;
            const fs::path dir = parent / "set";
            fs::create_directory(dir);
            replace_files(dir, arrangement.files);
            const Outcome there = run_with(dir, mode);
            const auto left_there = files_in(dir);

            replace_files(dir, arrangement.files);
            std::vector<std::string> arguments = {"-C", "set"};
            arguments.insert(arguments.end(), mode.begin(), mode.end());
            const Outcome here = run_with(parent.path(), arguments);
            EXPECT_EQ(here.status, there.status) << shown;
            EXPECT_EQ(here.out, there.out) << shown;
            EXPECT_EQ(here.err, there.err) << shown;
            EXPECT_EQ(files_in(dir), left_there) << shown;
            EXPECT_EQ(files_in(parent.path()), (std::map<std::string, std::string>{})) << shown;
        }
    }
}

TEST(DirectoryOption, DiagnosticsNameTheDirectoryAndChangesAddUp) {
    PrivateScratchDir parent;
    fs::create_directories(parent / "a" / "b");
    const Outcome run = harness::run_korvante_with(parent.path(), {"-C", "a", "-Cb"});
    EXPECT_EQ(run.status, 29);
    const std::string expected = "file " + fs::canonical(parent / "a" / "b").string() + "/DATA.DAT";
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
}

TEST(DirectoryOption, RefusesADirectoryItCannotEnter) {
    PrivateScratchDir parent;
    parent.write("plain", "");
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"-C", "missing"},
         "korvante: cannot change to the directory 'missing': No such file or directory\n"},
        {{"-C", "plain", "--check"}, "korvante: cannot change to the directory 'plain': Not a directory\n"},
        {{"-C"}, "korvante: unexpected argument '-C'; -C needs a directory (see --help)\n"},
        {{"-C", ".", "--check", "x"},
         "korvante: unexpected argument 'x'; --check takes no other argument (see --help)\n"},
        {{"--fix", "--check"},
         "korvante: unexpected argument '--check'; --fix takes no other argument (see --help)\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = harness::run_korvante_with(parent.path(), c.arguments);
        EXPECT_EQ(run.status, 2) << c.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(harness::listing(parent.path()), std::vector<std::string>{"plain"});
}

// ---- --each ---------------------------------------------------------------------

// One directory of each kind, with the line --each gives for it.
struct Kind {
    const char* name;
    std::map<std::string, std::string> files;
    const char* line;  // after the directory's name
};

const std::vector<Kind>& mixed_kinds() {
    static const std::vector<Kind> kinds = {
        {"good", example_inputs("worked"), "\t0\n"},
        {"rejected",
         {{"DATA.DAT", "0 1\nx 2\n"}, {"NODI.DAT", "1\n"}},
         "\t1\tDATA.DAT:2:1: error: not a number: 'x'\n"},
        {"warned-then-rejected",  // an error's reason counts no warnings
         {{"DATA.DAT", "0 1 5\n1 2 6\nx 2\n"}, {"NODI.DAT", "1\n"}},
         "\t1\tDATA.DAT:3:1: error: not a number: 'x'\n"},
        {"no-abscissae", {{"DATA.DAT", "0 1\n"}}, "\t29\tNODI.DAT: error: no such file\n"},
        {"too-many",
         {{"DATA.DAT", too_many_points()}, {"NODI.DAT", "1\n"}},
         "\t161\tDATA.DAT:101: error: more than 100 data points: a run reads at most 100\n"},
        {"repeated",
         {{"DATA.DAT", "1 1\n1 2\n"}, {"NODI.DAT", "0\n"}},
         "\t0\tDATA.DAT:2: warning: point 2 has the abscissa 1 of point 1 (line 1): every result is "
         "infinite or NaN (1 more)\n"},  // the other: the NaN result at 0
        {"one-warning",
         {{"DATA.DAT", "0 1\n1 2 3\n"}, {"NODI.DAT", "0.5\n"}},
         "\t0\tDATA.DAT:2:5: warning: '3' left on the line: a run takes X = 1 and Y = 2 and ignores it\n"},
        {"log-is-a-directory", example_inputs("worked"), nullptr},  // diagnostic 9
    };
    return kinds;
}

// A set of directories of every kind, each several times, under `parent`;
// returns their names in the order given and the lines expected.
std::vector<std::string> make_mixed_set(const PrivateScratchDir& parent, std::string& expected, int copies) {
    std::vector<std::string> names;
    for (int copy = 0; copy < copies; ++copy) {
        for (const Kind& kind : mixed_kinds()) {
            const std::string name = std::string(kind.name) + "-" + std::to_string(copy);
            fs::create_directory(parent / name);
            replace_files(parent / name, kind.files);
            if (kind.line == nullptr) {
                fs::create_directory(parent / name / program::kLogFile);
                expected += name +
                            "\t9\tforrtl: severe (9): permission to access file denied, unit 10, file " +
                            fs::canonical(parent / name).string() + "/KORVANTE.LOG\n";
            } else {
                expected += name + kind.line;
            }
            names.push_back(name);
        }
    }
    return names;
}

TEST(Each, GivesALinePerDirectoryInTheOrderGiven) {
    KORVANTE_SKIP_UNLESS_PLAIN_EXEC_RUNS(KORVANTE_BINARY);
    for (const char* jobs : {"1", "8"}) {
        PrivateScratchDir parent;
        std::string expected;
        std::vector<std::string> arguments = {"--each", "-j", jobs};
        const std::vector<std::string> names = make_mixed_set(parent, expected, 4);
        arguments.insert(arguments.end(), names.begin(), names.end());
        arguments.push_back("vanished");
        expected += "vanished\t2\tcannot change to the directory 'vanished': No such file or directory\n";
        const Outcome each = run_with(parent.path(), arguments);
        EXPECT_EQ(each.status, 1) << jobs;
        EXPECT_EQ(each.out, expected) << jobs;
        EXPECT_EQ(each.err,
                  "korvante: 33 directories: 12 ended with 0, 8 with 1, 1 with 2, 4 with 9, 4 with 29, 4 "
                  "with 161\n")
            << jobs;
        // Each run left what it leaves alone.
        EXPECT_EQ(support::read_file(parent / "good-0" / program::kResultsFile),
                  support::read_file(kExamples / "worked" / program::kResultsFile));
    }
}

TEST(Each, EndsZeroOnlyWhenEveryRunDid) {
    KORVANTE_SKIP_UNLESS_PLAIN_EXEC_RUNS(KORVANTE_BINARY);
    PrivateScratchDir parent;
    for (const char* name : {"a", "b"}) {
        fs::create_directory(parent / name);
        replace_files(parent / name, example_inputs("worked"));
    }
    const Outcome each = run_with(parent.path(), {"--each", "a", "b", "--format=json"});
    EXPECT_EQ(each.status, 0);
    EXPECT_EQ(each.out,
              "{\"directory\":\"a\",\"status\":0,\"reason\":\"\"}\n"
              "{\"directory\":\"b\",\"status\":0,\"reason\":\"\"}\n");
    EXPECT_EQ(each.err, "korvante: 2 directories: 2 ended with 0\n");
}

// Every byte of a name on either side of each escape's bounds: the text form
// shows control bytes and DEL as \xNN, JSON escapes the quote, the backslash
// and the control bytes and passes DEL and bytes of 128 and above as they are.
TEST(Each, NamesAreEscapedInBothForms) {
    KORVANTE_SKIP_UNLESS_PLAIN_EXEC_RUNS(KORVANTE_BINARY);
    const struct {
        std::string name, text, json;
    } names[] = {
        {"quote\"back\\slash", "quote\"back\\slash", "quote\\\"back\\\\slash"},
        {"tab\tline\nend", "tab\\x09line\\x0aend", "tab\\u0009line\\u000aend"},
        {"\x01unit\x1f", "\\x01unit\\x1f", "\\u0001unit\\u001f"},
        {" blank~tilde", " blank~tilde", " blank~tilde"},
        {"del\x7f", "del\\x7f", "del\x7f"},
        {"high\x80\xc3\xa9\xff", "high\x80\xc3\xa9\xff", "high\x80\xc3\xa9\xff"},
    };
    PrivateScratchDir parent;
    std::vector<std::string> arguments = {"--each"};
    std::string text, json;
    for (const auto& n : names) {
        fs::create_directory(parent / n.name);
        replace_files(parent / n.name, example_inputs("worked"));
        arguments.push_back(n.name);
        text += n.text + "\t0\n";
        json += "{\"directory\":\"" + n.json + "\",\"status\":0,\"reason\":\"\"}\n";
    }
    EXPECT_EQ(run_with(parent.path(), arguments).out, text);
    arguments.push_back("--format=json");
    EXPECT_EQ(run_with(parent.path(), arguments).out, json);

    // A reason is escaped as the name is.
    const std::string name = "quoted";
    fs::create_directory(parent / name);
    replace_files(parent / name, {{"DATA.DAT", "0 1\n'a' 2\n"}, {"NODI.DAT", "1\n"}});
    const Outcome each = run_with(parent.path(), {"--format=json", "--each", name});
    EXPECT_EQ(each.out,
              "{\"directory\":\"quoted\",\"status\":1,\"reason\":\"DATA.DAT:2:1: error: a "
              "quoted string where a number is wanted: 'a'\"}\n");
}

// The status as a shell shows it, in both forms: 128 plus a signal's number
// (and the signal in JSON), 127 for a run not started, exit codes beyond 8
// bits (Windows') in hexadecimal in the text form.
TEST(EachLine, ShowsTheStatusAsAShellDoes) {
    using program::EachEnd;
    const struct {
        EachEnd end;
        std::string_view reason, text, json;
    } cases[] = {
        {{true, true, 255}, "", "d\t255\n", "{\"directory\":\"d\",\"status\":255,\"reason\":\"\"}\n"},
        {{true, true, 256}, "", "d\t0x00000100\n", "{\"directory\":\"d\",\"status\":256,\"reason\":\"\"}\n"},
        {{true, true, 0xC0000005},
         "r",
         "d\t0xc0000005\tr\n",
         "{\"directory\":\"d\",\"status\":3221225477,\"reason\":\"r\"}\n"},
        {{true, false, 9},
         "",
         "d\t137\n",
         "{\"directory\":\"d\",\"status\":137,\"signal\":9,\"reason\":\"\"}\n"},
        {{false, true, 0},
         "cannot start\tx",
         "d\t127\tcannot start\\x09x\n",
         "{\"directory\":\"d\",\"status\":127,\"reason\":\"cannot start\\u0009x\"}\n"},
    };
    for (const auto& c : cases) {
        program::Buffer line;
        EXPECT_EQ(program::each_line(program::EachFormat::text, "d", c.end, c.reason, line), c.text);
        EXPECT_EQ(program::each_line(program::EachFormat::json, "d", c.end, c.reason, line), c.json);
    }
}

// The reason taken from what a process printed, for the statuses the check
// does not explain: its first diagnostic, a refusal without the program's
// name, an error, else its first line; the check's first error before any
// warning; the fix's repairs counted.
TEST(EachReason, IsTheLineThatSaysWhy) {
    using program::EachAction;
    using program::EachEnd;
    const struct {
        EachAction action;
        EachEnd end;
        std::string_view output, reason;
    } cases[] = {
        {EachAction::run,
         {true, true, 9},
         "Image\nforrtl-ish\nforrtl: severe (9): denied\r\r\nforrtl: severe (10): later\n",
         "forrtl: severe (9): denied"},
        {EachAction::run, {true, true, 2}, "korvante: cannot change to 'x'\n", "cannot change to 'x'"},
        {EachAction::run, {true, true, 3}, "note\nDATA.DAT: error: e\n", "DATA.DAT: error: e"},
        {EachAction::run, {true, true, 4}, "first\r\nsecond\n", "first"},
        {EachAction::run, {true, false, 15}, "", ""},
        {EachAction::run, {false, true, 0}, "", "the process could not be followed"},
        {EachAction::check, {true, true, 3}, "a: warning: w\nb: error: e\n", "b: error: e"},
        {EachAction::check, {true, true, 3}, "note\na: warning: w\n", "a: warning: w"},
        {EachAction::check, {true, true, 0}, "what a run would do\n", ""},
        {EachAction::check,
         {true, true, 2},
         "korvante: unexpected argument 'x'\n",
         "unexpected argument 'x'"},
        {EachAction::fix, {true, true, 0}, "", "nothing to repair"},
        {EachAction::fix, {true, true, 0}, "DATA.DAT:1: fixed: a\n", "1 repair"},
        {EachAction::fix, {true, true, 0}, "DATA.DAT:1: fixed: a\nNODI.DAT:1: fixed: b\n", "2 repairs"},
        {EachAction::fix, {true, true, 1}, "DATA.DAT:2:3: error: e\n", "DATA.DAT:2:3: error: e"},
        {EachAction::fix, {true, false, 9}, "forrtl: severe (9): x\n", "forrtl: severe (9): x"},
    };
    for (const auto& c : cases) {
        program::Buffer reason;
        EXPECT_EQ(program::each_reason(c.action, "nowhere", c.end, c.output, reason), c.reason) << c.output;
    }
}

// A directory that goes while the run before it is under way: its run
// finds it gone, and the others are not disturbed. The first run reads its
// DATA.DAT from a pipe the test holds open for reading and writing, so that
// the pipe never loses its bytes and the run cannot end before the test has
// removed the second directory, seen the run take the bytes, and closed it.
TEST(Each, ADirectoryThatVanishesMeanwhile) {
    KORVANTE_SKIP_UNLESS_PLAIN_EXEC_RUNS(KORVANTE_BINARY);
    PrivateScratchDir parent;
    for (const char* name : {"waits", "goes"}) {
        fs::create_directory(parent / name);
        replace_files(parent / name, example_inputs("worked"));
    }
    const fs::path data = parent / "waits" / "DATA.DAT";
    const std::string points = support::read_file(data);
    fs::remove(data);
    ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0);
    const int fifo = ::open(data.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    support::Launch launch;
    launch.argv = {KORVANTE_BINARY, "--each", "-j", "1", "waits", "goes"};
    launch.directory = parent.path();
    support::Child child(launch);
    fs::remove_all(parent / "goes");
    ASSERT_EQ(::write(fifo, points.data(), points.size()), static_cast<ssize_t>(points.size()));
    // The pipe empties when the run has read the bytes; only then is the
    // end of the file given, by the close.
    int pending = 1;
    for (int attempt = 0; attempt < 3000 && pending > 0; ++attempt) {
        ASSERT_EQ(::ioctl(fifo, FIONREAD, &pending), 0);
        if (pending > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(pending, 0) << "the run did not read the pipe";
    ::close(fifo);
    const Outcome each = child.finish();
    EXPECT_EQ(support::read_file(parent / "waits" / program::kResultsFile),
              support::read_file(kExamples / "worked" / program::kResultsFile));
    EXPECT_EQ(each.status, 1);
    EXPECT_EQ(each.out,
              "waits\t0\tDATA.DAT: warning: not a regular file but a FIFO or a device: the check does not "
              "read it, so as never to wait on it or take bytes a run should read\n"
              "goes\t2\tcannot change to the directory 'goes': No such file or directory\n");
}

// The process whose parent is `parent` and whose arguments hold `argument`;
// 0 when none is found within some seconds.
pid_t child_with_argument(pid_t parent, const std::string& argument) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            const std::size_t after_name = line.rfind(')');
            if (after_name == std::string::npos) continue;
            char state = 0;
            long ppid = 0;
            if (std::sscanf(line.c_str() + after_name + 1, " %c %ld", &state, &ppid) != 2 || ppid != parent)
                continue;
            std::ifstream cmdline(entry.path() / "cmdline");
            const std::string arguments((std::istreambuf_iterator<char>(cmdline)), {});
            if (arguments.find(std::string(1, '\0') + argument + '\0') != std::string::npos)
                return static_cast<pid_t>(std::stol(name));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// A run ended by a signal: 128 plus its number, the signal named in JSON and
// the summary, and --each ends 1. The run waits for ever on a DATA.DAT that
// is a pipe the test holds open and never writes to, until the test ends it
// with SIGTERM; the directory given first ends last, and its line still
// comes first.
TEST(Each, ARunEndedByASignal) {
    KORVANTE_SKIP_UNLESS_PLAIN_EXEC_RUNS(KORVANTE_BINARY);
    const struct {
        std::vector<std::string> arguments;
        std::string out, err;
    } cases[] = {
        {{"-j", "2", "held", "good"},
         "held\t143\ngood\t0\n",
         "korvante: 2 directories: 1 ended with 0, 1 by signal 15\n"},
        {{"--format=json", "held"},
         "{\"directory\":\"held\",\"status\":143,\"signal\":15,\"reason\":\"\"}\n",
         "korvante: 1 directory: 1 ended by signal 15\n"},
    };
    for (const auto& c : cases) {
        PrivateScratchDir parent;
        for (const char* name : {"held", "good"}) {
            fs::create_directory(parent / name);
            replace_files(parent / name, example_inputs("worked"));
        }
        const fs::path data = parent / "held" / "DATA.DAT";
        fs::remove(data);
        ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0);
        const int fifo = ::open(data.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fifo, 0);
        support::Launch launch;
        launch.argv = {KORVANTE_BINARY, "--each"};
        launch.argv.insert(launch.argv.end(), c.arguments.begin(), c.arguments.end());
        launch.directory = parent.path();
        support::Child child(launch);
        const pid_t run = child_with_argument(child.pid(), "-Cheld");
        const bool killed = run != 0 && ::kill(run, SIGTERM) == 0;
        // Had the run not been found, the end of its input lets it go.
        ::close(fifo);
        ASSERT_TRUE(killed) << "no run of 'held' was found";
        const Outcome each = child.finish();
        EXPECT_EQ(each.status, 1) << c.out;
        EXPECT_EQ(each.out, c.out);
        EXPECT_EQ(each.err, c.err);
    }
}

// A directory's run that cannot be started: 127, why, and --each ends 1.
// --each starts every run from its own image, which the test removes while
// the first run (with -j 1) waits for its DATA.DAT on a pipe the test feeds.
TEST(Each, ARunThatCannotBeStarted) {
    KORVANTE_SKIP_UNLESS_PLAIN_EXEC_RUNS(KORVANTE_BINARY);
    PrivateScratchDir parent;
    for (const char* name : {"waits", "next"}) {
        fs::create_directory(parent / name);
        replace_files(parent / name, example_inputs("worked"));
    }
    const fs::path program = parent / "korvante";
    fs::copy_file(KORVANTE_BINARY, program);
    const fs::path data = parent / "waits" / "DATA.DAT";
    const std::string points = support::read_file(data);
    fs::remove(data);
    ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0);
    const int fifo = ::open(data.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    support::Launch launch;
    launch.argv = {program.string(), "--each", "-j", "1", "waits", "next"};
    launch.directory = parent.path();
    support::Child child(launch);
    ASSERT_EQ(::write(fifo, points.data(), points.size()), static_cast<ssize_t>(points.size()));
    int pending = 1;
    for (int attempt = 0; attempt < 3000 && pending > 0; ++attempt) {
        ASSERT_EQ(::ioctl(fifo, FIONREAD, &pending), 0);
        if (pending > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(pending, 0) << "the run did not read the pipe";
    fs::remove(program);
    ::close(fifo);
    const Outcome each = child.finish();
    EXPECT_EQ(each.status, 1);
    EXPECT_EQ(each.out,
              "waits\t0\tDATA.DAT: warning: not a regular file but a FIFO or a device: the check does not "
              "read it, so as never to wait on it or take bytes a run should read\n"
              "next\t127\tcannot start " +
                  program.string() + ": No such file or directory\n");
    EXPECT_EQ(each.err, "korvante: 2 directories: 1 ended with 0, 1 could not be started\n");
}

TEST(Each, CheckAndFixOverManyDirectories) {
    KORVANTE_SKIP_UNLESS_PLAIN_EXEC_RUNS(KORVANTE_BINARY);
    PrivateScratchDir parent;
    const std::map<std::string, std::map<std::string, std::string>> sets = {
        {"clean", example_inputs("worked")},
        {"export", {{"DATA.DAT", "x;y\n0,5;1\n1,5;2\n"}, {"NODI.DAT", "1\n"}}},
        {"words", {{"DATA.DAT", "0 1\n1 abc\n"}, {"NODI.DAT", "1\n"}}},
        {"comma", {{"DATA.DAT", "0,5 1\n1 2\n"}, {"NODI.DAT", "1\n"}}},
        {"warned", {{"DATA.DAT", "0 1 5\nx 2\n"}, {"NODI.DAT", "1\n"}}},  // the error is the reason
    };
    for (const auto& [name, files] : sets) {
        fs::create_directory(parent / name);
        replace_files(parent / name, files);
    }
    const Outcome check =
        run_with(parent.path(), {"--each", "--check", "clean", "export", "words", "comma", "warned"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(
        check.out,
        "clean\t0\n"
        "export\t1\tDATA.DAT:1:1: error: not a number: 'x;y'\n"
        "words\t1\tDATA.DAT:2:3: error: not a number: 'abc'\n"
        "comma\t3\tDATA.DAT:1:5: warning: '1' left on the line: a run takes X = 0 and Y = 5 and ignores "
        "it; decimal commas separate values: run korvante --fix, or use a decimal point\n"
        "warned\t1\tDATA.DAT:2:1: error: not a number: 'x'\n");
    const Outcome fix = run_with(parent.path(), {"--each", "--fix", "clean", "export", "words", "comma"});
    EXPECT_EQ(fix.status, 1);
    EXPECT_EQ(fix.out,
              "clean\t0\tnothing to repair\n"
              "export\t0\t3 repairs\n"
              "words\t1\tDATA.DAT:2:3: error: not a number: 'abc'\n"
              "comma\t0\t1 repair\n");
    const Outcome again = run_with(parent.path(), {"--each", "--check", "clean", "export", "comma"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "clean\t0\nexport\t0\ncomma\t0\n");
}

// Options are read wherever they stand among the directories, the last
// --format counting, until "--", after which every argument is a directory;
// -j takes 1 to 1024; a -C, wherever it stands, applies to --each itself.
TEST(Each, ReadsItsOptionsAmongTheDirectories) {
    KORVANTE_SKIP_UNLESS_PLAIN_EXEC_RUNS(KORVANTE_BINARY);
    PrivateScratchDir parent;
    for (const char* name : {"a", "-j", "--check", "sub/b"}) {
        fs::create_directories(parent / name);
        replace_files(parent / name, example_inputs("worked"));
    }
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"--each", "a", "--format=json", "-j1024"}, "{\"directory\":\"a\",\"status\":0,\"reason\":\"\"}\n"},
        {{"--each", "--format=json", "a", "--format=text", "-j", "1"}, "a\t0\n"},
        {{"--each", "-j", "1024", "a", "--", "-j", "--check"}, "a\t0\n-j\t0\n--check\t0\n"},
        {{"--each", "b", "--each", "-Csub"}, "b\t0\n"},  // entered before any run starts
    };
    for (const auto& c : cases) {
        const Outcome each = run_with(parent.path(), c.arguments);
        EXPECT_EQ(each.status, 0) << c.out;
        EXPECT_EQ(each.out, c.out);
    }
    EXPECT_EQ(support::read_file(parent / "sub" / "b" / program::kResultsFile),
              support::read_file(kExamples / "worked" / program::kResultsFile));
}

TEST(Each, RefusesWhatItCannotRun) {
    PrivateScratchDir parent;
    const struct {
        std::vector<std::string> arguments;
        const char* err;
    } cases[] = {
        {{"--each"},
         "korvante: unexpected argument '--each'; --each needs at least one directory (see --help)\n"},
        {{"--each", "-j", "0", "a"},
         "korvante: unexpected argument '-j'; -j needs a whole number from 1 to 1024 (see --help)\n"},
        {{"--each", "-jx", "a"},
         "korvante: unexpected argument '-jx'; -j needs a whole number from 1 to 1024 (see --help)\n"},
        {{"--each", "-j", "1025", "a"},
         "korvante: unexpected argument '-j'; -j needs a whole number from 1 to 1024 (see --help)\n"},
        {{"--each", "-j1025", "a"},
         "korvante: unexpected argument '-j1025'; -j needs a whole number from 1 to 1024 (see --help)\n"},
        {{"--each", "-j", "-1", "a"},
         "korvante: unexpected argument '-j'; -j needs a whole number from 1 to 1024 (see --help)\n"},
        {{"--each", "a", "-j"},
         "korvante: unexpected argument '-j'; -j needs a whole number from 1 to 1024 (see --help)\n"},
        {{"--each", ""}, "korvante: unexpected argument ''; an empty directory name (see --help)\n"},
        {{"--each", "a", "-C"}, "korvante: unexpected argument '-C'; -C needs a directory (see --help)\n"},
        {{"--each", "-C", "missing", "a"},
         "korvante: cannot change to the directory 'missing': No such file or directory\n"},
        {{"--each", "--check", "--fix", "a"},
         "korvante: unexpected argument '--fix'; --check and --fix are taken once, one of them (see "
         "--help)\n"},
        {{"--each", "--format=xml", "a"},
         "korvante: unexpected argument '--format=xml'; not an option of --each (see --help)\n"},
    };
    for (const auto& c : cases) {
        const Outcome each = run_with(parent.path(), c.arguments);
        EXPECT_EQ(each.status, 2) << c.err;
        EXPECT_EQ(each.err, c.err);
        EXPECT_EQ(each.out, "");
    }
}

}  // namespace
