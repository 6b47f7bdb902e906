// korvante --fix, the repair in memory: the lines of one file's bytes made
// into the form a run reads as meant, each change told, what no rule settles
// refused.
#include <cstdint>

#include "fix/fix_mode.h"
#include "lines/message_line.h"
#include "program/run_facts.h"
#include "records/line_kinds.h"

namespace program {

namespace {

// ---- Lines ----------------------------------------------------------------------

struct Line {
    std::string_view text;  // without its line end
    std::int64_t number;    // in the original file, from 1
};

// The lines of a file as a run splits them, the line end (LF, CR LF, or a
// lone CR in a file without LF) left off.
class Lines {
public:
    ~Lines() { std::free(lines_); }
    bool split(std::string_view bytes, char end) {
        std::size_t count = 1;
        for (const char c : bytes) count += c == end ? 1 : 0;
        lines_ = static_cast<Line*>(std::malloc(sizeof(Line) * count));
        if (lines_ == nullptr) return false;
        std::int64_t number = 1;
        while (!bytes.empty()) {
            std::size_t at = bytes.find(end);
            std::string_view text = part_of(bytes, 0, at);
            bytes.remove_prefix(at == std::string_view::npos ? bytes.size() : at + 1);
            if (end == '\n' && !text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
                crlf_ = true;
            }
            lines_[count_++] = {text, number++};
        }
        return true;
    }
    std::size_t size() const { return count_; }
    Line& operator[](std::size_t i) { return lines_[i]; }
    void drop(std::size_t i) {
        for (std::size_t k = i + 1; k < count_; ++k) lines_[k - 1] = lines_[k];
        --count_;
    }
    void drop_last() { --count_; }
    bool crlf() const { return crlf_; }

private:
    Line* lines_ = nullptr;
    std::size_t count_ = 0;
    bool crlf_ = false;
};

using records::is_blank;
using records::is_plain_number;
using records::LineKind;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

bool is_blank_line(std::string_view text) { return records::line_kind(text) == LineKind::blank; }

// ---- Fields -------------------------------------------------------------------------

enum class Separator : unsigned char { blanks, semicolon, comma };

// The fields of a line between separators: for blanks, the runs of other
// bytes; for a semicolon or a comma, what lies between them, trimmed.
template <typename Visit>
void for_each_field(std::string_view text, Separator separator, Visit visit) {
    if (separator == Separator::blanks) {
        std::size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && is_blank(text[i])) ++i;
            const std::size_t begin = i;
            while (i < text.size() && !is_blank(text[i])) ++i;
            if (i > begin) visit(part_of(text, begin, i - begin), begin);
        }
        return;
    }
    const char mark = separator == Separator::semicolon ? ';' : ',';
    std::size_t begin = 0;
    for (;;) {
        const std::size_t at = text.find(mark, begin);
        const std::size_t end = at == std::string_view::npos ? text.size() : at;
        std::size_t first = begin;
        while (first < end && is_blank(text[first])) ++first;
        visit(trimmed(part_of(text, begin, end - begin)), first);
        if (at == std::string_view::npos) return;
        begin = at + 1;
    }
}

std::size_t count_fields(std::string_view text, Separator separator) {
    std::size_t n = 0;
    for_each_field(text, separator, [&](std::string_view, std::size_t) { ++n; });
    return n;
}

// A decimal comma: digits, one comma, digits (and perhaps an exponent).
bool has_decimal_comma(std::string_view field) {
    const std::size_t comma = field.find(',');
    return comma != std::string_view::npos && comma > 0 && comma + 1 < field.size() &&
           is_digit(field[comma - 1]) && is_digit(field[comma + 1]) &&
           field.find(',', comma + 1) == std::string_view::npos;
}

// ---- The repair ------------------------------------------------------------------

class Repairer {
public:
    Repairer(std::string_view label, int values_per_line, FileRepair& repair)
        : label_(label),
          values_(static_cast<std::size_t>(values_per_line)),
          repair_(repair) {}

    void repair(std::string_view bytes) {
        if (part_of(bytes, 0, 3) == "\xEF\xBB\xBF") {
            bytes.remove_prefix(3);
            fixed(1, "removed the byte order mark");
        }
        const bool cr_only =
            bytes.find('\n') == std::string_view::npos && bytes.find('\r') != std::string_view::npos;
        if (!lines_.split(bytes, cr_only ? '\r' : '\n')) return refuse(0, 0, "no memory to repair the file");
        if (cr_only && lines_.size() > 1) fixed(1, "line ends of a lone CR made LF");
        drop_blank_end();
        drop_comments();
        drop_header();
        separator_ = separator_of();
        rewrite_values();
        if (repair_.refused || repair_.repairs == 0) return;
        const std::string_view end = lines_.crlf() ? "\r\n" : "\n";
        for (std::size_t i = 0; i < lines_.size(); ++i) repair_.repaired.append(rewritten(i)).append(end);
        repair_.changed = true;
    }

private:
    void fixed(std::int64_t line, std::string_view what, std::string_view detail = {}) {
        repair_.fixes.append(label_).append(':').append(decimal(line)).append(": fixed: ").append(what);
        repair_.fixes.append(detail).append('\n');
        ++repair_.repairs;
    }
    void refuse(std::int64_t line, std::size_t column, std::string_view why, std::string_view quoted = {},
                bool with_quote = false) {
        repair_.errors.append(label_);
        if (line > 0) repair_.errors.append(':').append(decimal(line));
        if (column > 0) repair_.errors.append(':').append(decimal(static_cast<long long>(column)));
        repair_.errors.append(": error: ").append(why);
        if (with_quote) repair_.errors.append('\'').append(quoted).append('\'');
        repair_.errors.append('\n');
        repair_.refused = true;
    }

