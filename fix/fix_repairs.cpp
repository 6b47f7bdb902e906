// korvante --fix, the repair in memory: the lines of one file's bytes made
// into the form a run reads as meant, each change told, what no rule settles
// refused; then the repair read by the check as a run reads it, and kept only
// when a run takes every value as written.
#include <cstdint>
#include <cstdlib>

#include "check/check_bytes.h"
#include "check/check_text.h"
#include "fix/fix_mode.h"
#include "lines/message_line.h"
#include "program/run_facts.h"
#include "records/line_kinds.h"
#include "records/text_to_single.h"

namespace program {

namespace {

using records::is_blank;
using records::LineKind;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ---- Bytes ------------------------------------------------------------------

// The Unicode spaces an export puts between digit groups or between fields:
// the length of the one at `at`, 0 when none is there.
std::size_t unicode_space_at(std::string_view text, std::size_t at) {
    if (part_of(text, at, 2) == "\xC2\xA0") return 2;      // no-break space
    if (part_of(text, at, 3) == "\xE2\x80\xAF") return 3;  // narrow no-break space
    return 0;
}

constexpr std::string_view kUnicodeMinus = "\xE2\x88\x92";

void append_utf8(Buffer& out, std::uint32_t code) {
    if (code < 0x80) {
        out.append(static_cast<char>(code));
    } else if (code < 0x800) {
        out.append(static_cast<char>(0xC0 | (code >> 6))).append(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.append(static_cast<char>(0xE0 | (code >> 12)));
        out.append(static_cast<char>(0x80 | ((code >> 6) & 0x3F)))
            .append(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (code >> 18)))
            .append(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((code >> 6) & 0x3F)))
            .append(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// UTF-16 after its byte order mark, made UTF-8; false when the bytes are no
// UTF-16 throughout (an odd length, a surrogate without its pair).
bool utf16_to_utf8(std::string_view bytes, bool big_endian, Buffer& out) {
    if (bytes.size() % 2 != 0) return false;
    const auto unit_at = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint32_t>(big_endian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t code = unit_at(i);
        if (code >= 0xDC00 && code < 0xE000) return false;
        if (code >= 0xD800 && code < 0xDC00) {
            if (i + 4 > bytes.size()) return false;
            const std::uint32_t low = unit_at(i + 2);
            if (low < 0xDC00 || low >= 0xE000) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        append_utf8(out, code);
    }
    return true;
}

// ---- Lines ------------------------------------------------------------------

struct Line {
    std::string_view text;  // without its line end
    std::int64_t number;    // in the original file, from 1
    bool dropped;
    bool header;  // a title or header line above the values
    // A line whose values were rewritten: where its new text lies among the
    // rewrites (an offset, as their storage moves while it grows).
    bool rewritten;
    std::size_t from;
    std::size_t to;
};

// The lines of a file as a run splits them, the line end (LF, CR LF, or a
// lone CR in a file without LF) left off. A dropped line is only marked, so
// that dropping many lines stays linear.
class Lines {
public:
    Lines() = default;
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;
    ~Lines() { std::free(lines_); }
    bool split(std::string_view bytes, char end) {
        std::size_t count = 1;
        for (const char c : bytes) count += c == end ? 1 : 0;
        lines_ = static_cast<Line*>(std::malloc(sizeof(Line) * count));
        if (lines_ == nullptr) return false;
        std::int64_t number = 1;
        while (!bytes.empty()) {
            const std::size_t at = bytes.find(end);
            std::string_view text = part_of(bytes, 0, at);
            bytes.remove_prefix(at == std::string_view::npos ? bytes.size() : at + 1);
            if (end == '\n' && !text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
                crlf_ = true;
            }
            lines_[count_++] = {text, number++, false, false, false, 0, 0};
        }
        return true;
    }
    std::size_t size() const { return count_; }
    Line& operator[](std::size_t i) { return lines_[i]; }
    const Line& operator[](std::size_t i) const { return lines_[i]; }
    bool crlf() const { return crlf_; }

private:
    Line* lines_ = nullptr;
    std::size_t count_ = 0;
    bool crlf_ = false;
};

// ---- Fields -----------------------------------------------------------------

// plain_blanks: blanks part the values, and the line's Unicode spaces stand
// between digit groups.
enum class Separator : unsigned char { blanks, plain_blanks, tab, semicolon, comma };

char mark_of(Separator separator) {
    switch (separator) {
        case Separator::tab: return '\t';
        case Separator::semicolon: return ';';
        case Separator::comma: return ',';
        case Separator::blanks:
        case Separator::plain_blanks: break;
    }
    return ' ';
}

// A field of a line: its text without blanks around it and without its
// quotes, and where it begins (from 1).
struct Field {
    std::string_view text;
    std::size_t column;
    bool quoted;
};

bool is_space(std::string_view text, std::size_t at) {
    return is_blank(text[at]) || text[at] == '\r' || unicode_space_at(text, at) != 0;
}
std::size_t space_length(std::string_view text, std::size_t at) {
    const std::size_t unicode = unicode_space_at(text, at);
    return unicode != 0 ? unicode : 1;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text, 0)) text.remove_prefix(space_length(text, 0));
    for (;;) {
        if (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) {
            text.remove_suffix(1);
        } else if (text.size() >= 2 && part_of(text, text.size() - 2) == "\xC2\xA0") {
            text.remove_suffix(2);
        } else if (text.size() >= 3 && part_of(text, text.size() - 3) == "\xE2\x80\xAF") {
            text.remove_suffix(3);
        } else {
            return text;
        }
    }
}

// The fields of a line between separators. For blanks, the runs of other
// bytes (Unicode spaces among the blanks); else what lies between the marks.
// A field in double quotes holds what the quotes hold, separators included.
// False when a quote is never closed.
template <typename Visit>
bool for_each_field(std::string_view text, Separator separator, Visit visit) {
    std::size_t i = 0;
    const char mark = mark_of(separator);
    if (separator == Separator::plain_blanks) {
        // The runs of bytes between blanks, Unicode spaces within them.
        for (;;) {
            while (i < text.size() && (is_blank(text[i]) || text[i] == '\r')) ++i;
            if (i >= text.size()) return true;
            const std::size_t begin = i;
            while (i < text.size() && !is_blank(text[i]) && text[i] != '\r') ++i;
            visit(Field{part_of(text, begin, i - begin), begin + 1, false});
        }
    }
    // A blank is no mark where blanks part the values: any run of them does.
    const bool blanks = separator == Separator::blanks;
    const auto at_mark = [&](std::size_t at) { return !blanks && text[at] == mark; };
    const auto skip_spaces = [&] {
        while (i < text.size() && is_space(text, i) && !at_mark(i)) i += space_length(text, i);
    };
    for (;;) {
        skip_spaces();
        if (blanks && i >= text.size()) return true;
        const std::size_t begin = i;
        if (i < text.size() && text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            visit(Field{part_of(text, i + 1, close - i - 1), begin + 1, true});
            i = close + 1;
            skip_spaces();
        } else {
            while (i < text.size() && !at_mark(i) && !(blanks && is_space(text, i))) ++i;
            visit(Field{trimmed(part_of(text, begin, i - begin)), begin + 1, false});
        }
        if (i >= text.size()) return true;
        if (at_mark(i)) ++i;
        if (!blanks && i >= text.size()) {
            visit(Field{{}, i + 1, false});
            return true;
        }
    }
}

// ---- Numbers and their marks ------------------------------------------------

enum class Mark : unsigned char { unknown, point, comma };

// A value's text taken apart: sign, digit groups and marks, exponent.
struct Shape {
    bool number = false;  // digits, marks and an exponent only
    char sign = 0;
    bool unicode_minus = false;
    std::string_view body;      // the digits and their marks
    std::string_view exponent;  // from its letter, as written
    bool exponent_minus = false;
    int points = 0;
    int commas = 0;
    int others = 0;  // apostrophes, blanks and Unicode spaces between digits
    std::size_t last_point = 0;
    std::size_t last_comma = 0;
    std::size_t last_other = 0;
};

bool is_group_space(std::string_view text, std::size_t at) {
    return text[at] == ' ' || text[at] == '\'' || unicode_space_at(text, at) != 0;
}

// `quoted`: the field was in quotes, where a blank between digits can only
// group them; outside, a blank parts two values as a run reads them.
Shape shape_of(std::string_view text, bool quoted) {
    Shape shape;
    std::size_t i = 0;
    if (part_of(text, 0, 3) == kUnicodeMinus) {
        shape.sign = '-';
        shape.unicode_minus = true;
        i = 3;
    } else if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        shape.sign = text[0];
        i = 1;
    }
    const std::size_t begin = i;
    while (i < text.size()) {
        const char c = text[i];
        if (is_digit(c)) {
            ++i;
        } else if (c == '.' || c == ',') {
            (c == '.' ? shape.points : shape.commas) += 1;
            (c == '.' ? shape.last_point : shape.last_comma) = i - begin + 1;
            ++i;
        } else if (i > begin && is_group_space(text, i) && (quoted || text[i] != ' ')) {
            ++shape.others;
            shape.last_other = i - begin + 1;
            i += space_length(text, i);
        } else {
            break;
        }
    }
    shape.body = part_of(text, begin, i - begin);
    bool any_digit = false;
    for (const char c : shape.body) any_digit = any_digit || is_digit(c);
    if (!any_digit || is_group_space(shape.body, shape.body.size() - 1) ||
        unicode_space_at(shape.body, shape.body.size() >= 2 ? shape.body.size() - 2 : 0) == 2)
        return shape;
    if (i < text.size()) {
        const char e = text[i];
        if (e != 'e' && e != 'E' && e != 'd' && e != 'D') return shape;
        const std::size_t from = i;
        ++i;
        if (part_of(text, i, 3) == kUnicodeMinus) {
            shape.exponent_minus = true;
            i += 3;
        } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        const std::size_t digits = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        if (i == digits || i != text.size()) return shape;
        shape.exponent = part_of(text, from);
    }
    shape.number = true;
    return shape;
}

// The digits after the mark at `at` (from 1) of the body, up to the next mark.
std::size_t digits_after(std::string_view body, std::size_t at) {
    std::size_t n = 0;
    while (at + n < body.size() && is_digit(body[at + n])) ++n;
    return n;
}

// What the shape of a value says of a point or a comma met once in it, by
// itself: decimal, or unknown when it may be a thousands mark (three digits
// follow, and one to three digits not led by a zero come before).
Mark self_evident(const Shape& shape) {
    const bool one_point = shape.points == 1 && shape.commas == 0;
    const bool one_comma = shape.commas == 1 && shape.points == 0;
    if (shape.points > 0 && shape.commas > 0)
        return shape.last_point > shape.last_comma ? Mark::point : Mark::comma;
    // A mark met twice groups thousands: the other is the decimal one.
    if (shape.points > 1) return Mark::comma;
    if (shape.commas > 1) return Mark::point;
    if (!one_point && !one_comma) return Mark::unknown;
    const std::size_t at = one_point ? shape.last_point : shape.last_comma;
    const Mark mark = one_point ? Mark::point : Mark::comma;
    if (shape.others > 0) return shape.last_other < at ? mark : Mark::unknown;
    const std::size_t before = at - 1;
    const bool may_group =
        digits_after(shape.body, at) == 3 && before >= 1 && before <= 3 && shape.body[0] != '0';
    return may_group ? Mark::unknown : mark;
}

// Whether the body's thousands marks stand between groups of three digits
// after a first group of one to three, the decimal part (from `decimal`, 0
// for none) left aside.
bool groups_well(std::string_view body, std::size_t decimal) {
    const std::size_t end = decimal == 0 ? body.size() : decimal - 1;
    std::size_t group = 0;
    bool first = true;
    bool marked = false;
    std::string_view kind;  // the thousands mark: one kind throughout
    for (std::size_t i = 0; i < end;) {
        if (is_digit(body[i])) {
            ++group;
            ++i;
            continue;
        }
        const std::string_view here = part_of(body, i, is_group_space(body, i) ? space_length(body, i) : 1);
        if (!kind.empty() && here != kind) return false;
        kind = here;
        if (group == 0 || (first && (group > 3 || body[0] == '0')) || (!first && group != 3)) return false;
        first = false;
        marked = true;
        group = 0;
        i += here.size();
    }
    return !marked || group == 3;
}

// A value as a run reads it plainly: the sign, the digits without thousands
// marks, a point for the decimal mark, the exponent.
template <std::size_t Capacity>
void plain_value(const Shape& shape, std::size_t decimal, check::Text<Capacity>& out) {
    if (shape.sign != 0) out.append(shape.sign);
    for (std::size_t i = 0; i < shape.body.size(); ++i) {
        if (is_digit(shape.body[i])) out.append(shape.body[i]);
        if (i + 1 == decimal) out.append('.');
    }
    if (shape.exponent.empty()) return;
    if (!shape.exponent_minus) {
        out.append(shape.exponent);
        return;
    }
    out.append(shape.exponent[0]).append('-').append(part_of(shape.exponent, 1 + kUnicodeMinus.size()));
}

using Plain = check::Text<128>;

// Text of the file as a message shows it: as written when printable, quoted
// with its other bytes as \xNN when not.
check::Quoted shown(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c >= 0x7F) return check::quoted(text);
    }
    check::Quoted plain;
    plain.append(text);
    return plain;
}

