/*
 * Reads a run log strictly by its fixed layout and gives back the complete run records together
 * with warnings about everything else. The text is first split into numbered lines; a reader then
 * walks them with one cursor, which moves past a line of a record only once that line has been
 * accepted. So when a record fails, the cursor stands on the line that broke it, or past the last
 * line if the file ended, and the warning and the search for the next header start from there. The
 * two number functions at the end serve the table as well as the warnings.
 */
#include "log/run_log_reader.h"

#include <cstddef>

#include "program/run_facts.h"
#include "records/layouts.h"
#include "records/render.h"

namespace korvante_log {

namespace {

// The layout a run writes (its own records, column for column).
constexpr std::string_view kHeader = " DATA SET:";
constexpr std::size_t kNameField = program::kFileNameField;
constexpr std::size_t kHeaderLine = kHeader.size() + kNameField;
constexpr std::string_view kDataCount = " NUMBER OF DATA=";
constexpr std::string_view kInterpolatedCount = " NUMBER OF INTERPOLATED DATA=";
constexpr auto kCountField = static_cast<std::size_t>(records::kFreeFormatInteger.width);
constexpr auto kNumberField = static_cast<std::size_t>(records::kLogPointNumber.width);
constexpr auto kValueField = static_cast<std::size_t>(records::kLogReal.width);
// One blank, the point's number, then the two value fields with nothing between them: the fields
// are told apart by column alone.
constexpr std::size_t kPointLine = 1 + kNumberField + 2 * kValueField;
// A value's text: 0. and its digits, then E, the exponent's sign and two digits.
constexpr auto kValueDigits = static_cast<std::size_t>(records::kLogReal.digits);
// With seven digits this is 2 + 7 + 4 = 13 characters. plain_number takes the digits and the
// exponent from fixed places, so it holds for seven digits only.
constexpr std::size_t kValueText = 2 + kValueDigits + 4;
constexpr std::string_view kClosing = " ";

// The text is a view into the bytes given to read_run_log, not a copy, so those must stay in place
// while the lines are used.
struct Line {
    std::string_view text;  // without LF and the one CR before it
    std::int64_t number;
    bool ended;  // false: the file ends inside this line
};

std::vector<Line> split_lines(std::string_view bytes) {
    std::vector<Line> lines;
    std::int64_t number = 1;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view text = bytes.substr(0, end);
        const bool ended = end != std::string_view::npos;
        bytes.remove_prefix(ended ? end + 1 : bytes.size());
        if (ended && !text.empty() && text.back() == '\r') text.remove_suffix(1);
        lines.push_back({text, number++, ended});
    }
    return lines;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An exponent field's text: [-]0.dddddddE+dd, or a special value's.
bool is_value_text(std::string_view text) {
    if (text == "Infinity" || text == "-Infinity" || text == "NaN") return true;
    if (!text.empty() && text[0] == '-') text.remove_prefix(1);
    const std::size_t e = 2 + kValueDigits;
    // The size is compared first, since the tests after it index the text up to the exponent's
    // sign.
    if (text.size() != kValueText || text.substr(0, 2) != "0." || text[e] != 'E' ||
        (text[e + 1] != '+' && text[e + 1] != '-'))
        return false;
    for (std::size_t i = 2; i < kValueText; ++i) {
        if (i != e && i != e + 1 && !is_digit(text[i])) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A count line: the words, then an integer field of a count from 0 to the capacity.
bool read_count(std::string_view text, std::string_view words, int& count) {
    // The length must match exactly, so anything after the field breaks the line.
    if (text.size() != words.size() + kCountField || text.substr(0, words.size()) != words) return false;
    const std::string_view field = text.substr(words.size());
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    if (i == field.size()) return false;
    int n = 0;
    for (; i < field.size(); ++i) {
        // Blanks may stand only before the digits: a field ending in "12 " is refused here.
        if (!is_digit(field[i])) return false;
        n = n * 10 + (field[i] - '0');
        // Tested after each digit, so that n is at most the capacity before it is multiplied again
        // and a long row of digits cannot overflow it.
        if (n > program::kCapacity) return false;
    }
    count = n;
    return true;
}

bool read_point(std::string_view text, int expected, LoggedPoint& point) {
    if (text.size() != kPointLine || text[0] != ' ') return false;
    const std::string_view number = text.substr(1, kNumberField);
    point.number = 0;
    for (const char digit : number) {
        // A blank is refused too: the number must fill its field with leading zeros.
        if (!is_digit(digit)) return false;
        point.number = point.number * 10 + (digit - '0');
    }
    // Points are numbered from 0 without gaps, so a lost or repeated point line shows here.
    if (point.number != expected) return false;
    const std::string_view x = trimmed(text.substr(1 + kNumberField, kValueField));
    const std::string_view y = trimmed(text.substr(1 + kNumberField + kValueField, kValueField));
    // A field that is all blanks is empty after trimming and fails here.
    if (!is_value_text(x) || !is_value_text(y)) return false;
    point.x.assign(x);
    point.y.assign(y);
    return true;
}

bool is_end_of_file_mark(const Line& line) { return line.text == "\x1A"; }

// at_ is the index of the first line not yet dealt with. lines_ does not change after
// construction, so pointers and views into it stay valid throughout.
class Reader {
public:
    explicit Reader(std::string_view bytes)
        : lines_(split_lines(bytes)) {}

    LogContents read() {
        // Each branch moves at_ forward by at least one line, which is what ends this loop. The
        // comparison with the header also holds for short lines, as substr cuts its length to what
        // is there.
        while (at_ < lines_.size()) {
            const Line& line = lines_[at_];
            if (line.text.substr(0, kHeader.size()) == kHeader) {
                read_record();
            } else if (is_end_of_file_mark(line) && at_ + 1 == lines_.size() && line.ended) {
                // Only a last line that is ended counts as the mark; anywhere else, the same byte
                // is a stray line and gets a warning.
                ++at_;  // the log's end, as the append leaves it
            } else {
                skip_stray_lines();
            }
        }
        return std::move(contents_);
    }

private:
    void warn(std::int64_t line, std::string text) { contents_.warnings.push_back({line, std::move(text)}); }

    // Lines that belong to no run record, up to the next header: one warning.
    void skip_stray_lines() {
        const std::int64_t first = lines_[at_].number;
        std::size_t n = 0;
        while (at_ < lines_.size() && lines_[at_].text.substr(0, kHeader.size()) != kHeader) {
            ++at_;
            ++n;
        }
        warn(first,
             n == 1 ? "a line outside any run record: skipped"
                    : integer_text(static_cast<std::int64_t>(n)) + " lines outside any run record: skipped");
    }

    // The record's lines one after the other; at the first that breaks the
    // layout, the record is skipped up to the next header.
    void read_record() {
        RunRecord record;
        // Skipped records are counted too, so a run keeps its place in the log: if the second of
        // three is broken, the rows carry runs 1 and 3.
        record.index = ++runs_begun_;
        record.line = lines_[at_].number;
        std::string why;
        if (read_whole_record(record, why)) {
            contents_.runs.push_back(std::move(record));
            return;
        }
        if (at_ >= lines_.size()) {
            warn(record.line,
                 "the file ends inside this run record, after " +
                     integer_text(static_cast<std::int64_t>(lines_.size()) - record.line + 1) +
                     " of its lines: a partial record (a run stopped while writing it?), skipped");
            return;
        }
        // If the record's own header is the broken line, it has to be stepped over below; the
        // search would otherwise stop on it at once and read() would meet it again without end.
        const std::int64_t found = lines_[at_].number;
        warn(found, why + (found == record.line ? ": the run record begun on this line is skipped"
                                                : ": the run record begun on line " +
                                                      integer_text(record.line) + " is skipped"));
        // The line that broke the record may begin the next one.
        if (lines_[at_].text.substr(0, kHeader.size()) != kHeader || lines_[at_].number == record.line) ++at_;
        while (at_ < lines_.size() && lines_[at_].text.substr(0, kHeader.size()) != kHeader) ++at_;
    }

    // A line of the record, whole: false at the end of the file, or on a
    // last line that the file ends inside.
    const Line* next_line() {
        if (at_ >= lines_.size()) return nullptr;
        if (!lines_[at_].ended) {
            // Gives up the unfinished line as well, so that read_record sees the end of the file
            // and not a line in a wrong layout.
            at_ = lines_.size();
            return nullptr;
        }
        // Does not move at_: the caller does that once it has accepted the line.
        return &lines_[at_];
    }

    // On false, why is set if a line broke the layout and left empty if the file ended. The record
    // may then be partly filled, and read_record drops it.
    bool read_whole_record(RunRecord& record, std::string& why) {
        const Line* line = next_line();
        if (line == nullptr) return false;
        if (line->text.size() != kHeaderLine) {
            why = "a header line of " + integer_text(static_cast<std::int64_t>(line->text.size())) +
                  " characters, not " + integer_text(static_cast<std::int64_t>(kHeaderLine));
            return false;
        }
        std::string_view name = line->text.substr(kHeader.size());
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        record.data_set.assign(name);
        ++at_;
        if (!read_points(kDataCount, "NUMBER OF DATA", record.data, why)) return false;
        if (!read_points(kInterpolatedCount, "NUMBER OF INTERPOLATED DATA", record.interpolated, why))
            return false;
        line = next_line();
        if (line == nullptr) return false;
        // A line with nothing in it does not close the record; the one blank must be there.
        if (line->text != kClosing) {
            why = "no closing line of one blank after the interpolated points";
            return false;
        }
        ++at_;
        return true;
    }

    // words is what the line must begin with, name only what a warning calls it.
    bool read_points(std::string_view words, const char* name, std::vector<LoggedPoint>& points,
                     std::string& why) {
        const Line* line = next_line();
        if (line == nullptr) return false;
        int count = 0;
        if (!read_count(line->text, words, count)) {
            why = std::string("no line '") + name + "=' with a count from 0 to " +
                  integer_text(program::kCapacity) + " where one belongs";
            return false;
        }
        ++at_;
        for (int i = 0; i < count; ++i) {
            line = next_line();
            if (line == nullptr) return false;
            LoggedPoint point;
            if (!read_point(line->text, i, point)) {
                why = "point " + integer_text(i) + " of " + integer_text(count) + " after '" + name +
                      "=' is not in the layout of a point line";
                return false;
            }
            points.push_back(std::move(point));
            ++at_;
        }
        return true;
    }

    std::vector<Line> lines_;
    std::size_t at_ = 0;
    int runs_begun_ = 0;
    LogContents contents_;
};

}  // namespace

LogContents read_run_log(std::string_view bytes) { return Reader(bytes).read(); }

std::string integer_text(std::int64_t n) {
    constexpr std::int64_t kNineDigits = 1000000000;
    char field[11];
    // Nine digits at a time, as the renderer takes 32-bit values: 12000000034 gives "12" from the
    // call on the quotient, then "000000034". Without the leading zeros the lower part would lose
    // its place.
    if (n >= kNineDigits) {
        records::render_integer(static_cast<std::int32_t>(n % kNineDigits), 9, 9, field);
        return integer_text(n / kNineDigits) + std::string(field, 9);
    }
    // A negative number comes out as 0, which is why signed_text writes the sign itself and passes
    // the magnitude.
    records::render_integer(static_cast<std::int32_t>(n < 0 ? 0 : n), 11, 1, field);
    std::string_view shown(field, sizeof field);
    while (shown.front() == ' ') shown.remove_prefix(1);  // the field ends in a digit
    return std::string(shown);
}

namespace {

std::string signed_text(int n) {
    std::string text = n < 0 ? "-" : "";
    return text.append(integer_text(n < 0 ? -n : n));
}

}  // namespace

std::string plain_number(std::string_view text) {
    // Past this test the text has the exact layout, so the fixed places below exist once the sign
    // is gone. The empty result is what the table's number columns test for.
    if (!is_value_text(text) || text == "Infinity" || text == "-Infinity" || text == "NaN") return {};
    const bool negative = text[0] == '-';
    if (negative) text.remove_prefix(1);
    std::string digits(text.substr(2, 7));
    int exponent = (text[11] - '0') * 10 + (text[12] - '0');
    if (text[10] == '-') exponent = -exponent;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.empty()) return "0";  // the log writes every zero without a sign
    // The value is 0.DIGITS times ten to the exponent: the point moves.
    std::string out = negative ? "-" : "";
    // The number of digits before the point, when above zero: 0.1234500E+03 has the digits 12345
    // and becomes 123.45.
    const int before_point = exponent;
    const auto length = static_cast<int>(digits.size());
    // Very large or small values keep an exponent, lowered by one because one digit moves before
    // the point: 0.1500000E+12 becomes 1.5e11.
    if (before_point > 10 || before_point < -3) {
        out.push_back(digits[0]);
        if (length > 1) out.append(".").append(digits, 1, std::string::npos);
        return out.append("e").append(signed_text(before_point - 1));
    }
    // Zeros fill the gap after the point: 0.5000000E-02 becomes 0.005.
    if (before_point <= 0) {
        out.append("0.").append(static_cast<std::size_t>(-before_point), '0');
        return out.append(digits);
    }
    // All digits stand before the point, and zeros make up the rest: 0.1200000E+05 becomes 12000.
    if (before_point >= length) {
        out.append(digits);
        return out.append(static_cast<std::size_t>(before_point - length), '0');
    }
    const auto point = static_cast<std::size_t>(before_point);
    return out.append(digits, 0, point).append(".").append(digits, point, std::string::npos);
}

}  // namespace korvante_log
