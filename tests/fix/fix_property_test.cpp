// korvante --fix never makes another number: tables of known numbers,
// written the ways spreadsheets and programs write them, are repaired, and a
// run's reading of the repair gives exactly the numbers of the same table
// written plainly; or the repair is refused, both files with it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "check/check_bytes.h"
#include "fix/fix_mode.h"
#include "tests/support/harness.h"

namespace {

using program::check::StoredValues;

// A number as its digits: the sign, the integer part, the fraction's digits.
struct Number {
    bool negative;
    std::string integer;
    std::string fraction;  // empty: none written
};

struct Locale {
    const char* name;
    char decimal;
    const char* group;  // between groups of three, when grouped
};

const Locale kLocales[] = {
    {"en-US", '.', ","},
    {"de-DE", ',', "."},
    {"fr-FR", ',', "\xC2\xA0"},
    {"fr-FR blank", ',', " "},
    {"fr-FR narrow", ',', "\xE2\x80\xAF"},
    {"de-CH", '.', "'"},
    {"plain", '.', ""},
};

std::string plain(const Number& n) {
    return (n.negative ? "-" : "") + n.integer + (n.fraction.empty() ? "" : "." + n.fraction);
}

std::string written(const Number& n, const Locale& locale, bool grouped, bool unicode_minus) {
    std::string integer;
    const std::size_t size = n.integer.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (grouped && i > 0 && (size - i) % 3 == 0) integer += locale.group;
        integer += n.integer[i];
    }
    const std::string sign = n.negative ? (unicode_minus ? "\xE2\x88\x92" : "-") : "";
    return sign + integer + (n.fraction.empty() ? "" : std::string(1, locale.decimal) + n.fraction);
}

struct Layout {
    const Locale* locale;
    bool grouped;
    bool quoted;
    bool unicode_minus;
    char separator;  // ',', ';', '\t', or ' ' for columns of blanks
    int padding;     // columns of blanks: the blanks between them, and before the first
    int encoding;    // 0 UTF-8, 1 with a byte order mark, 2 UTF-16 LE, 3 UTF-16 BE
    const char* line_end;
    bool header;
    bool title;
    bool sep_line;
    bool empty_rows;
};

std::string encoded(const std::string& text, int encoding) {
    if (encoding == 0) return text;
    std::string out;
    if (encoding == 1) return out.append("\xEF\xBB\xBF").append(text);
    // UTF-8 to UTF-16: every character here is within the basic plane.
    out.append(encoding == 2 ? "\xFF\xFE" : "\xFE\xFF");
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned code = c;
        std::size_t length = 1;
        if (c >= 0xE0) {
            code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            length = 3;
        } else if (c >= 0xC0) {
            code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            length = 2;
        }
        const char high = static_cast<char>(code >> 8);
        const char low = static_cast<char>(code & 0xFF);
        out.push_back(encoding == 2 ? low : high);
        out.push_back(encoding == 2 ? high : low);
        i += length;
    }
    return out;
}

// A cell as an export writes it: quoted when asked, or when it holds the
// separator (as every CSV writer does).
std::string cell(const std::string& text, const Layout& layout) {
    const bool must = text.find(layout.separator) != std::string::npos;
    return layout.quoted || must ? "\"" + text + "\"" : text;
}

std::string file_of(const std::vector<std::vector<Number>>& rows, const Layout& layout,
                    const std::vector<std::string>& names) {
    std::string text;
    const std::string end = layout.line_end;
    const std::string separator(layout.separator == ' ' ? static_cast<std::size_t>(layout.padding) : 1,
                                layout.separator);
    const std::string lead(layout.separator == ' ' ? static_cast<std::size_t>(layout.padding - 1) : 0, ' ');
    if (layout.sep_line) text += "sep=" + separator + end;
    if (layout.title) text += "Measured values" + end;
    if (layout.header) {
        for (std::size_t k = 0; k < names.size(); ++k) text += (k ? separator : "") + cell(names[k], layout);
        text += end;
    }
    for (const auto& row : rows) {
        text += lead;
        for (std::size_t k = 0; k < row.size(); ++k) {
            text += (k ? separator : "") +
                    cell(written(row[k], *layout.locale, layout.grouped, layout.unicode_minus), layout);
        }
        text += end;
    }
    if (layout.empty_rows) text += (names.size() == 2 ? separator : std::string()) + end + end;
    return encoded(text, layout.encoding);
}

std::string plain_file(const std::vector<std::vector<Number>>& rows) {
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k) text.append(k ? " " : "").append(plain(row[k]));
        text += "\n";
    }
    return text;
}

bool same_values(const StoredValues& a, const StoredValues& b) {
    return a.count == b.count && std::memcmp(a.first, b.first, sizeof a.first) == 0 &&
           std::memcmp(a.second, b.second, sizeof a.second) == 0;
}

