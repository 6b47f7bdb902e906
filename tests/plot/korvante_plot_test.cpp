// The korvante-plot executable on real runs: a well-formed image with a
// marker per point, the run's files only read, a clear word for a directory
// that holds no usable run.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/exit_status.h"
#include "program/run_facts.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/help_statuses.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

using support::Outcome;
using support::read_file;

// Runs `argv` in `directory`.
Outcome run(const fs::path& directory, std::vector<std::string> argv, bool unprivileged = false) {
    // The launch record is filled field by field; `unprivileged` stays false unless the caller
    // asks, and the unreadable-file test is what asks, since dropping privileges may not be
    // possible where the tests run.
    support::Launch launch;
    launch.argv = std::move(argv);
    launch.directory = directory;
    launch.unprivileged = unprivileged;
    return support::run(launch);
}

// Puts the executable's path in front as argv[0], so the cases below list just what a user would
// type after the program name. A test that needs an unprivileged child calls run() directly,
// because this helper has no parameter for it.
Outcome plot(const fs::path& directory, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KORVANTE_PLOT_BINARY);
    return run(directory, std::move(arguments));
}

// Searches again from one character past the start of the last match, so overlapping matches count
// too: "aa" is found twice in "aaa". The markers counted below cannot overlap themselves. Their
// closing quote matters: a class attribute that goes on with a second word does not match the
// shorter marker.
std::size_t count_of(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

// Every file of a directory with its bytes and modification time.
struct Snapshot {
    // The three vectors run in parallel: index i is the same file in each.
    std::vector<std::string> names;
    std::vector<std::string> contents;
    std::vector<fs::file_time_type> times;
    // Memberwise comparison, so a file added, removed or renamed, changed bytes, and a rewrite
    // with identical bytes but a new modification time can each make two snapshots differ.
    bool operator==(const Snapshot&) const = default;
};

// Takes the entries of one directory without descending, and reads each as a file, so a directory
// passed here should hold plain files.
Snapshot snapshot(const fs::path& directory) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(directory)) paths.push_back(entry.path());
    // Directory iteration has no specified order; without the sort two snapshots of an untouched
    // directory could compare unequal.
    std::sort(paths.begin(), paths.end());
    Snapshot s;
    for (const auto& p : paths) {
        s.names.push_back(p.filename().string());
        s.contents.push_back(read_file(p));
        s.times.push_back(fs::last_write_time(p));
    }
    return s;
}

// RESULTS.DAT of the worked example: (0, 1), (1, 3), (2, 9) at 1.5.
constexpr char kWorkedResults[] = "   1.500000       5.500000    \r\n";

// GoogleTest builds a fresh fixture object for every test, so each test has its own `scratch_` and
// the fixed names "run" and "runge" under it do not clash between tests.
class PlotTool : public testing::Test {
protected:
    void write(const fs::path& path, const std::string& content) { support::write_file(path, content); }
    // A run directory with the results file korvante writes for the inputs.
    fs::path run_directory(const std::string& data, const std::string& abscissae,
                           const std::string& results) {
        // The path is fixed, which is why tests may ignore the return value and pass "run" as the
        // argument when the plot starts in the scratch directory. create_directories accepts a
        // directory that is already there.
        const fs::path dir = scratch_ / "run";
        fs::create_directories(dir);
        write(dir / program::kDataFile, data);
        write(dir / program::kAbscissaFile, abscissae);
        write(dir / program::kResultsFile, results);
        return dir;
    }
    // The bundled example, copied: the plot opens its files as a run does.
    fs::path runge_copy() {
        const fs::path dir = scratch_ / "runge";
        fs::create_directory(dir);
        support::copy_files(fs::path(KORVANTE_EXAMPLES) / "runge", dir);
        return dir;
    }
    // True when the shell command exits with 0, so a missing image or a checker that cannot start
    // counts as not well formed. The single quotes carry spaces in the path through the shell; the
    // path itself must hold no single quote, so callers give the image a plain name.
    bool well_formed(const fs::path& svg) {
        const std::string command = std::string(KORVANTE_XMLLINT) + " --noout '" + svg.string() + "'";
        return std::system(command.c_str()) == 0;
    }

    support::ScratchDirectory scratch_;
};

