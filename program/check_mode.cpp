#include "program/check_mode.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "frame/compiler.h"
#include "frame/diagnostics.h"
#include "frame/exit_status.h"
#include "frame/process.h"
#include "frame/unit.h"
#include "program/input_read.h"
#include "program/run_facts.h"
#include "records/free_input.h"
#include "records/layouts.h"
#include "records/render.h"

namespace program {

namespace {

// The statuses a run stops with: the read-error stop, the bounds fault, no memory.
constexpr std::uint32_t kReadErrorStatus = frame::exit_status::rejected_input;
constexpr std::uint32_t kBoundsStatus = frame::message_number(frame::diag::array_bounds);
constexpr std::uint32_t kNoMemoryStatus = frame::message_number(frame::diag::insufficient_memory);

// A file as the run reads it: its name, its unit, the values of one read.
struct InputShape {
    const char* label;  // the name the program gives the file
    const FileNameField* name_field;
    std::int32_t unit;
    int values_per_read;
    const char* one;   // "data point"
    const char* many;  // "data points"
};

const InputShape kDataShape{kDataFile, &kDataFileField, kDataUnit, 2, "data point", "data points"};
const InputShape kAbscissaShape{kAbscissaFile, &kAbscissaFileField, kAbscissaUnit, 1,
                                "abscissa",    "abscissae"};

// ---- Texts ----------------------------------------------------------------

// A text built in place, at most Capacity bytes: what would go beyond is cut,
// never written past the end. The check's texts are all built so, and none
// of them needs storage from the C++ library.
template <std::size_t Capacity>
class Text {
public:
    Text& append(std::string_view part) {
        const std::size_t room = Capacity - length_;
        const std::size_t taken = part.size() < room ? part.size() : room;
        if (taken != 0) std::memcpy(bytes_ + length_, part.data(), taken);
        length_ += taken;
        return *this;
    }
    Text& append(char c) {
        if (length_ < Capacity) bytes_[length_++] = c;
        return *this;
    }
    void clear() { length_ = 0; }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    operator std::string_view() const { return {bytes_, length_}; }

private:
    char bytes_[Capacity] = {};
    std::size_t length_ = 0;
};

// The longest message, its place and its newline included. The longest text
// is what is left on a line of data points: 40 quoted bytes, each as \xNN,
// two values and the words around them, some 300 bytes; with a line and a
// column of 19 digits each it still fits.
constexpr std::size_t kLongestMessage = 384;
using Line = Text<kLongestMessage>;

// A line or column number has at most 20 digits; a value is shown from its
// free-format field; quoted input is at most 40 bytes of four characters each.
using Count = Text<20>;
using Value = Text<records::kFreeFormatReal.width>;
using Quoted = Text<2 + 4 * records::kPlaceTextLimit>;

template <typename... Parts>
Line joined(const Parts&... parts) {
    Line line;
    (line.append(parts), ...);
    return line;
}

// A count or line number (never negative), by the integer renderer: above
// the 32-bit range in two parts, the lower nine digits with leading zeros.
Count count_text(std::int64_t n) {
    constexpr std::int64_t kNineDigits = 1000000000;
    char field[11];
    if (n >= kNineDigits) {
        Count text = count_text(n / kNineDigits);
        records::render_integer(static_cast<std::int32_t>(n % kNineDigits), 9, 9, field);
        text.append(std::string_view(field, 9));
        return text;
    }
    records::render_integer(static_cast<std::int32_t>(n), 11, 1, field);
    std::size_t first = 0;
    while (field[first] == ' ') ++first;  // the field ends in a digit
    Count text;
    text.append(std::string_view(field + first, sizeof field - first));
    return text;
}

// A value as a person writes it: the free-format field, without its blanks
// and trailing zeros.
Value value_text(float value) {
    Value text;
    if (value == 0.0f) return text.append(std::signbit(value) ? "-0" : "0");
    char field[records::kFreeFormatReal.width];
    records::render_general(value, records::kFreeFormatReal, field);
    std::string_view shown(field, sizeof field);
    while (!shown.empty() && shown.front() == ' ') shown.remove_prefix(1);
    while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
    const std::size_t exponent = shown.find('E');
    std::string_view mantissa(shown.data(), exponent == std::string_view::npos ? shown.size() : exponent);
    const std::string_view tail(shown.data() + mantissa.size(), shown.size() - mantissa.size());
    if (mantissa.find('.') != std::string_view::npos) {
        while (!mantissa.empty() && mantissa.back() == '0') mantissa.remove_suffix(1);
        if (!mantissa.empty() && mantissa.back() == '.') mantissa.remove_suffix(1);
    }
    return text.append(mantissa).append(tail);
}

// Quoted input: at most 40 bytes, every byte outside printable ASCII as \xNN.
Quoted quoted(const char* bytes, std::size_t length) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (length > records::kPlaceTextLimit) length = records::kPlaceTextLimit;
    Quoted text;
    text.append('\'');
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            text.append(static_cast<char>(byte));
        } else {
            text.append("\\x").append(kHex[byte >> 4]).append(kHex[byte & 0xF]);
        }
    }
    return text.append('\'');
}