// What a run stores from the bytes, and whether it reads them as written.
bool read_cleanly(const program::check::InputShape& shape, std::string_view bytes, StoredValues& stored) {
    static program::check::Messages messages;
    messages.clear();
    return program::check::read_as_written(program::check::check_bytes(shape, bytes, messages, stored));
}

Number random_number(std::mt19937& random) {
    Number n;
    n.negative = random() % 4 == 0;
    const int digits = static_cast<int>(random() % 7) + 1;
    n.integer = std::to_string(random() % 9 + (digits == 1 ? 0 : 1));
    for (int i = 1; i < digits; ++i) n.integer += static_cast<char>('0' + random() % 10);
    const int fraction = static_cast<int>(random() % 5);
    for (int i = 0; i < fraction; ++i) n.fraction += static_cast<char>('0' + random() % 10);
    return n;
}

TEST(FixProperty, ARepairNeverMakesAnotherNumber) {
    std::mt19937 random(20270105);
    const char separators[] = {',', ';', '\t', ' '};
    const char* const ends[] = {"\n", "\r\n", "\r"};
    int repaired = 0;
    int refused = 0;
    int sampled_runs = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::vector<Number>> points(random() % 6 + 1);
        for (auto& row : points) row = {random_number(random), random_number(random)};
        std::vector<std::vector<Number>> abscissae(random() % 4 + 1);
        for (auto& row : abscissae) row = {random_number(random)};
        Layout layout{};
        layout.locale = &kLocales[random() % std::size(kLocales)];
        layout.grouped = random() % 2 == 0;
        layout.quoted = random() % 3 == 0;
        layout.unicode_minus = random() % 5 == 0;
        layout.separator = separators[random() % 4];
        layout.padding = static_cast<int>(random() % 3) + 1;
        // A comma-separated export is one of a decimal point (its rule).
        if (layout.separator == ',' && layout.locale->decimal == ',') layout.separator = ';';
        layout.encoding = static_cast<int>(random() % 4);
        layout.line_end = ends[random() % 3];
        layout.header = random() % 2 == 0;
        layout.title = layout.header && random() % 3 == 0;
        layout.sep_line = layout.separator != ' ' && random() % 5 == 0;
        layout.empty_rows = random() % 3 == 0;
        const std::string data = file_of(points, layout, {"x", "y"});
        const std::string nodes = file_of(abscissae, layout, {"x"});
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << layout.locale->name
                                        << "\nDATA.DAT: " << testing::PrintToString(data)
                                        << "\nNODI.DAT: " << testing::PrintToString(nodes));

        program::FileRepair data_repair;
        program::FileRepair node_repair;
        program::repair_pair(data, nodes, data_repair, node_repair);
        ASSERT_EQ(data_repair.refused, node_repair.refused);
        if (data_repair.refused) {
            ++refused;
            continue;
        }
        ++repaired;
        const std::string data_after =
            data_repair.changed ? std::string(std::string_view(data_repair.repaired)) : data;
        const std::string nodes_after =
            node_repair.changed ? std::string(std::string_view(node_repair.repaired)) : nodes;
        static StoredValues expected;
        static StoredValues got;
        ASSERT_TRUE(read_cleanly(program::check::kDataShape, plain_file(points), expected));
        ASSERT_TRUE(read_cleanly(program::check::kDataShape, data_after, got));
        ASSERT_TRUE(same_values(expected, got));
        ASSERT_TRUE(read_cleanly(program::check::kAbscissaShape, plain_file(abscissae), expected));
        ASSERT_TRUE(read_cleanly(program::check::kAbscissaShape, nodes_after, got));
        ASSERT_TRUE(same_values(expected, got));

        // A few repairs run for real: the results are those of the plain table.
        if (sampled_runs < 4 && data_repair.changed && node_repair.changed) {
            ++sampled_runs;
            harness::PrivateScratchDir plain_dir;
            plain_dir.write("DATA.DAT", plain_file(points));
            plain_dir.write("NODI.DAT", plain_file(abscissae));
            harness::PrivateScratchDir fixed_dir;
            fixed_dir.write("DATA.DAT", data_after);
            fixed_dir.write("NODI.DAT", nodes_after);
            const auto plain_run = harness::run_korvante(plain_dir.path());
            const auto fixed_run = harness::run_korvante(fixed_dir.path());
            EXPECT_EQ(fixed_run.status, plain_run.status);
            EXPECT_EQ(fixed_dir.read("RESULTS.DAT"), plain_dir.read("RESULTS.DAT"));
        }
    }
    // The property holds of repairs, not only of refusals: most tables are
    // settled by what they hold.
    EXPECT_GT(repaired, refused);
    EXPECT_EQ(sampled_runs, 4);
    std::printf("repaired %d, refused %d\n", repaired, refused);
}

}  // namespace