TEST_F(PlotTool, RungeExampleGivesAWellFormedImageAndTouchesNothing) {
    const fs::path example = runge_copy();
    const Snapshot before = snapshot(example);
    const fs::path image = scratch_ / "runge.svg";

    // Started from the scratch directory with the image beside the example, not in it: any new
    // entry in the example directory would show up in the snapshot comparison.
    const Outcome plotted = plot(scratch_.path(), {example.string(), "-o", image.string()});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    EXPECT_EQ(plotted.err, "");
    EXPECT_EQ(plotted.out, "");
    EXPECT_TRUE(well_formed(image));
    const std::string svg = read_file(image);
    EXPECT_EQ(count_of(svg, "class=\"data-point\""), 11u);
    EXPECT_EQ(count_of(svg, "class=\"interpolated-point\""), 41u);
    EXPECT_EQ(snapshot(example), before);
}

// With no directory argument the plot takes the working directory, so it is started inside the
// example and the expected title is that directory's own name, "runge".
TEST_F(PlotTool, ImageGoesToStandardOutputWithoutDashOOrWithDashODash) {
    const fs::path example = runge_copy();
    const Snapshot before = snapshot(example);
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"-o", "-"}}) {
        const Outcome plotted = plot(example, arguments);
        ASSERT_EQ(plotted.status, 0) << plotted.err;
        // rfind with position 0 can match at the very start or nowhere, which makes it a prefix
        // test: nothing may precede the XML declaration on standard output.
        EXPECT_EQ(plotted.out.rfind("<?xml", 0), 0u);
        EXPECT_EQ(count_of(plotted.out, "class=\"data-point\""), 11u);
        EXPECT_NE(plotted.out.find("<title>korvante: runge</title>"), std::string::npos);
        EXPECT_EQ(snapshot(example), before) << arguments.size();  // no file named '-'
    }
}

