// korvante --fix: each repair it makes and each it refuses, the .orig rule,
// and the spreadsheet export that one --fix makes a run read as meant.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "fix/fix_mode.h"
#include "frame/platform_files.h"
#include "lines/message_line.h"
#include "program/run_facts.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using harness::PrivateScratchDir;
using support::Outcome;

// One row of the table in EachUnambiguousRepair. An empty output doubles as the statement that
// `changed` must stay false, so a repair that leaves an empty file cannot be expressed as a row
// here.
struct Repair {
    const char* what;
    int values;  // 2: DATA.DAT, 1: NODI.DAT
    std::string input;
    std::string output;  // empty: the file needs no repair
    std::string fixes;   // the fixed: lines
};

// Calls repair_input directly on strings, so these cases touch no files; the FixMode tests below
// cover the program, its exit status and what it leaves on disk.
TEST(FixRepairs, EachUnambiguousRepair) {
    const std::vector<Repair> cases = {
        {"byte order mark", 2,
         "\xEF\xBB\xBF"
         "0 1\n",
         "0 1\n", "DATA.DAT:1: fixed: removed the byte order mark\n"},
        {"header", 2, "x y\n0 1\n", "0 1\n", "DATA.DAT:1: fixed: removed the header line 'x y'\n"},
        // A run would read this header's words as logical values, without a word.
        {"header a run reads", 2, "Temperature,Time\n0,1\n", "0,1\n",
         "DATA.DAT:1: fixed: removed the header line 'Temperature,Time'\n"},
        // The header's comma does not make the file one separated by commas.
        {"header over decimal commas", 2, "x,y\n0,5 1,5\n", "0.5 1.5\n",
         "DATA.DAT:1: fixed: removed the header line 'x,y'\n"
         "DATA.DAT:2: fixed: decimal commas made points (2 values)\n"},
        {"comment lines", 2, "# from the logger\n0 1\n% note\n1 2\n// end\n", "0 1\n1 2\n",
         "DATA.DAT:1: fixed: removed a comment line\nDATA.DAT:3: fixed: removed a comment line\n"
         "DATA.DAT:5: fixed: removed a comment line\n"},
        {"semicolons", 2, "0;1\n1 ; 2;\n", "0 1\n1 2\n",
         "DATA.DAT:1: fixed: semicolons as separators made blanks\n"},
        {"decimal commas between blanks", 2, "0,5 1,5\n2 3,25e1\n", "0.5 1.5\n2 3.25e1\n",
         "DATA.DAT:1: fixed: decimal commas made points (3 values)\n"},
        {"decimal commas between tabs", 2, "0,5\t1\n", "0.5 1\n",
         "DATA.DAT:1: fixed: decimal commas made points (1 value)\n"},
        {"decimal commas of an abscissa", 1, "0,5\n-1,25\n", "0.5\n-1.25\n",
         "NODI.DAT:1: fixed: decimal commas made points (2 values)\n"},
        {"blank lines at the end", 1, "1\n2\n\n \t\n", "1\n2\n",
         "NODI.DAT:3: fixed: removed the blank lines at the end\n"},
        {"line ends of a lone CR", 1, "1\r2\r", "1\n2\n",
         "NODI.DAT:1: fixed: line ends of a lone CR made LF\n"},
        {"the spreadsheet export, CR LF kept", 2,
         "\xEF\xBB\xBFTemperatur;Spannung\r\n20,5;1,25\r\n21;1,5\r\n\r\n", "20.5 1.25\r\n21 1.5\r\n",
         "DATA.DAT:1: fixed: removed the byte order mark\n"
         "DATA.DAT:4: fixed: removed the blank lines at the end\n"
         "DATA.DAT:1: fixed: removed the header line 'Temperatur;Spannung'\n"
         "DATA.DAT:2: fixed: semicolons as separators made blanks\n"
         "DATA.DAT:2: fixed: decimal commas made points (3 values)\n"},
        // Nothing to repair: separated by commas, by tabs, or plain.
        {"comma-separated", 2, "0,1\n1,2.5\n", "", ""},
        {"tab-separated", 2, "0\t1\n", "", ""},
        {"plain", 1, "1.5\n-2e3\n", "", ""},
    };
    for (const Repair& c : cases) {
        // A new object for each case, so no text or flag of an earlier case can reach the
        // comparisons.
        program::FileRepair repair;
        program::repair_input(c.values == 2 ? "DATA.DAT" : "NODI.DAT", c.values, c.input, repair);
        EXPECT_FALSE(repair.refused) << c.what << "\n" << std::string_view(repair.errors);
        // Both directions are checked: a needed repair that is not made fails, and so does a
        // change to a file that was fine, such as "0,1\n1,2.5\n", where the comma already
        // separates.
        EXPECT_EQ(repair.changed, !c.output.empty()) << c.what;
        if (repair.changed) {
            EXPECT_EQ(std::string_view(repair.repaired), c.output) << c.what;
        }
        // Checked for unchanged files as well: with nothing to repair, no fixed: line may appear.
        EXPECT_EQ(std::string_view(repair.fixes), c.fixes) << c.what;
    }
}