Quoted quoted(std::string_view text) { return quoted(text.data(), text.size()); }

// Every read of a file draws at most four messages (a missing value, its
// comment line, a logical value, what is left on the line), and the file's
// end at most three more (an error and its notes, or a repeated abscissa).
constexpr std::size_t kMessagesCapacity = 2 * (4 * kCapacity + 3) * kLongestMessage;
using Messages = Text<kMessagesCapacity>;

// A line for each file and the fate.
using Summary = Text<3 * kLongestMessage>;

// The texts of the latest check. Kept out of the stack: the messages of two
// full files run to hundreds of kilobytes. They start as zeros, in storage a
// run never touches.
constinit Messages g_messages;
constinit Summary g_summary;

// The messages of one file: "FILE:LINE:COLUMN: kind: text", shorter forms
// where no column or no line applies. The text is given in parts.
class Report {
public:
    Report(const InputShape& shape, Messages& messages)
        : label_(shape.label),
          messages_(messages) {}

    template <typename... Parts>
    void at_column(std::int64_t line, std::size_t column, const char* kind, const Parts&... text) {
        messages_.append(label_).append(':').append(count_text(line)).append(':');
        messages_.append(count_text(static_cast<std::int64_t>(column)));
        put(kind, text...);
    }
    template <typename... Parts>
    void at_line(std::int64_t line, const char* kind, const Parts&... text) {
        messages_.append(label_).append(':').append(count_text(line));
        put(kind, text...);
    }
    template <typename... Parts>
    void whole_file(const char* kind, const Parts&... text) {
        messages_.append(label_);
        put(kind, text...);
    }

private:
    template <typename... Parts>
    void put(const char* kind, const Parts&... text) {
        messages_.append(": ").append(kind).append(": ");
        (messages_.append(text), ...);
        messages_.append('\n');
    }
    const char* label_;
    Messages& messages_;
};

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