// An image that cannot be made or written whole is no image: status 1, and
// the file named.
TEST_F(PlotTool, ImageThatCannotBeWrittenEndsWithStatus1) {
    const fs::path example = runge_copy();
    struct Case {
        std::string output;
        std::string said;
    };
    // The two cases fail at different stages and so have different messages. /dev/full opens
    // normally and refuses the writes, so the failure shows up only if write errors are checked;
    // the second path lies in a directory that does not exist, so the open itself fails and the
    // system's reason is appended.
    const Case cases[] = {
        {"/dev/full", "korvante-plot: cannot write /dev/full\n"},  // opened, every write refused
        {(scratch_ / "none" / "a.svg").string(), "korvante-plot: cannot create " +
                                                     (scratch_ / "none" / "a.svg").string() +
                                                     ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const Outcome plotted = plot(example, {"-o", c.output});
        EXPECT_EQ(plotted.status, 1) << c.output;
        EXPECT_EQ(plotted.out, "");
        EXPECT_EQ(plotted.err, c.said);
    }
}

// The title shows the directory's name as given; bytes that no XML document
// may hold become '?', so the image stays well-formed whatever the name.
TEST_F(PlotTool, ImageIsWellFormedWhateverTheDirectorysName) {
    struct Case {
        std::string name;
        std::string title;
    };
    const Case cases[] = {
        {"run\x7F", "run?"},
        {"run\xF4\x8F\xBF\xBF", "run\xF4\x8F\xBF\xBF"},
        {"run\xF4\x90\x80\x80", "run????"},
        {"run\xED\xA0\x80", "run???"},
        {"run\xE0\x80\xAF", "run???"},
        {"run\xEF\xBF\xBE", "run???"},
        {"run&<\xE8", "run&amp;&lt;?"},
    };
    const fs::path dir = run_directory("0 1\n1 3\n2 9\n", "1.5\n", kWorkedResults);
    for (const Case& c : cases) {
        // One run directory serves every case by being renamed and renamed back. The way back
        // comes before the assertions, and the next round depends on it, since it renames from
        // `dir` again.
        fs::rename(dir, scratch_ / c.name);
        const fs::path image = scratch_ / "named.svg";
        const Outcome plotted = plot(scratch_.path(), {c.name, "-o", image.string()});
        fs::rename(scratch_ / c.name, dir);
        ASSERT_EQ(plotted.status, 0) << plotted.err;
        EXPECT_TRUE(well_formed(image)) << c.title;
        // The search includes both title tags, so extra characters on either side of the expected
        // name would fail it.
        EXPECT_NE(read_file(image).find("<title>korvante: " + c.title + "</title>"), std::string::npos)
            << c.title;
    }
}

// A plot only looks at the run's files: it takes no lock, so it is neither
// refused by a run that holds them nor refuses a run or another plot.
TEST_F(PlotTool, ReadsWhileARunHoldsTheFilesAndBesideAnotherPlot) {
    const fs::path example = runge_copy();
    // The lock a run's connection takes, on every file the plot reads.
    std::vector<int> held;
    for (const char* name : {program::kDataFile, program::kAbscissaFile, program::kResultsFile}) {
        // Opened for reading and writing because a write lock needs a descriptor that can write.
        const int fd = ::open((example / name).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0) << name;
        // The empty braces zero the remaining fields, and the lock relies on that: a start and
        // length of 0 cover the whole file however it grows, and F_OFD_SETLK requires l_pid to be
        // 0.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0) << name;
        // The lock lives as long as its open file description, so the descriptors are kept open
        // until the plot has finished.
        held.push_back(fd);
    }
    const Outcome beside_a_run = plot(example, {});
    // Releases the locks before the results are judged; the two plots further down therefore run
    // against each other and not against a held lock.
    for (const int fd : held) ::close(fd);
    EXPECT_EQ(beside_a_run.status, 0) << beside_a_run.err;
    EXPECT_EQ(count_of(beside_a_run.out, "class=\"data-point\""), 11u);

    // Two plots started at the same moment, through one start gate.
    int gate[2];
    ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
    support::Launch launch;
    launch.argv = {KORVANTE_PLOT_BINARY};
    launch.directory = example;
    launch.start_gate = gate[0];
    launch.start_gate_writer = gate[1];
    // Both children have to exist before the test closes its own ends of the pipe, and the closing
    // comes before the waiting: a pipe reports end of file to its reader only once every copy of
    // the write end is closed.
    support::Child first(launch);
    support::Child second(launch);
    ::close(gate[0]);
    ::close(gate[1]);
    for (support::Child* child : {&first, &second}) {
        const Outcome plotted = child->finish();
        EXPECT_EQ(plotted.status, 0) << plotted.err;
        EXPECT_EQ(count_of(plotted.out, "class=\"interpolated-point\""), 41u);
    }
}

TEST_F(PlotTool, TitleNamesTheDirectoryByItsName) {
    const fs::path dir = run_directory("0 1\n1 3\n2 9\n", "1.5\n", kWorkedResults);
    // Gives the ".." case a working directory inside the run; the plot must then find the parent's
    // real name, "run".
    fs::create_directories(dir / "inner");
    struct Case {
        fs::path where;
        std::vector<std::string> arguments;
        std::string title;
    };
    // An absent argument, "." and ".." say nothing useful as a title, so the real directory name
    // is expected for them. Other arguments are shown unaltered, even the "./" and trailing slash
    // of "./run/".
    const Case cases[] = {
        {dir, {}, "run"},  // the working directory, by its real name
        {dir, {"."}, "run"},
        {dir / "inner", {".."}, "run"},
        {scratch_.path(), {"run"}, "run"},  // a name given is shown as given
        {scratch_.path(), {"./run/"}, "./run/"},
        {scratch_.path(), {dir.string()}, dir.string()},
    };
    for (const Case& c : cases) {
        const Outcome plotted = plot(c.where, c.arguments);
        ASSERT_EQ(plotted.status, 0) << plotted.err;
        EXPECT_NE(plotted.out.find("<title>korvante: " + c.title + "</title>"), std::string::npos)
            << c.title << "\n"
            << plotted.out.substr(0, 300);
    }
}

// Results that keep fewer than 3 correct digits, as the check judges them,
// are ringed and listed in the legend: here 30 points of a smooth curve,
// with results near both ends losing all but 1 or 2 digits.
TEST_F(PlotTool, ResultsWithFewCorrectDigitsAreMarked) {
    // The data are cos(x/5) rounded to four decimals, so the curve itself stays within -1 and 1.
    // The polynomial of degree 29 through them swings far outside near the ends, as the result
    // 13.00207 at 28.5 shows, and there rounding costs digits; at 14.5, in the middle, the result
    // is still close to the cosine.
    run_directory(
        "0 1.0\n1 0.9801\n2 0.9211\n3 0.8253\n4 0.6967\n5 0.5403\n6 0.3624\n7 0.17\n8 -0.0292\n9 -0.2272\n"
        "10 -0.4161\n11 -0.5885\n12 -0.7374\n13 -0.8569\n14 -0.9422\n15 -0.99\n16 -0.9983\n17 -0.9668\n"
        "18 -0.8968\n19 -0.791\n20 -0.6536\n21 -0.4903\n22 -0.3073\n23 -0.1122\n24 0.0875\n25 0.2837\n"
        "26 0.4685\n27 0.6347\n28 0.7756\n29 0.8855\n",
        "0.5\n14.5\n28.5\n0.01\n",
        "  0.5000000      -12.43238    \r\n   14.50000     -0.9709454    \r\n   28.50000       13.00207    "
        "\r\n"
        "  9.9999998E-03  -1.405937    \r\n");
    const fs::path image = scratch_ / "digits.svg";
    const Outcome plotted = plot(scratch_.path(), {"run", "-o", image.string()});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    EXPECT_TRUE(well_formed(image));
    const std::string svg = read_file(image);
    // Three of the four results are ringed; the one at 14.5 is not.
    EXPECT_EQ(count_of(svg, "class=\"few-digits\""), 3u);
    EXPECT_NE(svg.find("fewer than 3 correct digits (3)"), std::string::npos);
    // The result at 0.5 is -12.43238 against -12.50233 for the polynomial: off by about 0.07, or
    // 0.6 percent, which leaves 2 digits.
    EXPECT_NE(svg.find("2 correct digits; the polynomial's value is -12.50233"), std::string::npos);
    // The legend repeats the abscissae as RESULTS.DAT spells them and in its order, hence
    // 9.9999998E-03 and not the 0.01 of the input. The angle brackets on both sides show that the
    // list holds nothing else.
    EXPECT_NE(svg.find(">at x = 0.5000000, 28.50000, 9.9999998E-03<"), std::string::npos) << svg;
}

TEST_F(PlotTool, NonFiniteResultsAreReadAndMarked) {
    // Equal abscissae: the program writes Infinity, NaN and -Infinity, texts
    // its own reader refuses as numbers.
    run_directory("0 1\n0 2\n1 3\n", "0.5\n0\n2\n3\n",
                  "  0.5000000     Infinity      \r\n"
                  "  0.0000000E+00 NaN           \r\n"
                  "   2.000000     -Infinity     \r\n"
                  "   3.000000     -Infinity     \r\n");
    const fs::path image = scratch_ / "equal.svg";
    const Outcome plotted = plot(scratch_.path(), {"run", "-o", image.string()});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    EXPECT_TRUE(well_formed(image));
    const std::string svg = read_file(image);
    // Infinity and -Infinity share one class, so the results at 0.5, 2 and 3 make three; the NaN
    // at 0 has a class of its own. The second word in the attribute keeps these points out of a
    // count of the plain marker.
    EXPECT_EQ(count_of(svg, "class=\"interpolated-point infinite\""), 3u);
    EXPECT_EQ(count_of(svg, "class=\"interpolated-point nan\""), 1u);
}

TEST_F(PlotTool, DirectoryWithoutTheFilesIsNamedClearly) {
    struct Case {
        std::vector<const char*> present;
        const char* lacking;
    };
    // The missing files are listed in the order data, abscissae, results, whichever are present.
    const Case cases[] = {
        {{}, "lacks DATA.DAT, NODI.DAT, RESULTS.DAT"},
        {{program::kDataFile, program::kAbscissaFile}, "lacks RESULTS.DAT"},
        {{program::kAbscissaFile, program::kResultsFile}, "lacks DATA.DAT"},
    };
    for (const Case& c : cases) {
        const fs::path dir = scratch_ / "partial";
        // Clears what the previous case wrote, which would otherwise count as present; removing a
        // directory that is not there yet is no error.
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* name : c.present) write(dir / name, "1 2\n");
        const Snapshot before = snapshot(dir);
        const Outcome plotted = plot(scratch_.path(), {"partial"});
        EXPECT_EQ(plotted.status, 1);
        EXPECT_EQ(plotted.out, "");
        EXPECT_NE(plotted.err.find(std::string("korvante-plot: partial ") + c.lacking), std::string::npos)
            << plotted.err;
        EXPECT_NE(plotted.err.find("run korvante there first"), std::string::npos);
        // "forrtl" begins the messages of the Fortran runtime. Its absence shows that the plot
        // reported the missing file itself and did not run into a failing open.
        EXPECT_EQ(plotted.err.find("forrtl"), std::string::npos) << plotted.err;
        EXPECT_EQ(snapshot(dir), before);
    }
    const Outcome nowhere = plot(scratch_.path(), {"no-such-directory"});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err, "korvante-plot: no directory no-such-directory\n");
}