// The value a run stores for a plain text, as the check shows it.
check::Value stored_text(std::string_view plain) {
    const records::SingleConversion converted = records::text_to_single(plain.data(), plain.size());
    return check::value_text(converted.value);
}

// ---- What the pair of files says ----------------------------------------------

// The evidence a file gives about its marks, gathered from every value.
struct Evidence {
    bool comma_decimal = false;  // a value whose shape makes a comma decimal
    bool point_decimal = false;
    bool comma_separated = false;  // commas part its fields

    Mark decimal() const {
        if (comma_decimal == point_decimal) return Mark::unknown;
        return comma_decimal ? Mark::comma : Mark::point;
    }
};

// The check's messages about a repair, kept out of the stack: they run to
// tens of kilobytes. The stored values are not needed here.
constinit check::Messages g_check_messages;
check::StoredValues g_stored;

// ---- The repair -------------------------------------------------------------

class Repairer {
public:
    Repairer(std::string_view label, int values_per_line, FileRepair& repair)
        : label_(label),
          values_(static_cast<std::size_t>(values_per_line)),
          repair_(repair) {}
    Repairer(const Repairer&) = delete;
    Repairer& operator=(const Repairer&) = delete;

    // The first half: the bytes decoded, the lines that hold no values
    // dropped, the separator found, the evidence of the marks gathered.
    void prepare(std::string_view bytes) {
        original_ = bytes;
        if (!decode(bytes)) return;
        const bool cr_only =
            bytes.find('\n') == std::string_view::npos && bytes.find('\r') != std::string_view::npos;
        if (!lines_.split(bytes, cr_only ? '\r' : '\n')) return refuse(0, 0, "no memory to repair the file");
        if (cr_only && lines_.size() > 1) fixed(1, "line ends of a lone CR made LF");
        drop_empty_end();
        drop_lines_without_values();
        separator_ = separator_of();
        gather_evidence();
    }