// One read statement of the run's own shape: the run's own read.
ReadTrace read_once(const InputShape& shape) {
    ReadTrace trace;
    trace.first_line = current_line(shape.unit) + 1;
    trace.values[0] = trace.values[1] = kUntouched;
    records::FreeReadStatement statement;
    float* const variables[2] = {&trace.values[0], &trace.values[1]};
    trace.status = read_input_values(statement, shape.unit, variables, shape.values_per_read);
    for (int k = 0; k < shape.values_per_read; ++k) {
        trace.transferred[k] = !std::isnan(trace.values[k]);
        if (!trace.transferred[k]) trace.values[k] = 0.0f;  // the run's arrays start as zeros
    }
    trace.place = statement.place;
    trace.record = records::current_record(*frame::find_unit(shape.unit));
    return trace;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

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

// A word of a header line: it begins with a letter, and is no exponent
// missing its mantissa (e5, d-3).
bool looks_like_a_word(std::string_view word) {
    if (word.empty() || !is_letter(word[0])) return false;
    std::size_t i = 1;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    const bool exponent_like = std::strchr("eEdDqQ", word[0]) != nullptr && i < word.size() &&
                               word.find_first_not_of("0123456789", i) == std::string_view::npos;
    return !exponent_like;
}

bool starts_comment(std::string_view word) {
    return !word.empty() && (word[0] == '#' || word[0] == ';' || word[0] == '%' || word.rfind("//", 0) == 0);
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

// The common causes of a located error, each by its own rule; the first that
// fits gives the note. Empty when none fits.
Line note_for(const ReadTrace& trace, std::int32_t reads_done, const char* label) {
    using records::ReadFault;
    const records::ReadPlace& place = trace.place;
    const std::string_view text = fault_text(place);
    if (place.record == 1 && place.column == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0) {
        return joined(
            "the file begins with a byte order mark: save it without one, or run "
            "sed -i '1s/^\\xEF\\xBB\\xBF//' ",
            label);
    }
    if (place.record == trace.record.number && starts_comment(first_word(trace.record))) {
        return joined("a comment line? a run allows none: delete the line");
    }
    if (place.fault == ReadFault::not_a_number && is_nan_or_infinity(text)) {
        return joined("a run reads no nan or inf: give a finite number, or delete the line");
    }
    if (place.fault == ReadFault::out_of_range) {
        return joined("a single-precision value stays within +-3.4028235E38: scale the values");
    }
    if (text.find(';') != std::string_view::npos)
        return joined("semicolons do not separate values: use blanks or commas");
    if (place.fault == ReadFault::not_a_number && reads_done == 0 &&
        looks_like_a_word(first_word(trace.record))) {
        return joined("a header line? a run reads numbers only: delete the line");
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

constexpr char kBlankLinesNote[] = "blank lines at the end of the file count as records: delete them";

void report_read_error(const InputShape& shape, const ReadTrace& trace, std::int32_t reads_done,
                       Report& report) {
    using records::ReadFault;
    const Line read_name = joined("the read of ", shape.one, " ", count_text(reads_done + 1));
    const ReadFault fault = trace.place.fault;
    if (ends_the_file(fault)) {
        if (fault == ReadFault::end_inside_string) {
            report.at_line(trace.first_line, "error", "the file ends inside a quoted string in ", read_name,
                           ", begun on this line");
        } else if (fault == ReadFault::end_of_file_mark) {
            report.at_line(
                trace.first_line, "error", "a line holding only byte 26, an end-of-file mark, on line ",
                count_text(trace.place.record), ", ends the file inside ", read_name, ", begun on this line");
        } else {
            report.at_line(trace.first_line, "error", "the file ends inside ", read_name,
                           ", begun on this line: ", wanted_text(shape, trace));
        }
        if (only_blank_lines_left(trace)) report.at_line(trace.first_line, "note", kBlankLinesNote);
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
    const Line note = note_for(trace, reads_done, shape.label);
    if (!note.empty()) report.at_line(trace.place.record, "note", note);
}

// ---- Warnings -----------------------------------------------------------------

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
        if (trace.record.number == trace.first_line && starts_comment(first_word(trace.record))) {
            report.at_line(trace.first_line, "note", "a comment line? a run allows none: delete the line");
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
    std::size_t column = 0;
    const std::string_view rest = left_over(trace, column);
    if (rest.empty()) return;
    const char* decimal =
        holds_decimal_comma(trace.record) ? "; decimal commas separate values: write points" : "";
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

struct PointSeen {
    float x;
    std::int64_t line;
};

void warn_about_points(const PointSeen* points, std::size_t count, Report& report) {
    if (count == 0) {
        report.whole_file("warning", "no data points: every result is 0");
        return;
    }
    for (std::size_t i = 1; i < count; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (points[i].x != points[j].x) continue;
            report.at_line(points[i].line, "warning", "point ", count_text(static_cast<std::int64_t>(i + 1)),
                           " has the abscissa ", value_text(points[i].x), " of point ",
                           count_text(static_cast<std::int64_t>(j + 1)), " (line ",
                           count_text(points[j].line), "): every result is infinite or NaN");
            return;
        }
    }
}

// ---- One file -------------------------------------------------------------------

// The field that names the file of `directory`; nullptr when it is filled, or
// why it cannot be.
const char* name_field_in(std::string_view directory, const InputShape& shape, FileNameField& field) {
    if (directory.empty()) {
        field = *shape.name_field;
        return nullptr;
    }
    // A relative directory gets "./", so that the blanks trimmed from a name
    // field can never be leading blanks of the directory's name.
    const std::string_view parts[] = {directory.front() == '/' ? "" : "./", directory,
                                      directory.back() == '/' ? "" : "/", shape.label};
    std::size_t length = 0;
    for (const std::string_view part : parts) length += part.size();
    if (length > kFileNameField) return "the path is longer than 256 characters";
    field.fill(' ');
    char* at = field.data();
    for (const std::string_view part : parts) {
        if (!part.empty()) std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    return nullptr;
}

const char* refusal_text(frame::InspectRefusal refusal) {
    switch (refusal) {
        case frame::InspectRefusal::not_found: return "no such file";
        case frame::InspectRefusal::directory: return "a directory, not a file";
        case frame::InspectRefusal::access_denied: return "the file cannot be read: permission denied";
        default: return "the file cannot be opened";
    }
}

// The check is never on a run's path: cold, its code is kept apart from the
// run's and small.
FRAME_COLD InputCheck check_file(std::string_view directory, const InputShape& shape, Messages& messages) {
    InputCheck check;
    Report report(shape, messages);
    FileNameField field{};
    if (const char* unusable = name_field_in(directory, shape, field)) {
        report.whole_file("error", unusable);
        check.forecast = InputForecast::cannot_connect;
        return check;
    }
    const frame::InspectConnection connection =
        frame::connect_unit_to_inspect(shape.unit, field.data(), field.size());
    if (connection.refusal != frame::InspectRefusal::none) {
        report.whole_file("error", refusal_text(connection.refusal));
        check.forecast = InputForecast::cannot_connect;
        check.run_diagnostic = connection.run_diagnostic;
        return check;
    }
    // A read is made only below the capacity: one point a read, at most this many.
    PointSeen points[kCapacity];
    std::size_t point_count = 0;
    // The run's loop: the end-of-file test, the subscript check, the read.
    while (!records::eof_test(shape.unit)) {
        if (check.values_read == kCapacity) {
            check.forecast = InputForecast::too_many;
            check.line = current_line(shape.unit) + 1;
            report.at_line(check.line, "error", "more than 100 ", shape.many, ": a run reads at most 100");
            // The run stops before this read; making it shows whether only
            // blank lines are left.
            if (only_blank_lines_left(read_once(shape))) report.at_line(check.line, "note", kBlankLinesNote);
            break;
        }
        const ReadTrace trace = read_once(shape);
        if (trace.status != records::ReadStatus::ok) {
            check.forecast = trace.status == records::ReadStatus::no_memory ? InputForecast::out_of_memory
                                                                            : InputForecast::rejected;
            check.line = ends_the_file(trace.place.fault) ? trace.first_line : trace.place.record;
            report_read_error(shape, trace, check.values_read, report);
            break;
        }
        warn_after_read(shape, trace, report);
        if (shape.values_per_read == 2) points[point_count++] = {trace.values[0], trace.first_line};
        ++check.values_read;
    }
    frame::disconnect_unit(shape.unit);
    if (check.forecast == InputForecast::read && shape.values_per_read == 2) {
        warn_about_points(points, point_count, report);
    }
    return check;
}

// ---- The outcome ----------------------------------------------------------------

void add_file_summary(const InputShape& shape, const InputCheck& check, Summary& summary) {
    summary.append(shape.label).append(": ");
    const auto counted = [&](std::int64_t n) {
        summary.append(count_text(n)).append(' ').append(n == 1 ? shape.one : shape.many);
    };
    switch (check.forecast) {
        case InputForecast::read:
            summary.append("a run reads ");
            counted(check.values_read);
            break;
        case InputForecast::rejected:
            summary.append("a run reads ");
            counted(check.values_read);
            summary.append(", then a read fails on line ").append(count_text(check.line));
            break;
        case InputForecast::out_of_memory:
            summary.append("a run reads ");
            counted(check.values_read);
            summary.append(", then runs out of memory on line ").append(count_text(check.line));
            break;
        case InputForecast::too_many: summary.append("more than 100 ").append(shape.many); break;
        case InputForecast::cannot_connect: summary.append("a run cannot open it"); break;
    }
    summary.append('\n');
}

// The status a run ends with for the file, 0 when it reads it.
std::uint32_t stop_status(const InputCheck& check) {
    switch (check.forecast) {
        case InputForecast::read: return 0;
        case InputForecast::rejected: return kReadErrorStatus;
        case InputForecast::too_many: return kBoundsStatus;
        case InputForecast::out_of_memory: return kNoMemoryStatus;
        case InputForecast::cannot_connect: return check.run_diagnostic;
    }
    return 0;
}

void add_fate(const InputShape& shape, const InputCheck& check, Summary& summary) {
    summary.append("a run stops with status ").append(count_text(stop_status(check))).append(": ");
    switch (check.forecast) {
        case InputForecast::rejected:
            summary.append(shape.label).append(" is not conforming (line ").append(count_text(check.line));
            summary.append(")\n");
            break;
        case InputForecast::too_many:
            summary.append(shape.label).append(" holds more than 100 ").append(shape.many).append('\n');
            break;
        case InputForecast::out_of_memory:
            summary.append("line ").append(count_text(check.line)).append(" of ").append(shape.label);
            summary.append(" is too long to be read in memory\n");
            break;
        default: summary.append("it cannot open ").append(shape.label).append('\n'); break;
    }
}

}  // namespace

FRAME_COLD CheckOutcome check_input_files(std::string_view directory) {
    g_messages.clear();
    g_summary.clear();
    CheckOutcome outcome;
    outcome.data = check_file(directory, kDataShape, g_messages);
    outcome.abscissae = check_file(directory, kAbscissaShape, g_messages);
    add_file_summary(kDataShape, outcome.data, g_summary);
    add_file_summary(kAbscissaShape, outcome.abscissae, g_summary);
    const std::size_t fate_begins = g_summary.size();
    // The run reads DATA.DAT first: its stop is the one a run makes.
    if (outcome.data.forecast != InputForecast::read) {
        add_fate(kDataShape, outcome.data, g_summary);
    } else if (outcome.abscissae.forecast != InputForecast::read) {
        add_fate(kAbscissaShape, outcome.abscissae, g_summary);
    } else {
        g_summary.append("a run reads both files and runs normally\n");
    }
    outcome.messages = g_messages;
    outcome.summary = g_summary;
    outcome.fate =
        std::string_view(outcome.summary.data() + fate_begins, outcome.summary.size() - fate_begins);
    const bool both_read =
        outcome.data.forecast == InputForecast::read && outcome.abscissae.forecast == InputForecast::read;
    outcome.exit_status = both_read ? frame::exit_status::success : frame::exit_status::rejected_input;
    return outcome;
}

FRAME_COLD frame::ExitStatus run_check_mode() {
    const CheckOutcome outcome = check_input_files("");
    frame::write_standard_error(outcome.messages.data(), outcome.messages.size());
    frame::write_standard_output(outcome.summary.data(), outcome.summary.size());
    return outcome.exit_status;
}

}  // namespace program
