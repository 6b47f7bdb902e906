// What a line is, asked of each one that decides it: the shared rule, the
// run's reader (whose verdict on a blank line the check reports), the
// check's notes and the fix's repairs. Each row is one line, placed first in
// NODI.DAT (where a comment or a header stops a run, and a read of one value
// ends on the line it began on) and last (where a blank line is one more
// record); every one of them must call it the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/check_mode.h"
#include "fix/fix_mode.h"
#include "records/line_kinds.h"
#include "tests/support/scratch.h"

namespace {

using records::LineKind;

const char* name_of(LineKind kind) {
    switch (kind) {
        case LineKind::blank: return "blank";
        case LineKind::comment: return "comment";
        case LineKind::header: return "header";
        case LineKind::values: return "values";
    }
    return "?";
}

bool holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

const std::string kAbscissa = "1\n";

// The check's verdict, and through it the reader's: a blank line at the end
// is one the reader found no value on.
LineKind as_the_check_sees(const std::string& line) {
    support::ScratchDirectory dir;
    dir.write("DATA.DAT", "0 1\n");
    dir.write("NODI.DAT", line + "\n" + kAbscissa);
    const std::string first(program::check_input_files(dir.path().string()).messages);
    dir.write("NODI.DAT", kAbscissa + line + "\n");
    const std::string last(program::check_input_files(dir.path().string()).messages);
    const bool comment = holds(first, "NODI.DAT:1: note: a comment line?");
    const bool header = holds(first, "a header line?");
    const bool blank = holds(last, "blank lines at the end of the file count as records");
    if (comment + header + blank > 1) return LineKind::values;  // no one kind: fails the row
    return comment  ? LineKind::comment
           : header ? LineKind::header
           : blank  ? LineKind::blank
                    : LineKind::values;
}

LineKind as_the_fix_sees(const std::string& line) {
    program::FileRepair first;
    program::repair_input("NODI.DAT", 1, line + "\n" + kAbscissa, first);
    program::FileRepair last;
    program::repair_input("NODI.DAT", 1, kAbscissa + line + "\n", last);
    const bool comment = holds(first.fixes, "NODI.DAT:1: fixed: removed a comment line");
    const bool header = holds(first.fixes, "NODI.DAT:1: fixed: removed the header line");
    const bool blank = holds(last.fixes, "NODI.DAT:2: fixed: removed the blank lines at the end");
    if (comment + header + blank > 1) return LineKind::values;
    return comment  ? LineKind::comment
           : header ? LineKind::header
           : blank  ? LineKind::blank
                    : LineKind::values;
}

struct Row {
    const char* what;
    std::string line;  // without its LF
    LineKind kind;
};

TEST(LineKinds, TheRuleTheCheckAndTheFixAgreeOnEveryKindOfLine) {
    const std::vector<Row> rows = {
        {"empty", "", LineKind::blank},
        {"blanks only", "   ", LineKind::blank},
        {"tabs", "\t \t", LineKind::blank},
        {"CR only", "\r", LineKind::blank},
        {"semicolon comment", "; 12 points", LineKind::comment},
        {"semicolon comment after blanks", "  ;", LineKind::comment},
        {"hash comment", "# note", LineKind::comment},
        {"percent comment", "% note", LineKind::comment},
        {"slashes comment", "// note", LineKind::comment},
        {"comment of a CR LF file", "# note\r", LineKind::comment},
        {"words", "x y", LineKind::header},
        {"words parted by a comma", "x,y", LineKind::header},
        {"words parted by a semicolon, with a unit", "Zeit [s];Temperatur", LineKind::header},
        {"a word a run reads as a logical value", "Temperature", LineKind::header},
        {"a bare exponent letter", "e f", LineKind::header},
        {"an exponent letter and its sign alone", "d- y", LineKind::header},
        {"numbers", "1 2", LineKind::values},
        {"decimal commas parted by a semicolon", "1,5;2,5", LineKind::values},
        {"a byte order mark before numbers",
         "\xEF\xBB\xBF"
         "1 2",
         LineKind::values},
        {"a word before a number", "x 1", LineKind::values},
        {"an exponent without its mantissa", "e5 x", LineKind::values},
        {"a number before a word", "1 x", LineKind::values},
        {"one slash", "/ 1", LineKind::values},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_STREQ(name_of(records::line_kind(row.line)), name_of(row.kind));
        EXPECT_STREQ(name_of(as_the_check_sees(row.line)), name_of(row.kind));
        EXPECT_STREQ(name_of(as_the_fix_sees(row.line)), name_of(row.kind));
    }
}

// A run reads T-1 as the logical value -1, a value it takes without a word:
// a line of such is no header, and the fix keeps it (the check's hint on a
// logical value in line 1 names a header all the same, as it may be one).
TEST(LineKinds, ALogicalValueWithADigitIsNoHeader) {
    for (const char* line : {"T-1", "t-1 F2", ".T5"}) {
        EXPECT_STREQ(name_of(records::line_kind(line)), "values") << line;
        program::FileRepair repair;
        program::repair_input("NODI.DAT", 1, std::string(line) + "\n1\n", repair);
        EXPECT_FALSE(holds(repair.fixes, "header")) << line << "\n" << std::string_view(repair.fixes);
        EXPECT_FALSE(repair.changed) << line;
    }
}

// What is a number to the header rule: as a run reads one, within range.
TEST(LineKinds, APlainNumberIsOneARunReadsWithinRange) {
    for (const char* yes : {"1", "-2.5", "+.5", "3.", "1e5", "1D-3", "3.4028234e38"}) {
        EXPECT_TRUE(records::is_plain_number(yes)) << yes;
    }
    for (const char* no : {"", "-", ".", "e5", "1e", "1e+", "1.2.3", "1,5", "0x1", "1e39", "nan"}) {
        EXPECT_FALSE(records::is_plain_number(no)) << no;
    }
}

}  // namespace
