// The command line: --help and --version print and touch nothing; any other
// argument is refused before a file is opened; no arguments run as always.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "frame/diagnostics.h"
#include "frame/exit_status.h"
#include "program/run_facts.h"
#include "tests/support/child.h"
#include "tests/support/help_statuses.h"
#include "tests/support/scratch.h"

namespace {

using program::CommandLineRequest;
using program::read_command_line;

// Every status the help states is the registry's: the run's, the check's,
// the fix's and the many directories', and the diagnostics it names.
TEST(CommandLine, HelpStatesTheRegistrysStatuses) {
    namespace status = frame::exit_status;
    const std::string help = program::help_text();
    // The words around each {} tie the number to its own sentence of the help. The same status can
    // be stated in more than one place, as success and rejected_input are, and each place has its
    // own check. Rewording the help means changing the matching text here.
    support::expect_states(help, "Exit status {}: a run ends normally and nothing is warned",
                           status::success);
    support::expect_states(help, "; {}: a run ends normally, with warnings", status::check_warnings);
    support::expect_states(help, "; {}: a run would not end normally", status::rejected_input);
    support::expect_states(help, "; {}: the summary could not be written", status::check_unreported);
    support::expect_states(help, "exit status {} when both files are left readable", status::success);
    support::expect_states(help, "left readable, {} otherwise", status::not_repaired);
    support::expect_states(help, "status {} when every one ended", status::success);
    support::expect_states(help, "ended 0, else {}", status::some_run_failed);
    support::expect_states(help, "Exit status: {} success;", status::success);
    support::expect_states(help, "; {} input that is not conforming", status::rejected_input);
    support::expect_states(help, "); {} an unexpected argument", status::usage);
    // The help gives these two stops by number, so the numbers are derived from the diagnostics
    // themselves and not written out here.
    const unsigned not_found = frame::message_number(frame::diag::file_not_found);
    const unsigned too_many = frame::message_number(frame::diag::array_bounds);
    support::expect_states(help, "({}: file not found;", not_found);
    // The record limit is spliced in from kCapacity, so a changed capacity fails here until the
    // help states the new limit as well.
    support::expect_states(help, "; {}: more than " + std::to_string(program::kCapacity) + " records)",
                           too_many);
    // The stops the check explains, as the run's terminal hint knows them.
    for (const unsigned explained : {unsigned{status::rejected_input}, not_found, too_many})
        EXPECT_TRUE(program::explained_by_the_check(explained)) << explained;
    // One call takes one status for its {}, so the other two numbers of this sentence are spliced
    // into the expected text beforehand.
    support::expect_states(help,
                           "For statuses {}, " + std::to_string(not_found) + " and " +
                               std::to_string(too_many) + ", korvante --check names",
                           status::rejected_input);
}

struct Case {
    std::vector<const char*> arguments;  // after the program name
    CommandLineRequest request;
    // nullptr and "" differ here: an empty argument is refused and named as "", while nullptr
    // means that nothing was refused.
    const char* refused;  // the argument named, or nullptr
};

// With several arguments the order matters: of two accepted long options the first decides the
// request, as in --version --help, and of two stray ones the first is named, as in a b. A refusal
// outranks an accepted option that stands before it.
TEST(CommandLine, JudgesEveryArgument) {
    const Case cases[] = {
        {{}, CommandLineRequest::run, nullptr},
        {{"--help"}, CommandLineRequest::help, nullptr},
        {{"--version"}, CommandLineRequest::version, nullptr},
        {{"--version", "--help"}, CommandLineRequest::version, nullptr},
        {{"other.dat"}, CommandLineRequest::unexpected, "other.dat"},
        {{""}, CommandLineRequest::unexpected, ""},
        {{"-h"}, CommandLineRequest::help, nullptr},
        // The short form only alone: beside anything it is refused itself.
        {{"-h", "--help"}, CommandLineRequest::unexpected, "-h"},
        {{"--version", "-h"}, CommandLineRequest::unexpected, "-h"},
        {{"-h", "-h"}, CommandLineRequest::unexpected, "-h"},
        {{"-H"}, CommandLineRequest::unexpected, "-H"},
        {{"--HELP"}, CommandLineRequest::unexpected, "--HELP"},
        {{"--help="}, CommandLineRequest::unexpected, "--help="},
        {{"--"}, CommandLineRequest::unexpected, "--"},
        // A stray argument is refused even beside --help: the user meant
        // something the program does not do.
        {{"--help", "DATA2.DAT"}, CommandLineRequest::unexpected, "DATA2.DAT"},
        {{"a", "b"}, CommandLineRequest::unexpected, "a"},
    };
    for (const Case& c : cases) {
        // The program name takes slot 0 as in a real start, so the row -h --help is passed with a
        // count of 3. No null pointer follows the last entry, so the reader has to stop by the
        // count.
        std::vector<const char*> argv{"korvante"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const auto verdict = read_command_line(static_cast<int>(argv.size()), argv.data());
        // Only the first argument labels a failure. Rows that begin alike, such as the two
        // starting with --version, have to be told apart by the values printed.
        const std::string shown = argv.size() > 1 ? argv[1] : "(none)";
        EXPECT_EQ(verdict.request, c.request) << shown;
        if (c.refused == nullptr) {
            EXPECT_EQ(verdict.argument, nullptr) << shown;
        } else {
            // A missing argument ends the whole test at this row, so the rows after it are not
            // judged in that run.
            ASSERT_NE(verdict.argument, nullptr) << shown;
            EXPECT_STREQ(verdict.argument, c.refused) << shown;
        }
    }
}

TEST(CommandLine, RefusalEndsWithStatusTwo) {
    const char* argv[] = {"korvante", "other.dat"};
    // The call exits the process, so it is made in a child process and the test program lives on.
    // The pattern is matched against the child's standard error; its parentheses are escaped
    // because it is a regular expression, and ^ and $ leave no room for further output.
    EXPECT_EXIT(program::obey_command_line(2, argv), testing::ExitedWithCode(2),
                "^korvante: unexpected argument 'other.dat'; korvante takes no arguments "
                "\\(see --help\\)\n$");
}

// ---- The built program ----------------------------------------------------

using support::Outcome;

// Runs the program in `directory` with the given arguments.
Outcome run_korvante(const std::filesystem::path& directory, std::vector<std::string> arguments) {
    support::Launch launch;
    launch.argv = {KORVANTE_BINARY};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    // The program takes no file names, so the directory it starts in decides which files it meets.
    launch.directory = directory;
    return support::run(launch);
}

// GoogleTest builds a new fixture object for each test, so the tests share no files and can run in
// any order.
class BuiltProgram : public testing::Test {
protected:
    void write_file(const char* name, const std::string& content) { directory_.write(name, content); }
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory_.path()))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no specified order; without the sort, two listings of the same
        // files could compare unequal. Only names are listed, so a changed content has to be
        // checked separately.
        std::sort(names.begin(), names.end());
        return names;
    }

    support::ScratchDirectory directory_;
};

