// korvante --check, the reading: each input file read as a run reads it, by
// the run's own loop, with a message for each error, each value a run takes
// otherwise than meant, and the notes that name common causes.
#include <cmath>
#include <cstring>
#include <limits>

#include "check/check_advice.h"
#include "check/check_parts.h"
#include "frame/compiler.h"
#include "frame/platform_files.h"
#include "frame/unit.h"
#include "lines/message_line.h"
#include "program/input_read.h"
#include "program/read_loop.h"
#include "records/free_input.h"
#include "records/line_kinds.h"
#include "records/repairable.h"

namespace program::check {

namespace {

// ---- What the reader found --------------------------------------------------

// A read as the check follows it. Variables start as a NaN no read ever
// stores, so a variable a null value or a slash leaves alone is seen as such.
struct ReadTrace {
    std::int64_t first_line = 0;  // the record the read began on
    float values[2] = {};
    bool transferred[2] = {};
    records::ReadStatus status = records::ReadStatus::ok;
    records::ReadPlace place;
    records::RecordInView record;  // the current record when the read ended
};

constexpr float kUntouched = std::numeric_limits<float>::quiet_NaN();

std::int64_t current_line(std::int32_t unit) {
    const frame::Unit* connected = frame::find_unit(unit);
    return connected == nullptr ? 0 : records::current_record(*connected).number;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
using records::is_blank;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` begins with `lowercase`, letters in either case.
bool begins_with_letters(std::string_view text, std::string_view lowercase) {
    if (text.size() < lowercase.size()) return false;
    for (std::size_t i = 0; i < lowercase.size(); ++i) {
        if (lower(text[i]) != lowercase[i]) return false;
    }
    return true;
}

// The word is a view of the record: it holds while the record is current.
std::string_view first_word(const records::RecordInView& record) {
    std::size_t i = 0;
    while (i < record.length && is_blank(record.bytes[i])) ++i;
    std::size_t end = i;
    while (end < record.length && !is_blank(record.bytes[end])) ++end;
    return {record.bytes + i, end - i};
}

// What the record is as a line of the file: a comment or a header is named
// as the likely cause of a failed read.
records::LineKind kind_of(const records::RecordInView& record) {
    return records::line_kind({record.bytes, record.length});
}

// A date or a range written with a dash (2024-01, 10-20): digits, a sign,
// digits, with no exponent letter, which the reader takes as an exponent.
bool looks_like_a_date(std::string_view word) {
    std::size_t i = 0;
    while (i < word.size() && is_digit(word[i])) ++i;
    if (i == 0 || i + 1 >= word.size() || (word[i] != '-' && word[i] != '+')) return false;
    ++i;
    const std::size_t after = i;
    while (i < word.size() && is_digit(word[i])) ++i;
    return i == word.size() && i > after;
}

// A thousands separator: a digit, a comma, three digits and a point (1,234.5).
bool holds_thousands_separator(const records::RecordInView& record) {
    for (std::size_t i = 1; i + 4 < record.length; ++i) {
        if (record.bytes[i] == ',' && is_digit(record.bytes[i - 1]) && is_digit(record.bytes[i + 1]) &&
            is_digit(record.bytes[i + 2]) && is_digit(record.bytes[i + 3]) && record.bytes[i + 4] == '.')
            return true;
    }
    return false;
}

// A decimal comma: a digit, a comma, a digit.
bool holds_decimal_comma(const records::RecordInView& record) {
    for (std::size_t i = 1; i + 1 < record.length; ++i) {
        if (record.bytes[i] == ',' && is_digit(record.bytes[i - 1]) && is_digit(record.bytes[i + 1]))
            return true;
    }
    return false;
}

// What is left on the record after a read that succeeded, past the blanks and
// the one comma that would have separated a further value. Empty for nothing,
// for a closing slash, and after a slash, which says the rest is no input.
std::string_view left_over(const ReadTrace& trace, std::size_t& column) {
    const records::RecordInView& record = trace.record;
    std::size_t i = trace.place.rest_column == 0 ? record.length : trace.place.rest_column - 1;
    // Only a slash is consumed where it ends the read; a value stops before one.
    if (i > 0 && i <= record.length && record.bytes[i - 1] == '/') return {};
    while (i < record.length && is_blank(record.bytes[i])) ++i;
    if (i < record.length && record.bytes[i] == ',') ++i;
    while (i < record.length && is_blank(record.bytes[i])) ++i;
    std::size_t end = record.length;
    while (end > i && is_blank(record.bytes[end - 1])) --end;
    column = i + 1;
    const std::string_view rest(record.bytes + i, end - i);
    return rest == "/" ? std::string_view() : rest;
}

// ---- Errors and their notes -------------------------------------------------

std::string_view fault_text(const records::ReadPlace& place) { return {place.text, place.text_length}; }

// The string's contents, without its delimiters, as far as its record shows it.
std::string_view string_contents(std::string_view text) {
    if (text.empty()) return text;
    const std::size_t close = text.find(text[0], 1);
    return {text.data() + 1, (close == std::string_view::npos ? text.size() : close) - 1};
}

Line reason(const records::ReadPlace& place) {
    using records::ReadFault;
    const std::string_view text = fault_text(place);
    switch (place.fault) {
        case ReadFault::not_a_number: return joined("not a number: ", quoted(text));
        case ReadFault::repeat_without_count:
            return joined("a repeat with no count before the asterisk: ", quoted(text));
        case ReadFault::repeat_of_repeat:
            return joined("a repeated value that is itself a repeat: ", quoted(text));
        case ReadFault::repeat_in_pair: return joined("a repeat count inside a pair: ", quoted(text));
        case ReadFault::bad_repeat_count:
            return joined("a repeat count that is not a whole number in the 32-bit range: ", quoted(text));
        case ReadFault::unexpected_parenthesis:
            return joined("a parenthesis where a value is wanted: ", quoted(text));
        case ReadFault::pair_needs_number:
            return joined("a pair must begin with a number, not ", quoted(text));
        case ReadFault::malformed_pair:
            return joined("a pair goes on with a comma, a number and ')' with no blanks, not ", quoted(text));
        case ReadFault::string_too_long: return joined("a quoted string of more than 2049 characters");
        case ReadFault::quoted_string:
            return joined("a quoted string where a number is wanted: ", quoted(string_contents(text)));
        case ReadFault::out_of_range:
            return joined("out of the range of a single-precision value: ", quoted(text));
        case ReadFault::characters_after_number: return joined("characters after the number: ", quoted(text));
        default: return joined("the read fails");
    }
}

bool is_nan_or_infinity(std::string_view word) {
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.remove_prefix(1);
    const auto is = [word](std::string_view lowercase) {
        return word.size() == lowercase.size() && begins_with_letters(word, lowercase);
    };
    return is("nan") || is("inf") || is("infinity") || begins_with_letters(word, "nan(");
}

// Whether a quoted string holds what looks like a number ("1.5"): quotes
// put around every value, as some exports do.
bool quotes_a_number(std::string_view contents) {
    return !contents.empty() &&
           (is_digit(contents[0]) || contents[0] == '-' || contents[0] == '+' || contents[0] == '.');
}

// The length of the letters that follow a plain number in `text` (12.5mm,
// 3kg), 0 when the text is no number with a unit after it. Exponent letters
// followed by digits are the number's own.
std::size_t unit_suffix(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digits_from = i;
    while (i < text.size() && (is_digit(text[i]) || text[i] == '.')) ++i;
    if (i == digits_from || i == text.size()) return 0;
    const std::size_t letters_from = i;
    while (i < text.size() && is_letter(text[i])) ++i;
    if (i != text.size()) return 0;
    // One letter is a unit only when it is a usual one (s, m, g, V...).
    if (i - letters_from == 1 && std::strchr("smgVAKNJW", text[letters_from]) == nullptr) return 0;
    return text.size() - letters_from;
}

using records::Leftover;

Line comment_note() {
    return advice("a comment line? a run allows none: ", Leftover::comment_line, "delete the line");
}

Line blank_lines_note() {
    return advice("blank lines at the end of the file count as records: ", Leftover::blank_lines_at_end,
                  "delete them");
}

// The common causes of a located error, each by its own rule; the first that
// fits gives the note. Empty when none fits. `only_line` says the record is
// the file's first and last: a file of lone CRs is one line to a run.
Line note_for(const ReadTrace& trace, std::int32_t reads_done, const char* label, bool only_line) {
    using records::ReadFault;
    const records::ReadPlace& place = trace.place;
    const std::string_view text = fault_text(place);
    if (place.record == 1 && place.column == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0) {
        return advice(
            "the file begins with a byte order mark: ", Leftover::byte_order_mark, "save it without one",
            kShellCommands ? shell_command("sed -i '1s/^\\xEF\\xBB\\xBF//' ", label, false) : Line());
    }
    if (place.record == 1 && place.column == 1 &&
        (text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0)) {
        return advice("the file is UTF-16 (an editor's \"Unicode\" save): ", Leftover::utf16,
                      "save it as UTF-8 or ANSI",
                      kShellCommands ? shell_command("iconv -f UTF-16 -t UTF-8 ", label, true) : Line());
    }
    if (place.record == trace.record.number && kind_of(trace.record) == records::LineKind::comment) {
        return comment_note();
    }
    if (place.fault == ReadFault::not_a_number && is_nan_or_infinity(text)) {
        return joined("a run reads no nan or inf: give a finite number, or delete the line");
    }
    if (place.fault == ReadFault::out_of_range) {
        return joined("a single-precision value stays within +-3.4028235E38: scale the values");
    }
    // By hand, a blank in place of a semicolon alone would part 0,5 into two values.
    if (text.find(';') != std::string_view::npos) {
        return advice("semicolons do not separate values: ", Leftover::semicolons,
                      holds_decimal_comma(trace.record)
                          ? "put blanks in their place, and points for the decimal commas"
                          : "put blanks in their place");
    }
    if (text.find("\xE2\x88\x92") != std::string_view::npos)
        return advice("a Unicode minus sign (U+2212): ", Leftover::unicode_minus, "write the ASCII '-'");
    if (text.find("\xC2\xA0") != std::string_view::npos || text.find('\xA0') != std::string_view::npos)
        return advice("a non-breaking space: ", Leftover::non_breaking_space,
                      "use a plain blank between values");
    // The fix reads a file of lone CRs only where no LF stands anywhere in it.
    if (const std::size_t cr = text.find('\r'); cr != std::string_view::npos && cr + 1 < text.size()) {
        return advice("lines end with a carriage return alone: a run sees one line; ",
                      records::fix_repairs(Leftover::lone_carriage_return) && only_line,
                      "save it with LF or CR LF line ends",
                      kShellCommands ? shell_command("tr '\\r' '\\n' < ", label, true) : Line());
    }
    // No command here: one that only drops the quotes turns "1,000","2,5" into
    // other numbers.
    if (place.fault == ReadFault::quoted_string && quotes_a_number(string_contents(text))) {
        return advice("quotes around values: a run reads numbers only; ", Leftover::quoted_values,
                      "save the file without them");
    }
    if (const std::size_t letters = unit_suffix(text); letters != 0) {
        return joined("a unit after the number? a run reads numbers only: write ",
                      text.substr(0, text.size() - letters), " alone");
    }
    if (place.fault == ReadFault::not_a_number && reads_done == 0 &&
        kind_of(trace.record) == records::LineKind::header) {
        return advice("a header line? a run reads numbers only: ", Leftover::header_line, "delete the line");
    }
    return {};
}

const char* wanted_text(const InputShape& shape, const ReadTrace& trace) {
    if (shape.values_per_read == 1) return "no abscissa found";
    if (!trace.transferred[0]) return "no value found (DATA.DAT needs two values per point)";
    return "X was read, Y is still wanted (DATA.DAT needs two values per point)";
}

bool ends_the_file(records::ReadFault fault) {
    return fault == records::ReadFault::end_of_input || fault == records::ReadFault::end_of_file_mark ||
           fault == records::ReadFault::end_inside_string;
}

// A read that found nothing before the end of the file began on a blank line.
bool only_blank_lines_left(const ReadTrace& trace) {
    return trace.place.fault == records::ReadFault::end_of_input && !trace.transferred[0];
}

void report_read_error(const InputShape& shape, const ReadTrace& trace, std::int32_t reads_done,
                       Report& report) {
    using records::ReadFault;
    const Line read_name = joined("the read of ", shape.one, " ", count_text(reads_done + 1));
    const ReadFault fault = trace.place.fault;
    if (ends_the_file(fault)) {
        if (fault == ReadFault::end_inside_string) {
            report.at_column(trace.place.record, trace.place.column, "error",
                             "the file ends inside a quoted string opened here and never closed, in ",
                             read_name);
            if (trace.place.record != trace.first_line) {
                report.at_line(trace.first_line, "note", read_name, " began on this line");
            }
            return;
        }
        if (fault == ReadFault::end_of_file_mark) {
            report.at_line(
                trace.first_line, "error", "a line holding only byte 26, an end-of-file mark, on line ",
                count_text(trace.place.record), ", ends the file inside ", read_name, ", begun on this line");
        } else {
            report.at_line(trace.first_line, "error", "the file ends inside ", read_name,
                           ", begun on this line: ", wanted_text(shape, trace));
        }
        if (only_blank_lines_left(trace)) report.at_line(trace.first_line, "note", blank_lines_note());
        return;
    }
    if (trace.place.column == 0) {
        const char* why = fault == ReadFault::no_memory ? "the line is too long to be read in memory"
                                                        : "the file cannot be read";
        report.at_line(trace.place.record, "error", why);
        return;
    }
    report.at_column(trace.place.record, trace.place.column, "error", reason(trace.place));
    if (trace.place.record != trace.first_line) {
        report.at_line(trace.first_line, "note", read_name, " began on this line");
    }
    const bool only_line = trace.place.record == 1 && records::eof_test(shape.unit);
    const Line note = note_for(trace, reads_done, shape.label, only_line);
    if (!note.empty()) report.at_line(trace.place.record, "note", note);
}

// ---- Warnings -----------------------------------------------------------------

// The next word of the record from byte `at`, past blanks and one comma.
std::string_view word_after(const records::RecordInView& record, std::size_t at, std::size_t& column) {
    while (at < record.length && (is_blank(record.bytes[at]) || record.bytes[at] == ',')) ++at;
    std::size_t end = at;
    while (end < record.length && !is_blank(record.bytes[end]) && record.bytes[end] != ',') ++end;
    column = at + 1;
    return {record.bytes + at, end - at};
}

bool reads_as_logical(std::string_view word) {
    if (!word.empty() && word[0] == '.') word.remove_prefix(1);
    return !word.empty() && (lower(word[0]) == 't' || lower(word[0]) == 'f') &&
           (word.size() == 1 || is_letter(word[1]) || word[1] == '.');
}

// The reader names the first logical value of a read; a header of two words
// (Time Force) gives a second, on the same line, read as Y.
void warn_about_a_second_logical(const ReadTrace& trace, Report& report) {
    const records::ReadPlace& place = trace.place;
    if (!trace.transferred[1] || trace.first_line != trace.record.number) return;
    std::size_t column = 0;
    const std::string_view first = word_after(trace.record, 0, column);
    if (column != place.logical_column && column + 1 != place.logical_column)
        return;  // X was not the logical one
    const std::string_view second = word_after(trace.record, column - 1 + first.size(), column);
    if (!reads_as_logical(second)) return;
    const char lead = second[0] == '.' ? second[1] : second[0];
    report.at_column(trace.record.number, column, "warning", quoted(second), " is read as a logical value, ",
                     lower(lead) == 'f' ? "0" : "-1", trace.first_line == 1 ? ": a header line?" : "");
}

// Input a run reads without a word, but not as written: a pair in
// parentheses, a date (2024-01: the sign begins an exponent), a point whose
// Y is on a later line than its X.
void warn_about_misreads(const InputShape& shape, const ReadTrace& trace, Report& report) {
    const records::RecordInView& record = trace.record;
    const bool one_line = trace.first_line == record.number;
    if (one_line && first_word(record).find('(') != std::string_view::npos && trace.transferred[0]) {
        if (shape.values_per_read == 2) {
            report.at_line(record.number, "warning", "a pair in parentheses, ", quoted(first_word(record)),
                           ": a run takes X = ", value_text(trace.values[0]),
                           " and Y = ", value_text(trace.values[1]), "; write the point as two numbers");
        } else {
            report.at_line(record.number, "warning", "a pair in parentheses, ", quoted(first_word(record)),
                           ": a run takes ", value_text(trace.values[0]), "; write one number a line");
        }
    }
    if (one_line) {
        std::size_t column = 0;
        std::size_t at = 0;
        for (int k = 0; k < shape.values_per_read; ++k) {
            const std::string_view word = word_after(record, at, column);
            at = column - 1 + word.size();
            if (!looks_like_a_date(word)) continue;
            report.at_column(record.number, column, "warning", quoted(word),
                             " is read with its sign as an exponent, ", value_text(trace.values[k]),
                             ": a date? a run reads numbers only");
        }
    }
    if (shape.values_per_read == 2 && !one_line && trace.transferred[0] && trace.transferred[1]) {
        report.at_line(trace.first_line, "warning", "the point begun on this line ends on line ",
                       count_text(record.number), ": a run takes X = ", value_text(trace.values[0]),
                       " and Y = ", value_text(trace.values[1]));
    }
}

void warn_after_read(const InputShape& shape, const ReadTrace& trace, Report& report) {
    const bool two = shape.values_per_read == 2;
    if (!trace.transferred[0] || (two && !trace.transferred[1])) {
        const char* which = !two                                             ? "the abscissa"
                            : !trace.transferred[0] && !trace.transferred[1] ? "X and Y"
                            : !trace.transferred[0]                          ? "X"
                                                                             : "Y";
        const bool both = two && !trace.transferred[0] && !trace.transferred[1];
        report.at_line(trace.first_line, "warning", "no value for ", which,
                       " (a null value or a slash): a run leaves ", both ? "them" : "it", " at 0");
        if (trace.record.number == trace.first_line && kind_of(trace.record) == records::LineKind::comment) {
            report.at_line(trace.first_line, "note", comment_note());
        }
    }
    const records::ReadPlace& place = trace.place;
    if (place.logical_record != 0 && place.logical_record == trace.record.number) {
        const char* word = trace.record.bytes + place.logical_column - 1;
        const char* taken = (word[0] == 'F' || word[0] == 'f') ? "0" : "-1";
        // Shown from its point, as written (.true.).
        const std::size_t point = place.logical_column > 1 && word[-1] == '.' ? 1 : 0;
        report.at_column(place.logical_record, place.logical_column - point, "warning",
                         quoted(word - point, place.logical_length + point), " is read as a logical value, ",
                         taken, trace.first_line == 1 ? ": a header line?" : "");
    }
    if (place.logical_record != 0 && place.logical_record == trace.record.number) {
        warn_about_a_second_logical(trace, report);
    }
    warn_about_misreads(shape, trace, report);
    std::size_t column = 0;
    const std::string_view rest = left_over(trace, column);
    if (rest.empty()) return;
    const Line decimal =
        holds_thousands_separator(trace.record)
            ? joined("; a thousands separator? write the number without it")
        : holds_decimal_comma(trace.record)
            ? advice("; decimal commas separate values: ", Leftover::decimal_commas, "use a decimal point")
            : Line();
    if (two) {
        report.at_column(trace.record.number, column, "warning", quoted(rest),
                         " left on the line: a run takes X = ", value_text(trace.values[0]),
                         " and Y = ", value_text(trace.values[1]), " and ignores it", decimal);
    } else {
        report.at_column(trace.record.number, column, "warning",
                         "more than one value on the line: a run takes ", value_text(trace.values[0]),
                         " and ignores ", quoted(rest), decimal);
    }
}

}  // namespace

void warn_about_points(const StoredValues& data, Report& report) {
    if (data.count == 0) report.whole_file("warning", "no data points: every result is 0");
    for (std::int32_t i = 1; i < data.count; ++i) {
        for (std::int32_t j = 0; j < i; ++j) {
            if (data.first[i] != data.first[j]) continue;
            report.at_line(data.line[i], "warning", "point ", count_text(i + 1), " has the abscissa ",
                           value_text(data.first[i]), " of point ", count_text(j + 1), " (line ",
                           count_text(data.line[j]), "): every result is infinite or NaN");
        }
    }
}

const char* name_field_in(std::string_view directory, const char* label, const FileNameField& plain,
                          FileNameField& field) {
    if (directory.empty()) {
        field = plain;
        return nullptr;
    }
    // A relative directory gets "./", so that the blanks trimmed from a name
    // field can never be leading blanks of the directory's name.
    const std::string_view parts[] = {directory.front() == '/' ? "" : "./", directory,
                                      directory.back() == '/' ? "" : "/", label};
    std::size_t length = 0;
    for (const std::string_view part : parts) length += part.size();
    // The reason is a fixed text: it must say the field's width.
    static_assert(kFileNameField == 256, "the reason below names the field's width");
    if (length > kFileNameField) return "the path is longer than 256 characters";
    field.fill(' ');
    char* at = field.data();
    for (const std::string_view part : parts) {
        if (!part.empty()) std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    return nullptr;
}

namespace {

const char* refusal_text(frame::InspectRefusal refusal) {
    switch (refusal) {
        case frame::InspectRefusal::not_found: return "no such file";
        case frame::InspectRefusal::directory: return "a directory, not a file";
        case frame::InspectRefusal::access_denied: return "the file cannot be read: permission denied";
        case frame::InspectRefusal::no_free_unit: return "the file cannot be opened: no unit is free for it";
        default: return "the file cannot be opened";
    }
}

// The check's side of the run's reading loop. Up to the first error it is
// the run's own: the subscript check, each read stored where the run stores
// it. After that error the run has stopped; the check reads on, from the next
// record, to report each further error too, and where a run stops once the
// errors are mended. Past the 100th read a run reads nothing at all: the
// check reads on to the end of the file for errors alone.
struct CheckReads {
    const InputShape& shape;
    Report& report;
    InputCheck& check;
    StoredValues& stored;
    ReadTrace trace;

    // A run has stopped on an earlier read: the check only reports from here.
    bool rejected() const { return check.forecast != InputForecast::read; }

    bool before_read(std::int32_t I) {
        if (I == kCapacity + 1) too_many();
        trace = ReadTrace{};
        trace.first_line = current_line(shape.unit) + 1;
        trace.values[0] = trace.values[1] = kUntouched;
        return true;
    }
    void variables(std::int32_t, float* (&to)[2]) {
        to[0] = &trace.values[0];
        to[1] = shape.values_per_read == 2 ? &trace.values[1] : nullptr;
    }
    bool after_read(std::int32_t I, records::ReadStatus status, const records::FreeReadStatement& statement) {
        finish_trace(statement);
        trace.status = status;
        // A record that cannot be read at all leaves no next record to go on
        // from: reading on would meet it again and again.
        const bool stuck =
            status == records::ReadStatus::no_memory || status == records::ReadStatus::read_failed;
        if (I > kCapacity) {
            past_capacity(I, status);
            return !stuck;
        }
        if (status != records::ReadStatus::ok) {
            if (rejected()) {
                ++check.further_errors;
            } else {
                check.forecast = status == records::ReadStatus::no_memory ? InputForecast::out_of_memory
                                                                          : InputForecast::rejected;
                check.line = ends_the_file(trace.place.fault) &&
                                     trace.place.fault != records::ReadFault::end_inside_string
                                 ? trace.first_line
                                 : trace.place.record;
            }
            report_read_error(shape, trace, I - 1, report);
            return !stuck;  // the loop's end-of-file test ends it after an error at the end
        }
        warn_after_read(shape, trace, report);
        if (!rejected()) store(I);
        return true;
    }

    void finish_trace(const records::FreeReadStatement& statement) {
        for (int k = 0; k < shape.values_per_read; ++k) {
            trace.transferred[k] = !std::isnan(trace.values[k]);
            if (!trace.transferred[k]) trace.values[k] = 0.0f;  // the run's arrays start as zeros
        }
        trace.place = statement.place;
        trace.record = records::current_record(*frame::find_unit(shape.unit));
    }
    void store(std::int32_t I) {
        stored.first[I - 1] = trace.values[0];
        stored.second[I - 1] = shape.values_per_read == 2 ? trace.values[1] : 0.0f;
        stored.line[I - 1] = trace.first_line;
        stored.count = I;
        check.values_read = I;
    }
    // The 101st read would begin: the run stops before it, with the bounds
    // fault, or would once the errors before it are mended.
    void too_many() {
        const std::int64_t line = current_line(shape.unit) + 1;
        const bool after_an_error = rejected();
        if (after_an_error) {
            check.too_many_line = line;
            check.errors_before_too_many = 1 + check.further_errors;
        } else {
            check.forecast = InputForecast::too_many;
            check.line = line;
        }
        const Count most = count_text(kCapacity);
        report.at_line(line, after_an_error ? Kind::later_stop : Kind::error, "more than ", most, " ",
                       shape.many, ": a run reads at most ", most);
    }
    // A read no run makes: its errors are said, as a run's after the first
    // error are, and nothing else. The 101st read shows whether only blank
    // lines are left: then they are what makes the file too long.
    void past_capacity(std::int32_t I, records::ReadStatus status) {
        if (status == records::ReadStatus::ok) return;
        if (I == kCapacity + 1 && only_blank_lines_left(trace)) {
            report.at_line(trace.first_line, "note", blank_lines_note());
            return;
        }
        ++check.further_errors;
        report_read_error(shape, trace, I - 1, report);
    }
};

}  // namespace

FRAME_COLD void read_connected_input(const InputShape& shape, Report& report, InputCheck& check,
                                     StoredValues& stored) {
    CheckReads reads{shape, report, check, stored, {}};
    read_each_record(shape.unit, shape.values_per_read, reads);
}

// The check is never on a run's path: cold, its code is kept apart from the
// run's and small.
FRAME_COLD InputCheck check_input(std::string_view directory, const InputShape& shape, Report& report,
                                  StoredValues& stored) {
    InputCheck check;
    FileNameField field{};
    if (const char* unusable = name_field_in(directory, shape.label, *shape.name_field, field)) {
        report.whole_file("error", unusable);
        check.forecast = InputForecast::cannot_connect;
        return check;
    }
    // A FIFO or a device is never opened: the open or a read could wait with
    // no end, and what the check read a run would no longer find.
    char path[frame::kNameCapacity + 1];
    frame::resolve_file_name(field.data(), field.size(), path);
    frame::platform::PathKind kind{};
    std::uint32_t error = 0;
    if (frame::platform::path_kind(path, kind, error) && kind == frame::platform::PathKind::other) {
        report.whole_file(
            "warning",
            "not a regular file but a FIFO or a device: the check does not read it, so as never to "
            "wait on it or take bytes a run should read");
        check.forecast = InputForecast::not_inspected;
        return check;
    }
    // A lock another program holds refuses a run's open before any read.
    if (const frame::ConnectionForecast held = frame::input_forecast(field.data(), field.size());
        held.diagnostic != 0) {
        report.whole_file("error",
                          "another program holds a lock on it, which a run's open meets: a run stops ",
                          "with status ", count_text(held.diagnostic));
        note_first_message(report, held, shape.unit, field);
        check.forecast = InputForecast::cannot_connect;
        check.run_diagnostic = held.diagnostic;
        return check;
    }
    const frame::InspectConnection connection =
        frame::connect_unit_to_inspect(shape.unit, field.data(), field.size());
    if (connection.refusal != frame::InspectRefusal::none) {
        report.whole_file("error", refusal_text(connection.refusal));
        char other[frame::kNameCapacity + 1];
        if (connection.refusal == frame::InspectRefusal::not_found &&
            frame::platform::name_in_another_case(path, other, sizeof other)) {
            report.whole_file("note", quoted(std::string_view(other)),
                              " is there, in other letter case: a run "
                              "opens ",
                              shape.label, " only; rename it: mv ", std::string_view(other), " ",
                              shape.label);
        }
        check.forecast = InputForecast::cannot_connect;
        check.run_diagnostic = connection.run_diagnostic;
        return check;
    }
    read_connected_input(shape, report, check, stored);
    // A run's close of the file would be refused as this one was, and would
    // end it, once it had read the file through.
    std::uint32_t close_error = 0;
    if (!frame::disconnect_inspected_unit(shape.unit, close_error)) {
        report.whole_file("error", "the file cannot be closed: ", system_error_text(close_error));
        if (check.forecast == InputForecast::read) check.forecast = InputForecast::cannot_close;
    }
    return check;
}

}  // namespace program::check
