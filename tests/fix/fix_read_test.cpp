// korvante --fix keeps its promise: a pair it repairs is one a run reads as
// the export meant it, every number the same; what it cannot settle it
// refuses, naming the line, and keeps neither file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fix/fix_mode.h"
#include "tests/support/files.h"

namespace {

// Holds what one repair_pair call writes, a FileRepair per file. The two belong together because
// one file can settle or block the other: decimal commas in DATA.DAT decide what 1.500 means in
// NODI.DAT, and a fault in either refuses both.
struct PairRepair {
    program::FileRepair data;
    program::FileRepair abscissae;
};

// One pair that the fix must accept. The after texts and the fixes are compared whole, so a
// changed line ending, message wording or message order fails the row.
struct Repaired {
    const char* what;
    std::string data;
    std::string abscissae;
    std::string data_after;  // empty: left as it is
    // Follows the same convention as data_after: "1.5\n" needs no repair, so its row has "" here,
    // not a copy of the input.
    std::string abscissae_after;
    std::string fixes;  // both files' fixed: lines
};

// Gives the repaired text only when the file changed, and an empty string otherwise, which is how
// the tables write "left as it is". A file repaired down to nothing would look the same as an
// untouched one, so no row can tell these two apart.
std::string after(const program::FileRepair& repair) {
    return repair.changed ? std::string(std::string_view(repair.repaired)) : std::string();
}

TEST(FixRepairs, TheExportsUsersHaveRepairedAsMeant) {
    const std::vector<Repaired> cases = {
        {"Excel's empty row", "x,y\n1000,1\n,\n2000,3\n", "1.5\n", "1000,1\n2000,3\n", "",
         "DATA.DAT:3: fixed: removed an empty row\nDATA.DAT:1: fixed: removed the header line 'x,y'\n"},
        {"a semicolon row", "x;y\r\n1;2\r\n;;\r\n3;4\r\n", "1\r\n", "1 2\r\n3 4\r\n", "",
         "DATA.DAT:3: fixed: removed a comment line\nDATA.DAT:1: fixed: removed the header line 'x;y'\n"
         "DATA.DAT:2: fixed: semicolons as separators made blanks\n"},
        {"quoted cells between tabs", "\"x\"\t\"y\"\n\"0.0\"\t\"1.5\"\n\"2\"\t\"3\"\n", "\"1\"\n",
         "0.0 1.5\n2 3\n", "1\n",
         "DATA.DAT:1: fixed: removed the header line '\"x\"\\x09\"y\"'\n"
         "DATA.DAT:2: fixed: removed the quotes around values (4 values)\n"
         "NODI.DAT:1: fixed: removed the quotes around values (1 value)\n"},
        {"UTF-16 LE and BE with their marks",
         std::string("\xFF\xFEx\0\t\0y\0\r\0\n\0"
                     "1\0\t\0"
                     "2\0\r\0\n\0",
                     22),
         std::string("\xFE\xFF\0"
                     "1\0\n",
                     6),
         "1 2\r\n", "1\n",
         "DATA.DAT:1: fixed: UTF-16 LE made UTF-8\nDATA.DAT:1: fixed: removed the header line 'x\\x09y'\n"
         "NODI.DAT:1: fixed: UTF-16 BE made UTF-8\n"},
        {"thousands points settled by decimal commas", "x;y\n1.000,5;2,25\n", "1.500\n", "1000.5 2.25\n",
         "1500\n",
         "DATA.DAT:1: fixed: removed the header line 'x;y'\nDATA.DAT:2: fixed: semicolons as separators made "
         "blanks\n"
         "DATA.DAT:2: fixed: removed the thousands marks (1 value)\n"
         "DATA.DAT:2: fixed: decimal commas made points (2 values)\n"
         "NODI.DAT:1: fixed: removed the thousands marks (1 value)\n"},
        {"a quoted thousands comma in a comma-separated file", "\"1,500\",2\n3,4\n", "1\n", "1500 2\n3,4\n",
         "",
         "DATA.DAT:1: fixed: removed the quotes around values (1 value)\n"
         "DATA.DAT:1: fixed: removed the thousands marks (1 value)\n"},
        {"the Unicode minus",
         "0 \xE2\x88\x92"
         "1\n1 2e\xE2\x88\x92"
         "1\n",
         "1\n", "0 -1\n1 2e-1\n", "", "DATA.DAT:1: fixed: Unicode minus signs made '-' (2 values)\n"},
        {"sep=, a title and a header", "sep=;\nMessung vom Januar\nx;y\n0;1\n", "1\n", "0 1\n", "",
         "DATA.DAT:1: fixed: removed the separator line 'sep=;'\n"
         "DATA.DAT:2: fixed: removed a title line 'Messung vom Januar'\n"
         "DATA.DAT:3: fixed: removed the header line 'x;y'\nDATA.DAT:4: fixed: semicolons as separators made "
         "blanks\n"},
        {"comment lines of ; and // ", "; from the logger\n0 1\n// end\n", "1\n", "0 1\n", "",
         "DATA.DAT:1: fixed: removed a comment line\nDATA.DAT:3: fixed: removed a comment line\n"},
        {"no-break spaces, between values and between groups",
         "0\xC2\xA0"
         "1\n",
         "1\xE2\x80\xAF"
         "000,5\n",
         "0 1\n", "1000.5\n",
         "DATA.DAT:1: fixed: no-break spaces between values made blanks\n"
         "NODI.DAT:1: fixed: removed the thousands marks (1 value)\n"
         "NODI.DAT:1: fixed: decimal commas made points (1 value)\n"},
        {"a blank between groups in quotes", "\"1 000,5\";\"2\"\n", "1\n", "1000.5 2\n", "",
         "DATA.DAT:1: fixed: semicolons as separators made blanks\n"
         "DATA.DAT:1: fixed: removed the quotes around values (2 values)\n"
         "DATA.DAT:1: fixed: removed the thousands marks (1 value)\n"
         "DATA.DAT:1: fixed: decimal commas made points (1 value)\n"},
        {"an apostrophe between groups", "1'000.5 2\n", "1\n", "1000.5 2\n", "",
         "DATA.DAT:1: fixed: removed the thousands marks (1 value)\n"},
        {"a blank line within", "0 1\n\n2 3\n", "1\n", "0 1\n2 3\n", "",
         "DATA.DAT:2: fixed: removed a blank line\n"},
        {"commas with blanks, which a run reads", "1, 2\n3, 4\n", "1\n", "", "", ""},
    };
    for (const Repaired& c : cases) {
        // A fresh pair for each row, so that no flag or message of the row before can carry over.
        PairRepair pair;
        program::repair_pair(c.data, c.abscissae, pair.data, pair.abscissae);
        // Prints the errors of both files on failure, since a refusal in one may come from the
        // other.
        EXPECT_FALSE(pair.data.refused || pair.abscissae.refused)
            << c.what << "\n"
            << std::string_view(pair.data.errors) << std::string_view(pair.abscissae.errors);
        EXPECT_EQ(after(pair.data), c.data_after) << c.what;
        EXPECT_EQ(after(pair.abscissae), c.abscissae_after) << c.what;
        // DATA.DAT's messages come first, then NODI.DAT's, so a row must list them in that order.
        // The views are made strings first because + does not join two string_views.
        EXPECT_EQ(std::string(std::string_view(pair.data.fixes)) +
                      std::string(std::string_view(pair.abscissae.fixes)),
                  c.fixes)
            << c.what;
    }
}

// One pair that the fix must refuse, with everything it reports.
struct Refused {
    const char* what;
    std::string data;
    std::string abscissae;
    // Warnings count too: the T-1 row expects a single warning and no error, and is refused all
    // the same.
    std::string errors;  // both files'
};

TEST(FixRepairs, RefusesWhatARunWouldMisreadAndKeepsNeither) {
    // Positions are line:column, counted from 1 in the original file. In "3,\n" the missing value
    // is at column 3, just after the comma; in "0;;1" it is also at column 3, between the
    // semicolons. In the US export both 1,500 and 2,250 are ambiguous, but one message is
    // expected, for the first.
    const std::vector<Refused> cases = {
        {"the US export: a comma with three digits, unquoted", "x,y\n1000,1\n2000,3\n", "x\n1,500\n2,250\n",
         "NODI.DAT:2:1: error: 1,500 reads as 1500 (a thousands comma) or as 1.5 (a decimal comma): nothing "
         "in "
         "DATA.DAT or NODI.DAT tells which\n"},
        {"a point with three digits among decimal commas and points", "0 1\n", "0,5\n1.5\n1.500\n",
         "NODI.DAT:3:1: error: 1.500 reads as 1500 (a thousands point) or as 1.5 (a decimal point): the "
         "values of "
         "NODI.DAT have both decimal commas and decimal points\n"},
        {"an empty cell", "x,y\n1,2\n3,\n", "1\n",
         "DATA.DAT:3:3: error: an empty field: a value is missing\n"},
        {"a thousands mark between groups of two digits", "x;y\n1.00.000,5;2\n", "1\n",
         "DATA.DAT:2:1: error: not a number: '1.00.000,5'\n"},
        {"a cell missing in the middle", "0;;1\n", "1\n",
         "DATA.DAT:1:3: error: an empty field: a value is missing\n"},
        {"a point split across lines", "1 2\n3\n", "1\n",
         "DATA.DAT:2: error: the file ends inside the read of data point 2, begun on this line: X was read, "
         "Y is "
         "still wanted (DATA.DAT needs two values per point)\n"},
        {"a logical value kept, and warned", "T-1 2\n3 4\n", "1\n",
         "DATA.DAT:1:1: warning: 'T-1' is read as a logical value, -1: a header line?\n"},
        {"a word, shown printable", "x;y\n0;\xC3\xA9t\xC3\xA9\n", "1\n",
         "DATA.DAT:2:3: error: not a number: '\\xC3\\xA9t\\xC3\\xA9'\n"},
    };
    for (const Refused& c : cases) {
        PairRepair pair;
        program::repair_pair(c.data, c.abscissae, pair.data, pair.abscissae);
        // Both flags must be set even when one file is at fault: in the first row only NODI.DAT
        // has a message, yet DATA.DAT has to be refused with it, or half a pair would be repaired.
        EXPECT_TRUE(pair.data.refused && pair.abscissae.refused) << c.what;
        EXPECT_EQ(std::string(std::string_view(pair.data.errors)) +
                      std::string(std::string_view(pair.abscissae.errors)),
                  c.errors)
            << c.what;
    }
}

// A hundred points and one more, after a header: the check's message, on the
// original line.
TEST(FixRepairs, MoreThanAHundredPointsAreRefusedOnTheOriginalLine) {
    std::string data = "x y\n# the logger\n";
    for (int i = 0; i < 1000; ++i) data += std::to_string(i) + " 1\n";
    program::FileRepair repair;
    program::repair_input("DATA.DAT", 2, data, repair);
    EXPECT_TRUE(repair.refused);
    // The whole text is compared, so the 900 points over the limit must give this one message, not
    // one each.
    EXPECT_EQ(std::string_view(repair.errors),
              "DATA.DAT:103: error: more than 100 data points: a run reads at most 100\n");
}

// The examples are written as a run reads them, in columns of blanks: there
// is nothing to repair, and nothing refused.
TEST(FixRepairs, LeavesTheExamplesAsTheyAre) {
    // Each name is a directory under KORVANTE_EXAMPLES with its own DATA.DAT and NODI.DAT. The
    // list is fixed, so a new example is tested only once it is added here.
    for (const char* example : {"worked", "runge", "full"}) {
        const std::filesystem::path directory = std::filesystem::path(KORVANTE_EXAMPLES) / example;
        PairRepair pair;
        program::repair_pair(support::read_file(directory / "DATA.DAT"),
                             support::read_file(directory / "NODI.DAT"), pair.data, pair.abscissae);
        EXPECT_FALSE(pair.data.refused) << example << "\n" << std::string_view(pair.data.errors);
        // Compares no text: changed alone tells whether the fix has a new version of a file, the
        // same flag that after() goes by.
        EXPECT_FALSE(pair.data.changed || pair.abscissae.changed) << example;
        EXPECT_EQ(std::string_view(pair.data.fixes), "") << example;
    }
}

}  // namespace