    const Evidence& evidence() const { return evidence_; }

    // The second half: every value made plain by the evidence of both files,
    // the repair written, then judged by the check.
    void finish(const Evidence& other) {
        if (repair_.refused) return;
        other_ = other;
        rewrite_values();
        if (repair_.refused) return;
        if (repair_.repairs > 0) {
            const std::string_view end = lines_.crlf() ? "\r\n" : "\n";
            for (std::size_t i = 0; i < lines_.size(); ++i) {
                if (!lines_[i].dropped) repair_.repaired.append(rewritten(i)).append(end);
            }
            repair_.changed = true;
        }
        keep_the_promise();
    }

private:
    // ---- Told and refused ----

    void fixed(std::int64_t line, std::string_view what, std::string_view detail = {}) {
        repair_.fixes.append(label_).append(':').append(decimal(line)).append(": fixed: ").append(what);
        repair_.fixes.append(detail).append('\n');
        ++repair_.repairs;
    }
    template <typename... Parts>
    void refuse(std::int64_t line, std::size_t column, const Parts&... why) {
        repair_.errors.append(label_);
        if (line > 0) repair_.errors.append(':').append(decimal(line));
        if (column > 0) repair_.errors.append(':').append(decimal(static_cast<long long>(column)));
        repair_.errors.append(": error: ");
        (repair_.errors.append(std::string_view(why)), ...);
        repair_.errors.append('\n');
        repair_.refused = true;
    }
    void told_count(std::int64_t line, std::string_view what, long long count) {
        if (line == 0) return;
        Buffer detail;
        detail.append(" (").append(decimal(count)).append(count == 1 ? " value)" : " values)");
        fixed(line, what, detail);
    }