// Has no count of values, unlike Repair: each of these inputs is repaired as DATA.DAT with two
// values to a line.
struct Refusal {
    const char* what;
    std::string input;
    // The complete text, including warnings and notes. Line and column count from 1 in the input
    // as given: in "x;y\n0;abc\n" the word is reported at 2:3, although the header above it is one
    // that a repair could remove.
    std::string error;
};

TEST(FixRepairs, RefusesWhatNoRuleSettles) {
    const std::vector<Refusal> cases = {
        {"comma-separated with decimal commas", "0,5,1,5\n",
         "DATA.DAT:1: error: a comma-separated file with decimal commas: which comma separates cannot be "
         "told\n"},
        {"a word among the numbers", "x;y\n0;abc\n", "DATA.DAT:2:3: error: not a number: 'abc'\n"},
        // What the fix leaves as written, the check judges as a run reads it.
        {"a word in a file that needs nothing else", "0 1\n1 two\n",
         "DATA.DAT:2:3: warning: 'two' is read as a logical value, -1\n"},
        {"a value missing", "0;;1\n", "DATA.DAT:1:3: error: an empty field: a value is missing\n"},
        {"two decimal commas in one value", "0,5,5 1\n", "DATA.DAT:1:1: error: not a number: '0,5,5'\n"},
        {"out of range", "0 1e39\n",
         "DATA.DAT:1:3: error: out of the range of a single-precision value: '1e39'\n"
         "DATA.DAT:1: note: a single-precision value stays within +-3.4028235E38: scale the values\n"},
    };
    for (const Refusal& c : cases) {
        program::FileRepair repair;
        program::repair_input("DATA.DAT", 2, c.input, repair);
        // A warning is enough to refuse: '1 two' yields no error line, yet the repair must not go
        // through, since a run would take the word as a value.
        EXPECT_TRUE(repair.refused) << c.what;
        EXPECT_EQ(std::string_view(repair.errors), c.error) << c.what;
    }
}

// ---- The built program ------------------------------------------------------------

Outcome fix(const PrivateScratchDir& directory) {
    // Runs the built program in the directory, so the callers can check exit status, both output
    // streams and the files together.
    return harness::run_korvante_with(directory.path(), {"--fix"});
}

// Needs five repairs: byte order mark, blank line at the end, header, semicolons and decimal
// commas. The CR LF line ends are kept and do not count as one.
const std::string kExport = "\xEF\xBB\xBFTemperatur;Spannung\r\n20,5;1,25\r\n21;1,5\r\n22,5;1,75\r\n\r\n";
// Needs three repairs: byte order mark, header and the decimal comma of 21,5.
const std::string kExportAbscissae = "\xEF\xBB\xBFTemperatur\r\n21,5\r\n22\r\n";

TEST(FixMode, OneFixMakesTheExportRunAsMeant) {
    PrivateScratchDir directory;
    directory.write(program::kDataFile, kExport);
    directory.write(program::kAbscissaFile, kExportAbscissae);
    // Establishes that the export fails unrepaired; without this, the successful run further down
    // would not show that the fix made the difference.
    EXPECT_EQ(harness::run_korvante(directory.path()).status, 1);

    const Outcome fixed = fix(directory);
    EXPECT_EQ(fixed.status, 0) << fixed.err;
    EXPECT_EQ(fixed.out,
              "DATA.DAT: 5 repairs, the original kept as DATA.DAT.orig\n"
              "NODI.DAT: 3 repairs, the original kept as NODI.DAT.orig\n");
    // The kept original must match byte for byte, with its mark, header and trailing blank line.
    EXPECT_EQ(directory.read("DATA.DAT.orig"), kExport);
    EXPECT_EQ(directory.read("NODI.DAT.orig"), kExportAbscissae);
    EXPECT_EQ(directory.read(program::kDataFile), "20.5 1.25\r\n21 1.5\r\n22.5 1.75\r\n");

    // Checked before the run: the repaired pair must pass without a single message, not merely be
    // readable.
    const Outcome check = harness::run_korvante_with(directory.path(), {"--check"});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.err, "");
    const Outcome run = harness::run_korvante(directory.path());
    EXPECT_EQ(run.status, 0);
    // Both results lie on the parabola through the three repaired points. At 21.5: 1.25 + 0.5 * 1
    // - (1/6) * 1 * 0.5 = 1.666667. A comma misread in either file would shift them.
    EXPECT_EQ(directory.read(program::kResultsFile),
              "   21.50000       1.666667    \r\n   22.00000       1.750000    \r\n");

    // Repaired, the files need nothing more: they are left as they are.
    const Outcome again = fix(directory);
    // DATA.DAT.orig exists by now, but that only stops a fix that has something to repair, so this
    // one succeeds.
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "DATA.DAT: nothing to repair\nNODI.DAT: nothing to repair\n");
    EXPECT_EQ(again.err, "");
    // Still the export: had the second fix kept an original again, the repaired text would have
    // replaced it here.
    EXPECT_EQ(directory.read("DATA.DAT.orig"), kExport);
}