    void drop_blank_end() {
        std::int64_t first = 0;
        while (lines_.size() > 0 && is_blank_line(lines_[lines_.size() - 1].text)) {
            first = lines_[lines_.size() - 1].number;
            lines_.drop_last();
        }
        if (first != 0) fixed(first, "removed the blank lines at the end");
    }

    void drop_comments() {
        for (std::size_t i = 0; i < lines_.size();) {
            if (records::line_kind(lines_[i].text) != LineKind::comment) {
                ++i;
                continue;
            }
            fixed(lines_[i].number, "removed a comment line");
            lines_.drop(i);
        }
    }

    // The file's separator: semicolons when any line holds one; commas when a
    // line holds too few fields between blanks and commas make them up;
    // otherwise blanks (and tabs), which leave commas to be decimal ones.
    Separator separator_of() {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].text.find(';') != std::string_view::npos) return Separator::semicolon;
        }
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string_view text = lines_[i].text;
            if (is_blank_line(text) || text.find(',') == std::string_view::npos) continue;
            if (count_fields(text, Separator::blanks) < values_) return Separator::comma;
        }
        return Separator::blanks;
    }

    void drop_header() {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (is_blank_line(lines_[i].text)) continue;
            if (records::line_kind(lines_[i].text) != LineKind::header) return;
            Buffer detail;
            detail.append(" '").append(lines_[i].text).append('\'');
            fixed(lines_[i].number, "removed the header line", detail);
            lines_.drop(i);
            return;
        }
    }

    // Checks every value of the file and counts what must change: the
    // separators and the decimal commas. Refuses what no rule settles.
    void rewrite_values() {
        std::int64_t semicolon_line = 0;
        std::int64_t comma_line = 0;
        long long commas = 0;
        for (std::size_t i = 0; i < lines_.size() && !repair_.refused; ++i) {
            const Line& line = lines_[i];
            if (is_blank_line(line.text)) continue;
            if (separator_ == Separator::semicolon && semicolon_line == 0 &&
                line.text.find(';') != std::string_view::npos)
                semicolon_line = line.number;
            const std::size_t fields = count_fields(line.text, separator_);
            std::size_t n = 0;
            for_each_field(line.text, separator_, [&](std::string_view field, std::size_t column) {
                ++n;
                if (repair_.refused) return;
                if (field.empty()) {
                    // A separator at the end of a line is an export's habit and
                    // drops nothing; an empty field within the line is a value
                    // missing, which no repair can supply.
                    if (trailing_empty(line.text, n, fields)) return;
                    return refuse(line.number, column + 1, "an empty field: a value is missing");
                }
                if (separator_ == Separator::comma && field.find(',') != std::string_view::npos)
                    return refuse(
                        line.number, column + 1,
                        "a comma-separated file with decimal commas: which comma separates cannot be told");
                if (has_decimal_comma(field)) {
                    ++commas;
                    if (comma_line == 0) comma_line = line.number;
                    const std::size_t comma = field.find(',');
                    Buffer point;
                    point.append(part_of(field, 0, comma)).append('.').append(part_of(field, comma + 1));
                    if (!is_plain_number(point))
                        refuse(line.number, column + 1, "not a number: ", field, true);
                    return;
                }
                if (!is_plain_number(field)) refuse(line.number, column + 1, "not a number: ", field, true);
            });
            if (separator_ == Separator::comma && count_fields(line.text, Separator::comma) > values_ &&
                !repair_.refused)
                refuse(line.number, 0,
                       "a comma-separated file with decimal commas: which comma separates cannot be told");
        }
        if (repair_.refused) return;
        if (semicolon_line != 0) fixed(semicolon_line, "semicolons as separators made blanks");
        if (comma_line != 0) {
            Buffer detail;
            detail.append(" (").append(decimal(commas)).append(commas == 1 ? " value)" : " values)");
            fixed(comma_line, "decimal commas made points", detail);
        }
    }

    // Whether field n of `fields` is empty and only empty ones follow it.
    bool trailing_empty(std::string_view text, std::size_t n, std::size_t fields) const {
        std::size_t k = 0;
        bool only_empty = true;
        for_each_field(text, separator_, [&](std::string_view field, std::size_t) {
            ++k;
            if (k >= n && !field.empty()) only_empty = false;
        });
        return only_empty && n <= fields;
    }

    // Line i as it is written back.
    std::string_view rewritten(std::size_t i) {
        const std::string_view text = lines_[i].text;
        if (separator_ != Separator::semicolon && text.find(',') == std::string_view::npos) return text;
        line_.clear();
        bool first = true;
        for_each_field(text, separator_, [&](std::string_view field, std::size_t) {
            if (field.empty()) return;  // a trailing separator's
            if (!first) line_.append(' ');
            first = false;
            const std::size_t comma = has_decimal_comma(field) ? field.find(',') : std::string_view::npos;
            if (comma == std::string_view::npos) {
                line_.append(field);
            } else {
                line_.append(part_of(field, 0, comma)).append('.').append(part_of(field, comma + 1));
            }
        });
        if (separator_ == Separator::comma) return text;
        return line_;
    }

    std::string_view label_;
    std::size_t values_;
    FileRepair& repair_;
    Lines lines_;
    Separator separator_ = Separator::blanks;
    Buffer line_;
};

}  // namespace

void repair_input(std::string_view label, int values_per_line, std::string_view bytes, FileRepair& repair) {
    Repairer(label, values_per_line, repair).repair(bytes);
}

void repair_pair(std::string_view data_bytes, std::string_view abscissa_bytes, FileRepair& data,
                 FileRepair& abscissae) {
    repair_input(kDataFile, 2, data_bytes, data);
    repair_input(kAbscissaFile, 1, abscissa_bytes, abscissae);
}

}  // namespace program