    // ---- The bytes and the lines ----

    bool decode(std::string_view& bytes) {
        const bool little = part_of(bytes, 0, 2) == "\xFF\xFE";
        const bool big = part_of(bytes, 0, 2) == "\xFE\xFF";
        if (little || big) {
            if (!utf16_to_utf8(part_of(bytes, 2), big, decoded_)) {
                refuse(0, 0, "begins with a UTF-16 byte order mark but is no UTF-16 throughout");
                return false;
            }
            fixed(1, big ? "UTF-16 BE made UTF-8" : "UTF-16 LE made UTF-8");
            bytes = decoded_;
        }
        if (part_of(bytes, 0, 3) == "\xEF\xBB\xBF") {
            bytes.remove_prefix(3);
            fixed(1, "removed the byte order mark");
        }
        return true;
    }

    // A line of nothing but blanks, separators and quotes: a row an export
    // leaves empty.
    static bool is_empty_row(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); i += is_space(text, i) ? space_length(text, i) : 1) {
            const char c = text[i];
            if (!is_space(text, i) && c != ',' && c != ';' && c != '"') return false;
        }
        return true;
    }
    static bool is_blank_line(std::string_view text) { return trimmed(text).empty(); }

    void drop_empty_end() {
        std::int64_t first = 0;
        bool separators = false;
        for (std::size_t i = lines_.size(); i > 0 && is_empty_row(lines_[i - 1].text); --i) {
            first = lines_[i - 1].number;
            separators = separators || !is_blank_line(lines_[i - 1].text);
            lines_[i - 1].dropped = true;
        }
        if (first != 0)
            fixed(first,
                  separators ? "removed the empty rows at the end" : "removed the blank lines at the end");
    }

    // Whether the line, its quotes read as blanks, is words only.
    bool is_header(std::string_view text) {
        scratch_.clear();
        for (const char c : text) scratch_.append(c == '"' ? ' ' : c);
        return records::line_kind(scratch_) == LineKind::header;
    }

    // The lines a run must not read: empty rows and blank lines, comments, a
    // separator line first, and the title and header lines above the values.
    void drop_lines_without_values() {
        bool values_seen = false;
        std::size_t words = 0;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            Line& line = lines_[i];
            if (line.dropped) break;  // the empty end, told already
            if (records::line_kind(line.text) == LineKind::comment) {
                line.dropped = true;
                fixed(line.number, "removed a comment line");
            } else if (is_empty_row(line.text)) {
                line.dropped = true;
                fixed(line.number,
                      is_blank_line(line.text) ? "removed a blank line" : "removed an empty row");
            } else if (!values_seen && words == 0 && separator_line(line)) {
                line.dropped = true;
            } else if (!values_seen && is_header(line.text)) {
                line.dropped = line.header = true;
                ++words;
            } else {
                values_seen = true;
            }
        }
        // The last line of words above the values is the header; those above
        // it are titles.
        std::size_t told = 0;
        for (std::size_t i = 0; i < lines_.size() && told < words; ++i) {
            if (!lines_[i].header) continue;
            ++told;
            fixed(lines_[i].number, told == words ? "removed the header line " : "removed a title line ",
                  check::quoted(lines_[i].text));
        }
    }

    // Excel's first line, sep=X, names the separator.
    bool separator_line(const Line& line) {
        const std::string_view text = trimmed(line.text);
        if (text.size() != 5 || (part_of(text, 0, 4) != "sep=" && part_of(text, 0, 4) != "SEP="))
            return false;
        const char mark = text[4];
        if (mark != ',' && mark != ';' && mark != '\t') return false;
        named_ = mark == ',' ? Separator::comma : mark == ';' ? Separator::semicolon : Separator::tab;
        fixed(line.number, "removed the separator line ", check::quoted(text));
        return true;
    }

    // ---- The separator ----

    // Whether the line holds `mark` outside quotes.
    static bool holds_outside_quotes(std::string_view text, char mark, bool not_between_digits = false) {
        bool inside = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '"') inside = !inside;
            if (inside || text[i] != mark) continue;
            if (!not_between_digits) return true;
            const bool between =
                i > 0 && i + 1 < text.size() && is_digit(text[i - 1]) && is_digit(text[i + 1]);
            if (!between) return true;
        }
        return false;
    }

    // The file's separator: the one a separator line names; else tabs or
    // semicolons where a line holds one; commas where one stands beside no
    // digit (1, 2), or where a line holds too few fields between blanks and
    // commas make them up; otherwise blanks, which leave commas to be marks.
    Separator separator_of() {
        if (named_ != Separator::blanks) return named_;
        bool semicolon = false;
        bool comma = false;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].dropped) continue;
            const std::string_view text = lines_[i].text;
            if (holds_outside_quotes(text, '\t')) return Separator::tab;
            semicolon = semicolon || holds_outside_quotes(text, ';');
            if (comma || !holds_outside_quotes(text, ',')) continue;
            std::size_t fields = 0;
            for_each_field(text, Separator::blanks, [&](const Field&) { ++fields; });
            comma = holds_outside_quotes(text, ',', true) || fields < values_;
        }
        return semicolon ? Separator::semicolon : comma ? Separator::comma : Separator::blanks;
    }

    // ---- The evidence ----

    void gather_evidence() {
        evidence_.comma_separated = separator_ == Separator::comma;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].dropped) continue;
            for_each_field(lines_[i].text, separator_for(lines_[i].text), [&](const Field& field) {
                const Shape shape = shape_of(field.text, field.quoted);
                if (!shape.number) return;
                const Mark mark = self_evident(shape);
                evidence_.comma_decimal = evidence_.comma_decimal || mark == Mark::comma;
                evidence_.point_decimal = evidence_.point_decimal || mark == Mark::point;
            });
        }
    }

    // The decimal mark of the file: its own evidence, else the other file's.
    Mark file_decimal() const {
        const Mark own = evidence_.decimal();
        if (own != Mark::unknown || evidence_.comma_decimal) return own;
        return other_.decimal();
    }

    // ---- The values ----

    struct Counts {
        std::int64_t semicolon_line = 0, comma_line = 0, quote_line = 0, group_line = 0, minus_line = 0;
        std::int64_t space_line = 0;
        long long commas = 0, quotes = 0, groups = 0, minuses = 0;
    };

    // Settles one value: its plain text in `out`, false when refused.
    bool settle(const Field& field, std::int64_t line, Plain& out, Counts& counts) {
        out.clear();
        const Shape shape = shape_of(field.text, field.quoted);
        if (field.quoted) {
            if (counts.quote_line == 0) counts.quote_line = line;
            ++counts.quotes;
        }
        if (!shape.number) {
            // Not a number: left as written, for the check to judge as a run would.
            out.append(field.text);
            return true;
        }
        if (shape.unicode_minus || shape.exponent_minus) {
            if (counts.minus_line == 0) counts.minus_line = line;
            ++counts.minuses;
        }
        Mark decimal_mark = self_evident(shape);
        const bool marked = shape.points + shape.commas > 0;
        if (marked && decimal_mark == Mark::unknown && shape.others == 0) {
            const Mark mark = shape.points == 1 ? Mark::point : Mark::comma;
            Mark decided = file_decimal();
            // A comma-separated export quotes the values it groups.
            const bool quoted_group =
                mark == Mark::comma && field.quoted && (evidence_.comma_separated || other_.comma_separated);
            if (quoted_group) decided = decided == Mark::comma ? Mark::unknown : Mark::point;
            if (decided == Mark::unknown) return ambiguous(field, line, shape, mark);
            decimal_mark = decided;
        }
        const std::size_t at = decimal_mark == Mark::point   ? (shape.points == 1 ? shape.last_point : 0)
                               : decimal_mark == Mark::comma ? (shape.commas == 1 ? shape.last_comma : 0)
                                                             : 0;
        const int decimal_count = decimal_mark == Mark::point ? shape.points : shape.commas;
        if ((decimal_mark != Mark::unknown && decimal_count > 1) || !groups_well(shape.body, at)) {
            refuse(line, field.column, "not a number: ", check::quoted(field.text));
            return false;
        }
        plain_value(shape, at, out);
        const int marks = shape.others + shape.points + shape.commas;
        if (marks > (at == 0 ? 0 : 1)) {
            if (counts.group_line == 0) counts.group_line = line;
            ++counts.groups;
        }
        if (decimal_mark == Mark::comma && at != 0) {
            if (counts.comma_line == 0) counts.comma_line = line;
            ++counts.commas;
        }
        return true;
    }

    bool ambiguous(const Field& field, std::int64_t line, const Shape& shape, Mark mark) {
        const std::size_t at = mark == Mark::point ? shape.last_point : shape.last_comma;
        Plain grouped;
        Plain decimal;
        plain_value(shape, 0, grouped);
        plain_value(shape, at, decimal);
        const bool contradicted = evidence_.decimal() == Mark::unknown && evidence_.comma_decimal;
        const char* const name = mark == Mark::point ? "point" : "comma";
        refuse(line, field.column, shown(field.text), " reads as ", stored_text(grouped), " (a thousands ",
               name, ") or as ", stored_text(decimal), " (a decimal ", name,
               "): ", contradicted ? "the values of " : "nothing in DATA.DAT or NODI.DAT tells which",
               contradicted ? label_ : "",
               contradicted ? " have both decimal commas and decimal points" : "");
        return false;
    }

    // Makes every value plain, or refuses; counts what changes.
    void rewrite_values() {
        Counts counts;
        for (std::size_t i = 0; i < lines_.size() && !repair_.refused; ++i) {
            Line& line = lines_[i];
            if (line.dropped) continue;
            if (separator_ == Separator::semicolon && counts.semicolon_line == 0 &&
                holds_outside_quotes(line.text, ';'))
                counts.semicolon_line = line.number;
            rewrite_line(line, counts);
        }
        if (repair_.refused) return;
        if (counts.semicolon_line != 0) fixed(counts.semicolon_line, "semicolons as separators made blanks");
        if (counts.space_line != 0) fixed(counts.space_line, "no-break spaces between values made blanks");
        told_count(counts.quote_line, "removed the quotes around values", counts.quotes);
        told_count(counts.group_line, "removed the thousands marks", counts.groups);
        told_count(counts.comma_line, "decimal commas made points", counts.commas);
        told_count(counts.minus_line, "Unicode minus signs made '-'", counts.minuses);
    }

    // One line's values made plain in `rewrites_`, the line pointed at them
    // when it changes.
    void rewrite_line(Line& line, Counts& counts) {
        const std::size_t from = rewrites_.size();
        std::size_t fields = 0;
        std::size_t values = 0;
        std::size_t empty_column = 0;
        bool changed = separator_ == Separator::semicolon || separator_ == Separator::tab;
        Plain plain;
        const Separator separator = separator_for(line.text);
        const bool closed = for_each_field(line.text, separator, [&](const Field& field) {
            ++fields;
            if (repair_.refused) return;
            if (field.text.empty()) {
                if (empty_column == 0) empty_column = field.column;
                return;
            }
            if (empty_column != 0) {
                // An empty field within the line: a value is missing, and no
                // repair can supply it.
                refuse(line.number, empty_column, "an empty field: a value is missing");
                return;
            }
            if (!settle(field, line.number, plain, counts)) return;
            changed = changed || field.quoted || std::string_view(plain) != field.text;
            if (values++ > 0) rewrites_.append(' ');
            rewrites_.append(plain);
        });
        if (repair_.refused) return;
        if (!closed) return refuse(line.number, 0, "a quote is never closed");
        if (empty_column != 0 && values < values_)
            return refuse(line.number, empty_column, "an empty field: a value is missing");
        if (separator_ == Separator::comma && fields > values_ && empty_column == 0 &&
            line.text.find('"') == std::string_view::npos)
            return refuse(line.number, 0,
                          "a comma-separated file with decimal commas: which comma separates cannot be told");
        if (separator == Separator::blanks && unicode_spaces(line.text)) {
            if (counts.space_line == 0) counts.space_line = line.number;
            changed = true;
        }
        if (!changed && empty_column == 0) return;
        line.rewritten = true;
        line.from = from;
        line.to = rewrites_.size();
    }

    // Where blanks part the values, a Unicode space between digits is one
    // more blank, unless the line then holds other than the file's count of
    // values and holds it with the space taken as a thousands mark.
    Separator separator_for(std::string_view text) const {
        if (separator_ != Separator::blanks || !unicode_spaces(text)) return separator_;
        std::size_t apart = 0;
        std::size_t grouped = 0;
        for_each_field(text, Separator::blanks, [&](const Field&) { ++apart; });
        for_each_field(text, Separator::plain_blanks, [&](const Field&) { ++grouped; });
        return apart != values_ && grouped == values_ ? Separator::plain_blanks : Separator::blanks;
    }

    static bool unicode_spaces(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (unicode_space_at(text, i) != 0) return true;
        }
        return false;
    }

    // Line i as it is written back.
    std::string_view rewritten(std::size_t i) {
        const Line& line = lines_[i];
        if (!line.rewritten) return line.text;
        return part_of(std::string_view(rewrites_), line.from, line.to - line.from);
    }

    // ---- The promise ----

    // The repair (or the file as it is) read as a run reads it: every value
    // taken as written, or nothing is kept, and the check's messages, placed
    // on the original lines, say why.
    void keep_the_promise() {
        const check::InputShape& shape = values_ == 2 ? check::kDataShape : check::kAbscissaShape;
        g_check_messages.clear();
        const std::string_view bytes = repair_.changed ? std::string_view(repair_.repaired) : original_;
        const check::BytesReading reading = check::check_bytes(shape, bytes, g_check_messages, g_stored);
        if (check::read_as_written(reading)) return;
        relocate(g_check_messages);
        repair_.refused = true;
    }

    // The original number of line `n` of the repair.
    std::int64_t original_line(std::int64_t n) const {
        if (!repair_.changed) return n;
        std::int64_t k = 0;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (!lines_[i].dropped && ++k == n) return lines_[i].number;
        }
        return n;
    }

    // The check's messages with the repair's line numbers made the original's.
    void relocate(std::string_view messages) {
        while (!messages.empty()) {
            std::size_t end = messages.find('\n');
            end = end == std::string_view::npos ? messages.size() : end + 1;
            std::string_view message = part_of(messages, 0, end);
            messages.remove_prefix(end);
            const std::size_t prefix = message.find(':');
            repair_.errors.append(part_of(message, 0, prefix + 1));
            message.remove_prefix(prefix + 1);
            message = with_line_replaced(message);
            for (std::size_t at = message.find(" on line "); at != std::string_view::npos;
                 at = message.find(" on line ")) {
                repair_.errors.append(part_of(message, 0, at + 9));
                message = with_line_replaced(part_of(message, at + 9));
            }
            repair_.errors.append(message);
        }
    }

    // The line number `text` begins with, made the original's and written.
    std::string_view with_line_replaced(std::string_view text) {
        std::size_t digits = 0;
        std::int64_t n = 0;
        while (digits < text.size() && is_digit(text[digits])) n = n * 10 + (text[digits++] - '0');
        if (digits == 0) return text;
        repair_.errors.append(decimal(original_line(n)));
        return part_of(text, digits);
    }

    std::string_view label_;
    std::size_t values_;
    FileRepair& repair_;
    std::string_view original_;
    Buffer decoded_;
    Buffer scratch_;
    Buffer rewrites_;  // the rewritten lines' texts, one after another
    Lines lines_;
    Separator named_ = Separator::blanks;
    Separator separator_ = Separator::blanks;
    Evidence evidence_;
    Evidence other_;
};

}  // namespace

void repair_input(std::string_view label, int values_per_line, std::string_view bytes, FileRepair& repair) {
    Repairer repairer(label, values_per_line, repair);
    repairer.prepare(bytes);
    repairer.finish(Evidence{});
}

void repair_pair(std::string_view data_bytes, std::string_view abscissa_bytes, FileRepair& data,
                 FileRepair& abscissae) {
    Repairer for_data(kDataFile, 2, data);
    Repairer for_abscissae(kAbscissaFile, 1, abscissae);
    for_data.prepare(data_bytes);
    for_abscissae.prepare(abscissa_bytes);
    for_data.finish(for_abscissae.evidence());
    for_abscissae.finish(for_data.evidence());
    // The two are one repair: neither is kept without the other.
    if (data.refused || abscissae.refused) data.refused = abscissae.refused = true;
}

}  // namespace program