TEST(FixMode, NeverWritesOverAKeptOriginal) {
    PrivateScratchDir directory;
    directory.write(program::kDataFile, "x y\n0 1\n");
    directory.write(program::kAbscissaFile, "1\n");
    directory.write("DATA.DAT.orig", "the first original\n");
    const Outcome fixed = fix(directory);
    EXPECT_EQ(fixed.status, 1);
    EXPECT_EQ(fixed.err,
              "DATA.DAT: error: DATA.DAT.orig exists already, from an earlier repair: move it away to repair "
              "again\n");
    EXPECT_EQ(directory.read("DATA.DAT.orig"), "the first original\n");
    EXPECT_EQ(directory.read(program::kDataFile), "x y\n0 1\n");
}

TEST(FixMode, WritesNothingWhenEitherFileCannotBeRepaired) {
    PrivateScratchDir directory;
    directory.write(program::kDataFile, "x;y\n0,5;1\n");  // repairable
    directory.write(program::kAbscissaFile, "1,5,2\n");   // not: one comma too many for a decimal one
    // Taken before the fix, so that a .orig or a temporary file left behind shows up as a
    // difference. The listing holds names, so the content of DATA.DAT is compared separately.
    const auto before = harness::listing(directory.path());
    const Outcome fixed = fix(directory);
    EXPECT_EQ(fixed.status, 1);
    // Only the refusal is printed: DATA.DAT could be repaired, but no fixed: line may claim a
    // repair that was not written.
    EXPECT_EQ(fixed.err, "NODI.DAT:1:1: error: not a number: '1,5,2'\n");
    EXPECT_EQ(fixed.out, "nothing written: a file cannot be repaired safely\n");
    EXPECT_EQ(harness::listing(directory.path()), before);
    EXPECT_EQ(directory.read(program::kDataFile), "x;y\n0,5;1\n");

    PrivateScratchDir empty;
    const Outcome missing = fix(empty);
    EXPECT_EQ(missing.status, 1);
    // Both missing files are named in one go; the first does not end the checking.
    EXPECT_EQ(missing.err, "DATA.DAT: error: no such file\nNODI.DAT: error: no such file\n");
    EXPECT_TRUE(harness::listing(empty.path()).empty());

    PrivateScratchDir folder;
    // The name exists but cannot be read as a file, which must give its own message rather than
    // "no such file".
    fs::create_directory(folder.path() / program::kDataFile);
    folder.write(program::kAbscissaFile, "1\n");
    const Outcome directory_given = fix(folder);
    EXPECT_EQ(directory_given.status, 1);
    EXPECT_EQ(directory_given.err, "DATA.DAT: error: a directory, not a file\n");
}

// What a --fix that was stopped leaves beside DATA.DAT: a .fixing, its own
// leftover when a regular file, goes; anything else of the name stays, and
// the repair takes a fresh name beside it.
TEST(FixMode, ALeftoverFixingDoesNotBlockTheNextFix) {
    struct Case {
        const char* what;
        bool directory;  // else a regular file with half a repair
        // The names expected afterwards, in the order the listing returns them, since the
        // comparison of vectors depends on order.
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"a fix's leftover", false, {"DATA.DAT", "DATA.DAT.orig", "NODI.DAT"}},
        {"a directory", true, {"DATA.DAT", "DATA.DAT.fixing", "DATA.DAT.orig", "NODI.DAT"}},
    };
    for (const Case& c : cases) {
        PrivateScratchDir directory;
        directory.write(program::kDataFile, "x y\n0 1\n");
        directory.write(program::kAbscissaFile, "1\n");
        if (c.directory) {
            fs::create_directory(directory.path() / "DATA.DAT.fixing");
        } else {
            // The first two bytes of the repair "0 1\n". Appending to them or taking them for a
            // finished repair would spoil DATA.DAT, which is read back below.
            directory.write("DATA.DAT.fixing", "0 ");
        }
        const Outcome fixed = fix(directory);
        EXPECT_EQ(fixed.status, 0) << c.what << "\n" << fixed.err;
        EXPECT_EQ(fixed.out,
                  "DATA.DAT: 1 repair, the original kept as DATA.DAT.orig\nNODI.DAT: nothing to repair\n")
            << c.what;
        // On success the fixed: lines go to the error stream and the summary to standard output,
        // so an empty error stream is no test of success here.
        EXPECT_EQ(fixed.err, "DATA.DAT:1: fixed: removed the header line 'x y'\n") << c.what;
        EXPECT_EQ(directory.read(program::kDataFile), "0 1\n") << c.what;
        EXPECT_EQ(directory.read("DATA.DAT.orig"), "x y\n0 1\n") << c.what;
        // Also shows that the fix clears up after itself: in the directory case the fresh name it
        // used must be gone, leaving just the four names.
        EXPECT_EQ(harness::listing(directory.path()), c.left) << c.what;
    }
}

}  // namespace
