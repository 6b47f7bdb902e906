// The table of what exports leave (records/repairable.h) held against the fix
// and the check: korvante --fix makes each kind marked repaired read clean
// and as meant, leaves each kind not marked unrepaired, and the check's note
// sends a person to the fix exactly for the kinds marked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/run_facts.h"
#include "records/repairable.h"
#include "tests/support/harness.h"

namespace {

using harness::PrivateScratchDir;
using records::Leftover;
using support::Outcome;

const std::string kData = "0 1\n1 3\n";
const std::string kAbscissae = "0.5\n";

struct Example {
    Leftover kind;
    const char* what;
    std::string data;
    std::string abscissae;
    bool noted;                   // the check names the kind in a note
    std::string meant_abscissae;  // what the abscissae mean, when not kAbscissae
    std::string meant_data = {};  // what the data points mean, when not kData
};

std::string utf16(const std::string& ascii) {
    std::string text = "\xFF\xFE";
    for (const char c : ascii) text.append({c, '\0'});
    return text;
}

// One example a kind, each the points (0, 1), (1, 3) and the abscissa 0.5
// (-0.5 for the minus) with that one leftover.
const std::vector<Example>& examples() {
    static const std::vector<Example> all = {
        {Leftover::byte_order_mark, "byte order mark", "\xEF\xBB\xBF" + kData, kAbscissae, true, {}},
        {Leftover::utf16, "UTF-16", utf16("0 1\r\n1 3\r\n"), kAbscissae, true, {}},
        {Leftover::comment_line, "comment line", "# measured\n" + kData, kAbscissae, true, {}},
        {Leftover::header_line, "header line", "x y\n" + kData, kAbscissae, true, {}},
        {Leftover::semicolons, "semicolons", "0;1\n1;3\n", kAbscissae, true, {}},
        {Leftover::decimal_commas, "decimal commas", kData, "0,5\n", false, {}},
        {Leftover::lone_carriage_return, "lone CRs", "0 1\r1 3\r", kAbscissae, true, {}},
        {Leftover::blank_lines_at_end, "blank lines at the end", kData + "\n\n", kAbscissae, true, {}},
        {Leftover::quoted_values, "quoted values", "\"0\",\"1\"\n\"1\",\"3\"\n", kAbscissae, true, {}},
        // Within the data's abscissae: an extrapolation's note would keep the check from clean.
        {Leftover::unicode_minus,
         "Unicode minus",
         "0 \xE2\x88\x92"
         "1\n1 3\n",
         kAbscissae,
         true,
         {},
         "0 -1\n1 3\n"},
        {Leftover::non_breaking_space,
         "non-breaking space",
         "0\xC2\xA0"
         "1\n1 3\n",
         kAbscissae,
         true,
         {}},
    };
    return all;
}

TEST(Leftovers, EveryKindHasOneExample) {
    std::vector<int> seen(static_cast<std::size_t>(Leftover::count_of_kinds));
    for (const Example& example : examples()) ++seen[static_cast<std::size_t>(example.kind)];
    for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], 1) << "kind " << k;
}

std::string results_of(const std::string& data, const std::string& abscissae) {
    PrivateScratchDir directory;
    directory.write(program::kDataFile, data);
    directory.write(program::kAbscissaFile, abscissae);
    if (harness::run_korvante(directory.path()).status != 0) return "(the run failed)";
    return directory.read(program::kResultsFile);
}

TEST(Leftovers, TheFixRepairsExactlyTheKindsTheTableMarks) {
    for (const Example& example : examples()) {
        const bool marked = records::fix_repairs(example.kind);
        PrivateScratchDir directory;
        directory.write(program::kDataFile, example.data);
        directory.write(program::kAbscissaFile, example.abscissae);
        const Outcome before = harness::run_korvante_with(directory.path(), {"--check"});
        EXPECT_NE(before.status, 0) << example.what;
        if (example.noted) {
            EXPECT_EQ(before.err.find("korvante --fix") != std::string::npos, marked)
                << example.what << ": the note and the table disagree\n"
                << before.err;
        }

        const Outcome fixed = harness::run_korvante_with(directory.path(), {"--fix"});
        const Outcome after = harness::run_korvante_with(directory.path(), {"--check"});
        const bool clean = fixed.status == 0 && after.status == 0 && after.err.empty();
        if (!marked) {
            EXPECT_FALSE(clean) << example.what << ": the fix repairs it; mark it so in records/repairable.h";
            continue;
        }
        EXPECT_TRUE(clean) << example.what << ": marked repaired, but\n" << fixed.err << after.err;
        const std::string meant = example.meant_abscissae.empty() ? kAbscissae : example.meant_abscissae;
        EXPECT_EQ(results_of(directory.read(program::kDataFile), directory.read(program::kAbscissaFile)),
                  results_of(example.meant_data.empty() ? kData : example.meant_data, meant))
            << example.what << ": repaired, but not as meant";
    }
}

}  // namespace
