#include "records/input_scan.h"

#include <cstdint>
#include <limits>

#include "frame/compiler.h"
#include "records/line_kinds.h"
#include "records/text_to_single.h"

namespace records {
namespace {

// Marks of the token class. A token with none of the value marks (null,
// logical, quoted, slash) is numeric.
enum Mark : std::uint32_t {
    kNull = 1u << 0,
    kLogical = 1u << 1,
    kQuoted = 1u << 2,
    kPairOpen = 1u << 3,
    kSlash = 1u << 4,
    kNewRecord = 1u << 5,      // a record end was crossed since the previous value
    kCommaConsumed = 1u << 6,  // a separating comma was passed for this value
    kPreviousRecordLeft = 1u << 7,
};

constexpr std::size_t kQuotedLimit = kQuotedCapacity - 1;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_exponent_letter(char c) {
    return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}
bool is_logical_letter(char c) { return c == 'T' || c == 't' || c == 'F' || c == 'f'; }
// Ends a numeric token (the record end ends it too).
bool ends_numeric(char c) { return is_blank(c) || c == ',' || c == '/' || c == ')' || c == '*'; }
bool ends_logical(char c) { return is_blank(c) || c == ',' || c == '/' || c == ')'; }

// Notes the offending text, `length` bytes at `at` in the current record, as
// the place of the statement's failure; returns the status.
ReadStatus fail_at(FreeReadStatement& s, ReadStatus status, ReadFault fault, std::size_t at,
                   std::size_t length) {
    const InputState& in = *s.input;
    ReadPlace& place = s.place;
    place.fault = fault;
    place.record = in.records_delivered;
    place.column = at - in.record_start + 1;
    place.text_length = length < kPlaceTextLimit ? length : kPlaceTextLimit;
    for (std::size_t i = 0; i < place.text_length; ++i) place.text[i] = in.buffer[at + i];
    return status;
}

// Up to the next blank or record end: the extent of text shown for a fault.
std::size_t word_length(const InputState& in, std::size_t at) {
    std::size_t end = at;
    while (end < in.record_end && !is_blank(in.buffer[end])) ++end;
    return end - at;
}

// No record could be delivered for a value still wanted: the end of the file
// (`at_end` says inside what), a record of byte 26, or a failed fetch.
ReadStatus fail_delivery(FreeReadStatement& s, ReadStatus status, ReadFault at_end) {
    const InputState& in = *s.input;
    ReadPlace& place = s.place;
    const bool mark = in.record_end - in.record_start == 1 && in.buffer[in.record_start] == kEndOfFileMark;
    place.fault = status == ReadStatus::end_of_file ? (mark ? ReadFault::end_of_file_mark : at_end)
                  : status == ReadStatus::no_memory ? ReadFault::no_memory
                                                    : ReadFault::read_failure;
    // At the end the last record delivered is the place; a record that could
    // not be fetched is the next one.
    place.record = in.records_delivered + (status == ReadStatus::end_of_file ? 0 : 1);
    place.column = 0;
    place.text_length = 0;
    return status;
}

// Fetches the next record, as a blank between values.
ReadStatus advance_record(FreeReadStatement& s) {
    InputState& in = *s.input;
    if (s.value_taken && (s.token_class & kPreviousRecordLeft) == 0) {
        // The record holding the previous value is left now: remember how it ended.
        std::size_t i = in.record_end;
        while (i > in.record_start && is_blank(in.buffer[i - 1])) --i;
        s.previous_record_ends_in_comma = i > in.record_start && in.buffer[i - 1] == ',';
        s.token_class |= kPreviousRecordLeft;
    }
    const ReadStatus status = deliver_record(in, s.source);
    if (status != ReadStatus::ok) return fail_delivery(s, status, ReadFault::end_of_input);
    s.token_class |= kNewRecord;
    return ReadStatus::ok;
}

// Skips blanks and record ends inside a pair or a string (no separator rules).
ReadStatus skip_blanks_and_records(FreeReadStatement& s) {
    InputState& in = *s.input;
    for (;;) {
        while (in.scan < in.record_end && is_blank(in.buffer[in.scan])) ++in.scan;
        if (in.scan < in.record_end) return ReadStatus::ok;
        const ReadStatus status = deliver_record(in, s.source);
        if (status != ReadStatus::ok) return fail_delivery(s, status, ReadFault::end_of_input);
    }
}

void value_found(FreeReadStatement& s) {
    s.value_taken = true;
    s.token_class &= ~kNewRecord;
}

// The rules a numeric token must satisfy.
bool valid_numeric(const char* text, std::size_t length) {
    bool point = false;
    bool exponent = false;
    bool digit_since_sign = false;  // a digit after the start and the last sign
    bool sign_seen = false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (is_digit(c)) {
            digit_since_sign = true;
        } else if (is_sign(c)) {
            // A digit must come between two signs; a point does not do (-.+5).
            if (sign_seen && !digit_since_sign) return false;
            sign_seen = true;
            digit_since_sign = false;
        } else if (c == '.') {
            if (point) return false;
            point = true;
        } else if (is_exponent_letter(c)) {
            if (exponent || !digit_since_sign) return false;
            exponent = true;
        } else {
            return false;
        }
    }
    return digit_since_sign;  // not a lone point or sign, nor 1e+
}

// A whole number with an optional sign in the 32-bit range.
bool parse_repeat_count(const char* text, std::size_t length, std::int32_t& count) {
    std::size_t i = 0;
    const bool negative = length > 0 && text[0] == '-';
    if (length > 0 && is_sign(text[0])) ++i;
    if (i == length) return false;
    std::int64_t value = 0;
    for (; i < length; ++i) {
        if (!is_digit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min()) {
        return false;
    }
    count = static_cast<std::int32_t>(value);
    return true;
}

ReadStatus classify(FreeReadStatement& s, bool repeated);

// A numeric token where it stands, or a repeat count and what it repeats.
ReadStatus scan_numeric(FreeReadStatement& s, bool repeated) {
    InputState& in = *s.input;
    const std::size_t start = in.scan;
    while (in.scan < in.record_end && !ends_numeric(in.buffer[in.scan])) ++in.scan;
    const char* text = in.buffer + start;
    const std::size_t length = in.scan - start;
    const bool asterisk = in.scan < in.record_end && in.buffer[in.scan] == '*';
    if (asterisk && (length == 0 || repeated || (s.token_class & kPairOpen) != 0)) {
        const ReadFault fault = length == 0 ? ReadFault::repeat_without_count
                                : repeated  ? ReadFault::repeat_of_repeat
                                            : ReadFault::repeat_in_pair;
        return fail_at(s, ReadStatus::syntax, fault, start, length + 1);
    }
    if (!valid_numeric(text, length))
        return fail_at(s, ReadStatus::syntax, ReadFault::not_a_number, start, length);
    if (!asterisk) {
        s.token = text;
        s.token_length = length;
        value_found(s);
        return ReadStatus::ok;
    }

    std::int32_t count = 0;
    if (!parse_repeat_count(text, length, count)) {
        return fail_at(s, ReadStatus::conversion, ReadFault::bad_repeat_count, start, length + 1);
    }
    ++in.scan;  // the asterisk
    s.repeat_count = count > 1 ? count - 1 : 0;
    if (in.scan >= in.record_end || is_blank(in.buffer[in.scan]) || in.buffer[in.scan] == ',') {
        if (in.scan < in.record_end && in.buffer[in.scan] == ',') ++in.scan;
        s.token_class |= kNull;
        value_found(s);
        return ReadStatus::ok;
    }
    return classify(s, true);
}

ReadStatus scan_quoted(FreeReadStatement& s) {
    InputState& in = *s.input;
    // A string is refused where it opens, whichever record it ends in.
    fail_at(s, ReadStatus::ok, ReadFault::none, in.scan, in.record_end - in.scan);
    const ReadPlace opened = s.place;
    const char delimiter = in.buffer[in.scan++];
    std::size_t length = 0;
    for (;;) {
        if (in.scan >= in.record_end) {
            // The string goes on in the next record; its terminator is no part of it.
            const ReadStatus status = deliver_record(in, s.source);
            if (status != ReadStatus::ok) {
                const ReadStatus failed = fail_delivery(s, status, ReadFault::end_inside_string);
                // What a person must mend is the string left open: its quote is the place.
                if (s.place.fault == ReadFault::end_inside_string) {
                    s.place = opened;
                    s.place.fault = ReadFault::end_inside_string;
                }
                return failed;
            }
            continue;
        }
        char c = in.buffer[in.scan++];
        if (c == delimiter) {
            if (in.scan >= in.record_end || in.buffer[in.scan] != delimiter) break;
            ++in.scan;  // a doubled delimiter stands for one
        }
        if (length == kQuotedLimit) {
            s.place = opened;
            s.place.fault = ReadFault::string_too_long;
            return ReadStatus::syntax;
        }
        s.quoted[length++] = c;
    }
    s.token = s.quoted;
    s.token_length = length;
    s.token_class |= kQuoted;
    value_found(s);
    return ReadStatus::ok;
}

// After an opening parenthesis: the pair's first number.
ReadStatus scan_pair(FreeReadStatement& s) {
    InputState& in = *s.input;
    if ((s.token_class & kPairOpen) != 0) {  // a second opening parenthesis
        return fail_at(s, ReadStatus::syntax, ReadFault::unexpected_parenthesis, in.scan, 1);
    }
    s.token_class |= kPairOpen;
    ++in.scan;
    const ReadStatus status = skip_blanks_and_records(s);
    if (status != ReadStatus::ok) return status;
    const char c = in.buffer[in.scan];
    // The first element must be a number.
    const bool logical = is_logical_letter(c) || (c == '.' && in.scan + 1 < in.record_end &&
                                                  is_logical_letter(in.buffer[in.scan + 1]));
    if (c == ',' || c == '/' || c == '\'' || c == '"' || c == '(' || c == ')' || logical) {
        return fail_at(s, ReadStatus::syntax, ReadFault::pair_needs_number, in.scan,
                       word_length(in, in.scan));
    }
    return scan_numeric(s, false);
}

ReadStatus scan_logical(FreeReadStatement& s) {
    InputState& in = *s.input;
    if (in.buffer[in.scan] == '.') ++in.scan;  // the token starts after the point
    const std::size_t start = in.scan;
    while (in.scan < in.record_end && !ends_logical(in.buffer[in.scan])) ++in.scan;
    s.token = in.buffer + start;
    s.token_length = in.scan - start;
    s.token_class |= kLogical;
    value_found(s);
    return ReadStatus::ok;
}

// Classifies by the first character of a value (not a comma, unless repeated).
ReadStatus classify(FreeReadStatement& s, bool repeated) {
    InputState& in = *s.input;
    const char c = in.buffer[in.scan];
    switch (c) {
        case '/':
            ++in.scan;
            s.token_class |= kSlash;
            return ReadStatus::ok;
        case '\'':
        case '"': return scan_quoted(s);
        case '(': return scan_pair(s);
        case ')': return fail_at(s, ReadStatus::syntax, ReadFault::unexpected_parenthesis, in.scan, 1);
        default: break;
    }
    if (is_logical_letter(c) ||
        (c == '.' && in.scan + 1 < in.record_end && is_logical_letter(in.buffer[in.scan + 1]))) {
        return scan_logical(s);
    }
    return scan_numeric(s, repeated);
}

// Whether the nearest non-blank byte before position i of the record is a comma.
bool comma_before(const InputState& in, std::size_t i) {
    while (i > in.record_start && is_blank(in.buffer[i - 1])) --i;
    return i > in.record_start && in.buffer[i - 1] == ',';
}

// Finds the next value, passing separators.
ReadStatus scan_value(FreeReadStatement& s) {
    InputState& in = *s.input;
    for (;;) {
        while (in.scan < in.record_end && is_blank(in.buffer[in.scan])) ++in.scan;
        if (in.scan >= in.record_end) {
            const ReadStatus status = advance_record(s);
            if (status != ReadStatus::ok) return status;
            continue;
        }
        if (in.buffer[in.scan] != ',') return classify(s, false);

        const bool comma_passed = (s.token_class & kCommaConsumed) != 0;
        bool separator;
        if ((s.token_class & kNewRecord) == 0) {
            separator = !comma_passed && !comma_before(in, in.scan);
        } else {
            separator = (s.token_class & kPreviousRecordLeft) != 0 && !s.previous_record_ends_in_comma &&
                        !comma_passed;
        }
        ++in.scan;
        if (separator) {
            s.token_class |= kCommaConsumed;
            continue;
        }
        s.token_class |= kNull;
        value_found(s);
        return ReadStatus::ok;
    }
}

// After the pair's first number: blanks and record ends, a comma, then the
// second number written strictly, then the closing parenthesis.
ReadStatus skip_rest_of_pair(FreeReadStatement& s) {
    InputState& in = *s.input;
    const ReadStatus status = skip_blanks_and_records(s);
    if (status != ReadStatus::ok) return status;
    const char* const b = in.buffer;
    const std::size_t end = in.record_end;
    std::size_t i = in.scan;
    const auto malformed = [&] {
        std::size_t close = in.scan;
        while (close < end && b[close] != ')') ++close;
        const std::size_t shown = close < end ? close + 1 - in.scan : end - in.scan;
        return fail_at(s, ReadStatus::syntax, ReadFault::malformed_pair, in.scan, shown);
    };
    if (b[i] != ',') return malformed();
    ++i;
    if (i < end && is_sign(b[i])) ++i;
    if (i >= end || !is_digit(b[i])) return malformed();
    while (i < end && is_digit(b[i])) ++i;
    if (i < end && b[i] == '.') {
        ++i;
        while (i < end && is_digit(b[i])) ++i;
    }
    if (i < end && is_exponent_letter(b[i])) {
        ++i;
        while (i < end && is_digit(b[i])) ++i;
    }
    if (i >= end || b[i] != ')') return malformed();
    in.scan = i + 1;
    return ReadStatus::ok;
}

// The value (or null value) the token class holds, into the variable.
ReadStatus store(FreeReadStatement& s, float& variable, bool repeat_use) {
    const std::uint32_t marks = s.token_class;
    if ((marks & (kSlash | kNull)) != 0) return ReadStatus::ok;
    if ((marks & kQuoted) != 0) {
        s.place.fault = ReadFault::quoted_string;  // placed where the string opened
        return ReadStatus::conversion;
    }
    if ((marks & kLogical) != 0) {
        variable = (s.token[0] == 'F' || s.token[0] == 'f') ? 0.0f : -1.0f;
        if (s.place.logical_record == 0) {
            s.place.logical_record = s.input->records_delivered;
            s.place.logical_column =
                static_cast<std::size_t>(s.token - (s.input->buffer + s.input->record_start)) + 1;
            s.place.logical_length = s.token_length;
        }
        return ReadStatus::ok;
    }
    const SingleConversion converted = text_to_single(s.token, s.token_length);
    variable = converted.value;
    if (converted.status != ReadStatus::ok) {
        // An overflow leaves an infinity; characters after the number leave zero.
        const bool overflow = converted.value != 0.0f;
        return fail_at(s, converted.status,
                       overflow ? ReadFault::out_of_range : ReadFault::characters_after_number,
                       static_cast<std::size_t>(s.token - s.input->buffer), s.token_length);
    }
    if ((marks & kPairOpen) != 0 && !repeat_use) return skip_rest_of_pair(s);
    return ReadStatus::ok;
}

void end(FreeReadStatement& s, ReadStatus status) {
    s.active = false;
    s.error = status;
    s.repeat_count = 0;
    if (status == ReadStatus::end_of_file) s.input->end_of_file = true;
    s.place.rest_column = s.input->scan - s.input->record_start + 1;
    // Whatever remains of the record is discarded: the next statement begins
    // with a new record.
    s.input->scan = s.input->record_end;
}

}  // namespace

namespace {

// What start_statement does, inline where a whole statement is read.
inline ReadStatus start(FreeReadStatement& s, InputState& input, const ByteSource& source) {
    s.input = &input;
    s.source = source;
    s.token = nullptr;
    s.token_length = 0;
    s.token_class = 0;
    s.repeat_count = 0;
    s.error = ReadStatus::ok;
    s.value_taken = false;
    s.previous_record_ends_in_comma = false;
    s.place = ReadPlace{};
    s.active = true;
    const ReadStatus status = deliver_record(input, source);
    if (status != ReadStatus::ok) {
        fail_delivery(s, status, ReadFault::end_of_input);
        end(s, status);
        return status;
    }
    s.token_class = kNewRecord;
    return ReadStatus::ok;
}

}  // namespace

ReadStatus start_statement(FreeReadStatement& s, InputState& input, const ByteSource& source) {
    return start(s, input, source);
}

namespace {

// The usual value's token at `text`, the blanks before it passed over: its
// length, with its value, when quick_text_to_single takes it whole and it
// ends where scan_value would end it, with no repeat count to follow; 0 for
// anything else (the record's end, a comma, another token).
FRAME_ALWAYS_INLINE std::size_t usual_token(const char* text, const char* record_end, const char* readable,
                                            float& value) {
    if (text == record_end || *text == ',') return 0;
    const std::size_t length = quick_text_to_single(text, record_end, readable, value);
    if (length == 0 || text + length == record_end) return length;
    return ends_numeric(text[length]) && text[length] != '*' ? length : 0;
}

// The statement's fields as scan_value and store leave them once the usual
// value, the `length` bytes at `token` in the current record, is stored: the
// record read to just past it, a value taken, no mark left.
FRAME_ALWAYS_INLINE void took_usual_value(FreeReadStatement& s, const char* token, std::size_t length) {
    s.input->scan = static_cast<std::size_t>(token + length - s.input->buffer);
    s.token = token;
    s.token_length = length;
    s.token_class &= kNewRecord;
    value_found(s);
}

// One value of a statement that is active, every case but the usual one:
// a slash met, a repeat count running, or a token usual_token leaves.
FRAME_NEVER_INLINE ReadStatus read_value_generally(FreeReadStatement& s, float& variable, bool last) {
    ReadStatus status = ReadStatus::ok;
    if ((s.token_class & kSlash) != 0) {
        // The statement's input has ended: the variable keeps its value.
    } else if (s.repeat_count >= 1) {
        --s.repeat_count;
        status = store(s, variable, true);
    } else {
        status = scan_value(s);
        if (status == ReadStatus::ok) status = store(s, variable, false);
    }
    if (status != ReadStatus::ok || last) end(s, status);
    return status;
}

// One value of a statement that is active. The usual value is a numeric
// token where the record holds its next byte that is no blank: found,
// checked, converted and stored in one pass, the statement's fields touched
// only as scan_value and store would leave them. Whatever else is met goes
// to read_value_generally from where the blanks end, as if from the start.
FRAME_ALWAYS_INLINE ReadStatus read_value(FreeReadStatement& s, float& variable, bool last) {
    if ((s.token_class & kSlash) == 0 && s.repeat_count < 1) {
        s.token_class &= kNewRecord;
        InputState& in = *s.input;
        const char* const record_end = in.buffer + in.record_end;
        const char* text = in.buffer + in.scan;
        while (text < record_end && is_blank(*text)) ++text;
        in.scan = static_cast<std::size_t>(text - in.buffer);
        float value = 0.0f;
        if (const std::size_t length = usual_token(text, record_end, fetched_end(in), value); length != 0) {
            took_usual_value(s, text, length);
            variable = value;
            if (last) end(s, ReadStatus::ok);
            return ReadStatus::ok;
        }
    }
    return read_value_generally(s, variable, last);
}

}  // namespace

ReadStatus read_next_value(FreeReadStatement& s, float& variable, bool last) {
    if (!s.active) return s.error;
    return read_value(s, variable, last);
}

ReadStatus read_next_values(FreeReadStatement& s, float* const* variables, int count) {
    if (!s.active) return s.error;
    ReadStatus status = ReadStatus::ok;
    for (int k = 0; status == ReadStatus::ok && k < count; ++k)
        status = read_value(s, *variables[k], k == count - 1);
    return status;
}

ReadStatus read_statement(FreeReadStatement& s, InputState& input, const ByteSource& source,
                          float* const* variables, int count) {
    ReadStatus status = start(s, input, source);
    if (status != ReadStatus::ok || count <= 0) return status;
    // The usual record: read_value's usual path for value after value, the
    // statement's fields left as it would leave them only once they are
    // all read. The first value that is not the usual one, and all after
    // it, go to read_value from where the blanks before it end.
    const char* const record_end = input.buffer + input.record_end;
    const char* const readable = fetched_end(input);
    const char* text = input.buffer + input.scan;
    std::size_t length = 0;
    int k = 0;
    for (; k < count; ++k) {
        while (text < record_end && is_blank(*text)) ++text;
        float value = 0.0f;
        const std::size_t found = usual_token(text, record_end, readable, value);
        if (found == 0) break;
        *variables[k] = value;
        length = found;
        text += found;
    }
    if (k > 0) {
        took_usual_value(s, text - length, length);
    } else {
        input.scan = static_cast<std::size_t>(text - input.buffer);
    }
    if (k == count) {
        end(s, ReadStatus::ok);
        return ReadStatus::ok;
    }
    for (; status == ReadStatus::ok && k < count; ++k) status = read_value(s, *variables[k], k == count - 1);
    return status;
}

}  // namespace records
