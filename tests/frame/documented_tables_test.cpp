// The tables people read, against the registries they describe: README's
// table of exit statuses and diagnostics and its table of environment
// variables, the man page's DIAGNOSTICS and ENVIRONMENT sections, against the
// diagnostic catalogue and the table of environment variables. A diagnostic
// renumbered or reworded, or a variable renamed or turned from a switch into
// a file name, in one place and not the other fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "frame/diagnostics.h"
#include "frame/exit_status.h"
#include "frame/message_text.h"
#include "frame/switches.h"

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
    const std::regex row(R"(\n\| ([0-9][0-9, ]*) \|)");
    for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it) {
        std::istringstream numbers((*it)[1].str());
        for (std::string number; std::getline(numbers, number, ',');) {
            const unsigned n = static_cast<unsigned>(std::stoul(number));
            frame::DiagnosticCode code = 0;
            const bool own_status = n == frame::exit_status::success ||
                                    n == frame::exit_status::rejected_input || n == frame::exit_status::usage;
            EXPECT_TRUE(own_status || find_named(n, -1, code)) << "README lists exit status " << n;
            ++statuses;
        }
    }
    const std::regex line(R"(`forrtl: (severe|error) \(([0-9]+)\): ([^`]*)`)");
    for (std::sregex_iterator it(table.begin(), table.end(), line), end; it != end; ++it) {
        const unsigned n = static_cast<unsigned>(std::stoul((*it)[2].str()));
        frame::DiagnosticCode code = 0;
        ASSERT_TRUE(find_named(n, (*it)[1] == "severe" ? 3 : 2, code)) << (*it)[0];
        expect_words_of(code, (*it)[3].str(), (*it)[0].str());
        ++lines;
    }
    EXPECT_GE(statuses, 10);
    EXPECT_GE(lines, 6);
}

TEST(DocumentedTables, ManPageDiagnosticsAreTheCatalogues) {
    const std::string section = part(read_source_file("man/korvante.1.in"), ".SH DIAGNOSTICS", ".SH ");
    int entries = 0;
    const std::regex entry(R"(\n\.B ([0-9]+) ([^\n]*))");
    for (std::sregex_iterator it(section.begin(), section.end(), entry), end; it != end; ++it) {
        const unsigned n = static_cast<unsigned>(std::stoul((*it)[1].str()));
        frame::DiagnosticCode code = 0;
        ASSERT_TRUE(find_named(n, -1, code)) << (*it)[0];
        expect_words_of(code, without_roff_escapes((*it)[2].str()), (*it)[0].str());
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

TEST(DocumentedTables, ReadmeVariablesAreTheTables) {
    const std::string readme = read_source_file("README.md");
    const std::string table = part(readme, "| Variable | Effect |", "\n");
    std::map<std::string, bool> documented;
    const std::regex row(R"(\n\| `([A-Z0-9_]+)`( \(switch\))? \|)");
    for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it)
        documented[(*it)[1].str()] = (*it)[2].matched;
    EXPECT_EQ(documented, variables_of_the_table());
}

TEST(DocumentedTables, ManPageVariablesAreTheTables) {
    const std::string section = part(read_source_file("man/korvante.1.in"), ".SH ENVIRONMENT", ".SH ");
    std::map<std::string, bool> documented;
    const std::regex entry(R"(\n\.TP\n\.B ([A-Z0-9_]+)\n(Switch\.|A file name\.))");
    for (std::sregex_iterator it(section.begin(), section.end(), entry), end; it != end; ++it)
        documented[(*it)[1].str()] = (*it)[2] == "Switch.";
    EXPECT_EQ(documented, variables_of_the_table());
}

}  // namespace