// One directory goes through a series of states, each step rewriting what it needs and relying on
// what earlier steps left. The starting state is consistent: the parabola through the three points
// is 2x² + 1, which is 5.5 at 1.5.
TEST_F(PlotTool, RunThatDoesNotHoldTogetherIsRefused) {
    const fs::path dir = run_directory("0 1\n1 3\n2 9\n", "1.5\n", kWorkedResults);
    // With 10 as the last ordinate the parabola gives 5.875 at 1.5, so the stored 5.5 no longer
    // fits the data.
    write(dir / program::kDataFile, "0 1\n1 3\n2 10\n");  // changed after the run
    Outcome plotted = plot(scratch_.path(), {"run"});
    EXPECT_EQ(plotted.status, 1);
    EXPECT_EQ(plotted.out, "");
    EXPECT_NE(plotted.err.find("does not belong to DATA.DAT and NODI.DAT; run korvante again"),
              std::string::npos)
        << plotted.err;

    write(dir / program::kDataFile, "0 1\n1 x\n");
    plotted = plot(scratch_.path(), {"run"});
    EXPECT_EQ(plotted.status, 1);
    EXPECT_NE(plotted.err.find("DATA.DAT: read 2 is not conforming"), std::string::npos) << plotted.err;

    // The data are good again and both result rows are correct values of the parabola, 5.5 and 9;
    // what is wrong is their number, since NODI.DAT asks for one abscissa.
    write(dir / program::kDataFile, "0 1\n1 3\n2 9\n");
    write(dir / program::kResultsFile,
          "   1.500000       5.500000    \r\n   2.000000       9.000000    \r\n");
    plotted = plot(scratch_.path(), {"run"});
    EXPECT_EQ(plotted.status, 1);
    EXPECT_NE(plotted.err.find("does not belong"), std::string::npos) << plotted.err;

    std::string many;
    // The `<=` makes one point more than the capacity, the smallest number that must be refused.
    // The abscissae are distinct, so the count is the sole complaint to be had.
    for (int i = 0; i <= program::kCapacity; ++i) many += std::to_string(i) + " 1\n";
    write(dir / program::kDataFile, many);
    plotted = plot(scratch_.path(), {"run"});
    EXPECT_EQ(plotted.status, 1);
    EXPECT_NE(plotted.err.find("DATA.DAT holds more than 100 data points"), std::string::npos) << plotted.err;

    // Back to the starting files, and the plot succeeds: the refusals came from the contents and
    // left nothing behind that would block a later plot.
    write(dir / program::kDataFile, "0 1\n1 3\n2 9\n");
    write(dir / program::kResultsFile, kWorkedResults);
    plotted = plot(scratch_.path(), {"run"});
    EXPECT_EQ(plotted.status, 0) << plotted.err;
}

