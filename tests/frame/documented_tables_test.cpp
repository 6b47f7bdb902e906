// The tables people read, against the registries they describe: README's
// table of exit statuses and diagnostics, korvante(1)'s DIAGNOSTICS and
// ENVIRONMENT sections, against the diagnostic catalogue and the table of
// environment variables; korvante-files(5)'s table of the files, against the
// facts every run is fixed to. A diagnostic renumbered or reworded, a
// variable renamed or turned from a switch into a file name, or a file
// renamed or moved to another unit, in one place and not the other fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame/diagnostics.h"
#include "frame/exit_status.h"
#include "frame/message_text.h"
#include "frame/switches.h"
#include "program/run_facts.h"

namespace {

std::string read_source_file(const std::string& relative) {
    std::ifstream in(std::string(KORVANTE_SOURCE_DIR) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in.good()) << relative;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// From the line that begins with `heading` to the next line that begins with
// `next` (or the end).
std::string part(const std::string& text, const std::string& heading, const std::string& next) {
    const std::size_t begin = text.find("\n" + heading);
    EXPECT_NE(begin, std::string::npos) << heading;
    if (begin == std::string::npos) return {};
    const std::size_t end = text.find("\n" + next, begin + 1 + heading.size());
    return text.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The run of digits at `at`, moving past it; false when none stands there.
bool take_number(const std::string& text, std::size_t& at, unsigned& number) {
    const std::size_t begin = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == begin) return false;
    number = static_cast<unsigned>(std::stoul(text.substr(begin, at - begin)));
    return true;
}

std::string without_roff_escapes(std::string text) {
    const std::pair<const char*, const char*> escapes[] = {{"\\-", "-"}, {"\\(aq", "'"}, {"\\(rs", "\\"}};
    for (const auto& [escape, plain] : escapes) {
        for (std::size_t at = text.find(escape); at != std::string::npos; at = text.find(escape, at)) {
            text.replace(at, std::strlen(escape), plain);
            at += std::strlen(plain);
        }
    }
    return text;
}

// The named diagnostic of that number (and severity, when given), or none.
bool find_named(unsigned number, int severity_wanted, frame::DiagnosticCode& code) {
    for (const frame::DiagnosticCode named : frame::diag::kNamed) {
        if (frame::message_number(named) != number) continue;
        if (severity_wanted >= 0 && frame::severity(named) != static_cast<unsigned>(severity_wanted))
            continue;
        code = named;
        return true;
    }
    return false;
}

// The documented words agree with the catalogue's text as far as both go:
// the text up to its first insert, the words up to where they elide ("...").
void expect_words_of(frame::DiagnosticCode code, std::string words, const std::string& where) {
    const char* text = frame::catalogue_template(code);
    ASSERT_NE(text, nullptr) << where;
    std::string literal(text);
    literal = literal.substr(0, literal.find_first_of("%\r"));
    if (const std::size_t elided = words.find("..."); elided != std::string::npos) words.resize(elided);
    const std::size_t common = std::min(words.size(), literal.size());
    EXPECT_EQ(words.substr(0, common), literal.substr(0, common)) << where;
}

TEST(DocumentedTables, ReadmeStatusesAndDiagnosticLinesAreTheCatalogues) {
    const std::string table = part(read_source_file("README.md"), "## Diagnostics and exit statuses", "## ");
    int statuses = 0;
    int lines = 0;
    for (const std::string& row : lines_of(table)) {
        // "| 41, 42, 43, 120 | ...": the statuses a row names.
        std::size_t at = 2;
        unsigned n = 0;
        while (starts_with(row, "| ") && take_number(row, at, n)) {
            frame::DiagnosticCode code = 0;
            const bool own_status = n == frame::exit_status::success ||
                                    n == frame::exit_status::rejected_input || n == frame::exit_status::usage;
            EXPECT_TRUE(own_status || find_named(n, -1, code)) << "README lists exit status " << n;
            ++statuses;
            if (row.compare(at, 2, ", ") != 0) break;
            at += 2;
        }
        // "`forrtl: severe (29): file not found, ...`": the lines a row shows.
        for (std::size_t quote = row.find("`forrtl: "); quote != std::string::npos;
             quote = row.find("`forrtl: ", quote + 1)) {
            const std::size_t close = row.find('`', quote + 1);
            const std::string shown = row.substr(quote + 1, close - quote - 1);
            const std::size_t open = shown.find(" (");
            std::size_t number_at = open + 2;
            if (open == std::string::npos || !take_number(shown, number_at, n)) continue;  // "(n)"
            ASSERT_EQ(shown.compare(number_at, 3, "): "), 0) << shown;
            const std::string word = shown.substr(8, open - 8);
            frame::DiagnosticCode code = 0;
            const std::map<std::string, int> severities = {
                {"info", 1}, {"warning", 1}, {"error", 2}, {"severe", 3}};
            ASSERT_EQ(severities.count(word), 1u) << shown;
            ASSERT_TRUE(find_named(n, severities.at(word), code)) << shown;
            expect_words_of(code, shown.substr(number_at + 3), shown);
            ++lines;
        }
    }
    EXPECT_GE(statuses, 10);
    EXPECT_GE(lines, 6);
}

TEST(DocumentedTables, ManPageDiagnosticsAreTheCatalogues) {
    const std::string section = part(read_source_file("man/korvante.1.in"), ".SH DIAGNOSTICS", ".SH ");
    int entries = 0;
    for (const std::string& line : lines_of(section)) {
        // ".B 28 CLOSE error"; a range (157\(en172) is no single diagnostic.
        std::size_t at = 3;
        unsigned n = 0;
        if (!starts_with(line, ".B ") || !take_number(line, at, n) || line.compare(at, 1, " ") != 0) continue;
        frame::DiagnosticCode code = 0;
        ASSERT_TRUE(find_named(n, -1, code)) << line;
        expect_words_of(code, without_roff_escapes(line.substr(at + 1)), line);
        ++entries;
    }
    EXPECT_GE(entries, 12);
}

bool is_switch(frame::VariableKind kind) { return kind == frame::VariableKind::on_off; }

// Every variable of the table, by name: whether it is a switch.
std::map<std::string, bool> variables_of_the_table() {
    std::map<std::string, bool> variables;
    for (const frame::VariableFacts& facts : frame::kEnvironmentVariables)
        variables[facts.name] = is_switch(facts.kind);
    return variables;
}

TEST(DocumentedTables, ManPageVariablesAreTheTables) {
    const std::string section = part(read_source_file("man/korvante.1.in"), ".SH ENVIRONMENT", ".SH ");
    std::map<std::string, bool> documented;
    const std::vector<std::string> lines = lines_of(section);
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
        // ".TP", ".B FORT_BUFFERED", "Switch." or "A file name."
        if (lines[i] != ".TP" || !starts_with(lines[i + 1], ".B ")) continue;
        const std::string& kind = lines[i + 2];
        EXPECT_TRUE(kind == "Switch." || kind == "A file name.") << lines[i + 1];
        documented[lines[i + 1].substr(3)] = kind == "Switch.";
    }
    EXPECT_EQ(documented, variables_of_the_table());
}

// korvante-files(5)'s table: "DATA.DAT|11|T{", its text up to "T}".
TEST(DocumentedTables, FilesPageUnitsAndLimitsAreTheRunFacts) {
    const std::string section = part(read_source_file("man/korvante-files.5.in"), ".SH DESCRIPTION", ".SH ");
    const std::string table = part(section, ".TS", ".TE");
    std::map<std::string, unsigned> units;
    std::map<std::string, unsigned> limits;
    std::string row_file;
    std::string row_text;
    for (const std::string& line : lines_of(table)) {
        if (row_file.empty()) {
            const std::size_t bar = line.find('|');
            std::size_t at = bar + 1;
            unsigned unit = 0;
            if (bar == std::string::npos || !take_number(line, at, unit) || line.compare(at, 3, "|T{") != 0)
                continue;
            row_file = line.substr(0, bar);
            units[row_file] = unit;
            continue;
        }
        if (line != "T}") {
            row_text += line + " ";
            continue;
        }
        // "at most 100 records": the capacity of a run's arrays.
        if (const std::size_t most = row_text.find("at most "); most != std::string::npos) {
            std::size_t at = most + 8;
            unsigned limit = 0;
            EXPECT_TRUE(take_number(row_text, at, limit)) << row_text;
            limits[row_file] = limit;
        }
        row_file.clear();
        row_text.clear();
    }
    const auto unit = [](std::int32_t n) { return static_cast<unsigned>(n); };
    const std::map<std::string, unsigned> run_units = {{program::kDataFile, unit(program::kDataUnit)},
                                                       {program::kAbscissaFile, unit(program::kAbscissaUnit)},
                                                       {program::kLogFile, unit(program::kLogUnit)},
                                                       {program::kResultsFile, unit(program::kResultsUnit)}};
    EXPECT_EQ(units, run_units);
    const std::map<std::string, unsigned> run_limits = {{program::kDataFile, unit(program::kCapacity)},
                                                        {program::kAbscissaFile, unit(program::kCapacity)}};
    EXPECT_EQ(limits, run_limits);
}

}  // namespace