TEST_F(BuiltProgram, HelpAndVersionPrintAndTouchNothing) {
    // A directory ready for a run: a run would create KORVANTE.LOG and RESULTS.DAT.
    write_file(program::kDataFile, "0 1\n1 3\n2 9\n");
    write_file(program::kAbscissaFile, "1.5\n");
    const auto before = listing();

    const Outcome help = run_korvante(directory_.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out, program::help_text());
    EXPECT_NE(help.out.find("Usage: korvante"), std::string::npos);
    const Outcome short_help = run_korvante(directory_.path(), {"-h"});
    EXPECT_EQ(short_help.status, 0);
    EXPECT_EQ(short_help.out, help.out);

    const Outcome version = run_korvante(directory_.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    // "korvante " and a version of digits and points on the first line,
    // then the licence.
    const std::string prefix = "korvante ";
    const std::size_t first_end = version.out.find('\n');
    // npos is the largest size_t and would pass the next check, so a missing line end has to stop
    // the test here.
    ASSERT_NE(first_end, std::string::npos) << version.out;
    // This guards the subtraction below, which is unsigned. The prefix has 9 characters: a first
    // line of just "korvante" would give 8 - 9, which wraps to a huge length. A first line of
    // exactly 9 would leave an empty number, which the digits check alone would let through.
    ASSERT_GT(first_end, prefix.size());
    EXPECT_EQ(version.out.compare(0, prefix.size(), prefix), 0) << version.out;
    EXPECT_EQ(version.out.back(), '\n');
    // The search starts at the end of the first line, so the licence has to come after the
    // version.
    EXPECT_NE(version.out.find("MIT licence", first_end), std::string::npos) << version.out;
    const std::string number = version.out.substr(prefix.size(), first_end - prefix.size());
    EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << version.out;
    EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << version.out;

    // One comparison after the three launches covers them all.
    EXPECT_EQ(listing(), before);
}

TEST_F(BuiltProgram, RefusesAnArgumentBeforeOpeningAnything) {
    write_file(program::kDataFile, "0 1\n1 3\n2 9\n");
    write_file(program::kAbscissaFile, "1.5\n");
    // With the results file already there, the listing would look the same if it were overwritten;
    // its content is read back at the end for that reason.
    write_file(program::kResultsFile, "older results\n");
    const auto before = listing();

    const Outcome refused = run_korvante(directory_.path(), {"other.dat"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "korvante: unexpected argument 'other.dat'; korvante takes no arguments "
              "(see --help)\n");
    EXPECT_EQ(listing(), before);  // no run log was created
    EXPECT_EQ(directory_.read(program::kResultsFile), "older results\n");
}

TEST_F(BuiltProgram, RefusalComesBeforeAMissingFileIsNoticed) {
    // Without DATA.DAT a run ends with diagnostic 29; the argument is refused first.
    const Outcome refused = run_korvante(directory_.path(), {"DATA.DAT"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.find("forrtl"), std::string::npos) << refused.err;
    // The test wrote no files, so an empty listing also shows that the refused start left no run
    // log.
    EXPECT_TRUE(listing().empty());
}

TEST_F(BuiltProgram, WithoutArgumentsTheRunGoesOn) {
    write_file(program::kDataFile, "0 1\n1 3\n2 9\n");
    write_file(program::kAbscissaFile, "1.5\n");
    const Outcome run = run_korvante(directory_.path(), {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    // The three points lie on 1 + 2x², which gives 5.5 at 1.5; a straight line between 3 and 9
    // would give 6. The comparison is byte for byte, so the padding, the trailing blanks and the
    // CR LF ending count too.
    EXPECT_EQ(directory_.read(program::kResultsFile), "   1.500000       5.500000    \r\n");
}

}  // namespace