TEST_F(PlotTool, UnreadableFileIsNamedNotDiagnosed) {
    // Root reads anything: the plot runs as an unprivileged user.
    KORVANTE_SKIP_UNLESS_PRIVILEGES_CAN_BE_DROPPED();
    const fs::path dir = run_directory("0 1\n1 3\n2 9\n", "1.5\n", kWorkedResults);
    // The unprivileged child must be able to reach the run directory. Opening the scratch
    // directory and `dir` leaves the mode of DATA.DAT as the one obstacle, so the message can be
    // compared in full.
    scratch_.open_to_everyone();
    fs::permissions(dir, fs::perms::all);
    fs::permissions(dir / program::kDataFile, fs::perms::none);
    const Outcome plotted = run(scratch_.path(), {KORVANTE_PLOT_BINARY, "run"}, true);
    EXPECT_EQ(plotted.status, 1);
    EXPECT_EQ(plotted.err, "korvante-plot: cannot read DATA.DAT in run: Permission denied\n");
    EXPECT_EQ(plotted.err.find("forrtl"), std::string::npos) << plotted.err;
}

TEST_F(PlotTool, NeverWritesAFileOfTheProgram) {
    const fs::path dir = run_directory("0 1\n1 3\n2 9\n", "1.5\n", kWorkedResults);
    write(dir / program::kLogFile, "a run record\r\n");
    const Snapshot before = snapshot(dir);
    // The names are relative to the scratch directory, where none of these files exists, so the
    // refusal rests on the name and not on an existing file. The last two show that a directory in
    // front does not help. Status 2 marks a wrong argument, unlike the 1 of an image that cannot
    // be created.
    for (const char* name :
         {program::kResultsFile, program::kLogFile, "program/DATA.DAT", "program/NODI.DAT"}) {
        const Outcome plotted = plot(scratch_.path(), {"run", "-o", name});
        EXPECT_EQ(plotted.status, 2) << name;
        EXPECT_NE(plotted.err.find("will not write an image named"), std::string::npos) << plotted.err;
    }
    EXPECT_EQ(snapshot(dir), before);
    // The plot ran in the scratch directory, so an image written in spite of the refusal would
    // have landed here and not in `dir`.
    EXPECT_FALSE(scratch_.has(program::kResultsFile));
}

TEST_F(PlotTool, WrongArgumentsAreRefused) {
    // In order: an unknown option, two directories, `-o` without its file, and `-o` given twice.
    // Each case needs at least one argument, as the first one labels a failure.
    const std::vector<std::vector<std::string>> cases = {
        {"-x"}, {"a", "b"}, {"-o"}, {".", "-o", "a.svg", "-o", "b.svg"}};
    for (const auto& arguments : cases) {
        const Outcome plotted = plot(scratch_.path(), arguments);
        EXPECT_EQ(plotted.status, 2) << arguments[0];
        EXPECT_NE(plotted.err.find("(see --help)"), std::string::npos) << plotted.err;
    }
    const Outcome help = plot(scratch_.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: korvante-plot [DIR] [-o FILE]\n", 0), 0u);
}

// The numbers come from the constants in frame::exit_status, not from literals, so changing a
// status without the help text, or the text without the status, fails here.
TEST_F(PlotTool, HelpStatesTheRegistrysStatuses) {
    namespace status = frame::exit_status;
    const Outcome help = plot(scratch_.path(), {"--help"});
    support::expect_states(help.out, "Exit status: {} image written;", status::success);
    support::expect_states(help.out, "; {} the directory holds no usable run or the image cannot be written;",
                           status::unusable_run);
    support::expect_states(help.out, "; {} wrong arguments.", status::usage);
}

}  // namespace

// Inputs a run rejects get the located messages of korvante --check, not a
// request to run first (which would only stop on the same input).
TEST_F(PlotTool, InputsARunRejectsAreLocated) {
    // This test stands outside the unnamed namespace, yet uses its fixture and helpers: their
    // names stay visible in the rest of the same source file.
    const fs::path dir = scratch_ / "unrun";
    fs::create_directories(dir);
    // Both inputs are bad, and both must be reported in one go: a header line in the data, and a
    // blank second line in NODI.DAT that begins a read which finds no number before the end of the
    // file. RESULTS.DAT is absent as well, but the expected text does not mention it.
    write(dir / "DATA.DAT", "x y\n0 1\n");
    write(dir / "NODI.DAT", "1\n\n");
    const Snapshot before = snapshot(dir);
    const Outcome plotted = plot(scratch_.path(), {"unrun"});
    EXPECT_EQ(plotted.status, 1);
    EXPECT_EQ(plotted.out, "");
    EXPECT_EQ(plotted.err,
              "DATA.DAT:1:1: error: not a number: 'x'\n"
              "DATA.DAT:1: note: a header line? a run reads numbers only: run korvante --fix, or delete the "
              "line\n"
              "NODI.DAT:2: error: the file ends inside the read of abscissa 2, begun on this line: no "
              "abscissa found\n"
              "NODI.DAT:2: note: blank lines at the end of the file count as records: run korvante --fix, or "
              "delete them\n"
              "korvante-plot: unrun: a run stops with status 1: DATA.DAT is not conforming (line 1)\n");
    EXPECT_EQ(snapshot(dir), before);

    // Beside results of an earlier run, the located error comes first.
    write(dir / "RESULTS.DAT", "   1.000000       1.000000    \r\n");
    // With a results file present the plot could complain that it does not belong to the inputs;
    // the prefix test requires the located input error to come before anything else.
    const Outcome beside = plot(scratch_.path(), {"unrun"});
    EXPECT_EQ(beside.status, 1);
    EXPECT_EQ(beside.err.rfind("DATA.DAT:1:1: error: not a number: 'x'\n", 0), 0u) << beside.err;
}
