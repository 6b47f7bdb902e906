#include "records/input_scan.h"

#include <cstdint>
#include <limits>

#include "records/text_to_single.h"

namespace records {
namespace {

// Marks of the token class.
enum Mark : std::uint32_t {
    kNull = 1u << 0,
    kLogical = 1u << 1,
    kNumeric = 1u << 2,
    kIntegerForm = 1u << 3,     // neither point nor exponent letter
    kPointSeen = 1u << 4,
    kQuoted = 1u << 5,
    kPairOpen = 1u << 6,
    kSlash = 1u << 7,
    kNewRecord = 1u << 8,       // a record end was crossed since the previous value
    kCommaConsumed = 1u << 9,   // a separating comma was passed for this value
    kPreviousRecordLeft = 1u << 10,
    kRepeatPending = 1u << 11,
};

constexpr std::int32_t kSyntaxError = 59;
constexpr std::int32_t kConversionError = 64;
constexpr std::size_t kQuotedLimit = kQuotedCapacity - 1;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_exponent_letter(char c) {
    return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}
bool is_logical_letter(char c) { return c == 'T' || c == 't' || c == 'F' || c == 'f'; }
// Ends a numeric token (the record end ends it too).
bool ends_numeric(char c) { return is_blank(c) || c == ',' || c == '/' || c == ')' || c == '*'; }
bool ends_logical(char c) { return is_blank(c) || c == ',' || c == '/' || c == ')'; }

// Fetches the next record, as a blank between values.
std::int32_t advance_record(FreeReadStatement& s) {
    InputState& in = *s.input;
    if (s.value_taken && (s.token_class & kPreviousRecordLeft) == 0) {
        // The record holding the previous value is left now: remember how it ended.
        std::size_t i = in.record_end;
        while (i > in.record_start && is_blank(in.buffer[i - 1])) --i;
        s.previous_record_ends_in_comma = i > in.record_start && in.buffer[i - 1] == ',';
        s.token_class |= kPreviousRecordLeft;
    }
    const std::int32_t status = deliver_record(in, s.source);
    if (status == kReadOk) s.token_class |= kNewRecord;
    return status;
}

// Skips blanks and record ends inside a pair or a string (no separator rules).
std::int32_t skip_blanks_and_records(FreeReadStatement& s) {
    InputState& in = *s.input;
    for (;;) {
        while (in.scan < in.record_end && is_blank(in.buffer[in.scan])) ++in.scan;
        if (in.scan < in.record_end) return kReadOk;
        const std::int32_t status = deliver_record(in, s.source);
        if (status != kReadOk) return status;
    }
}

void value_found(FreeReadStatement& s) {
    s.value_taken = true;
    s.token_class &= ~kNewRecord;
}

// The rules a numeric token must satisfy; sets the form marks.
bool valid_numeric(FreeReadStatement& s, const char* text, std::size_t length) {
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
    if (!digit_since_sign) return false;  // a lone point or sign, or 1e+
    s.token_class |= kNumeric | (point ? kPointSeen : 0u) | (!point && !exponent ? kIntegerForm : 0u);
    return true;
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
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min()) {
        return false;
    }
    count = static_cast<std::int32_t>(value);
    return true;
}

std::int32_t classify(FreeReadStatement& s, bool repeated);

// A numeric token where it stands, or a repeat count and what it repeats.
std::int32_t scan_numeric(FreeReadStatement& s, bool repeated) {
    InputState& in = *s.input;
    const std::size_t start = in.scan;
    while (in.scan < in.record_end && !ends_numeric(in.buffer[in.scan])) ++in.scan;
    const char* text = in.buffer + start;
    const std::size_t length = in.scan - start;
    const bool asterisk = in.scan < in.record_end && in.buffer[in.scan] == '*';
    if (asterisk && (length == 0 || repeated || (s.token_class & kPairOpen) != 0)) return kSyntaxError;
    if (!valid_numeric(s, text, length)) return kSyntaxError;
    if (!asterisk) {
        s.token = text;
        s.token_length = length;
        value_found(s);
        return kReadOk;
    }

    std::int32_t count = 0;
    if (!parse_repeat_count(text, length, count)) return kConversionError;
    ++in.scan;  // the asterisk
    s.token_class &= ~(kNumeric | kPointSeen | kIntegerForm);
    s.repeat_count = count > 1 ? count - 1 : 0;
    s.token_class |= kRepeatPending;
    if (in.scan >= in.record_end || is_blank(in.buffer[in.scan]) || in.buffer[in.scan] == ',') {
        if (in.scan < in.record_end && in.buffer[in.scan] == ',') ++in.scan;
        s.token_class |= kNull;
        value_found(s);
        return kReadOk;
    }
    return classify(s, true);
}

std::int32_t scan_quoted(FreeReadStatement& s) {
    InputState& in = *s.input;
    const char delimiter = in.buffer[in.scan++];
    std::size_t length = 0;
    for (;;) {
        if (in.scan >= in.record_end) {
            // The string goes on in the next record; its terminator is no part of it.
            const std::int32_t status = deliver_record(in, s.source);
            if (status != kReadOk) return status;
            continue;
        }
        char c = in.buffer[in.scan++];
        if (c == delimiter) {
            if (in.scan >= in.record_end || in.buffer[in.scan] != delimiter) break;
            ++in.scan;  // a doubled delimiter stands for one
        }
        if (length == kQuotedLimit) return kSyntaxError;
        s.quoted[length++] = c;
    }
    s.token = s.quoted;
    s.token_length = length;
    s.token_class |= kQuoted;
    value_found(s);
    return kReadOk;
}

// After an opening parenthesis: the pair's first number.
std::int32_t scan_pair(FreeReadStatement& s) {
    InputState& in = *s.input;
    if ((s.token_class & kPairOpen) != 0) return kSyntaxError;  // a second opening parenthesis
    s.token_class |= kPairOpen;
    ++in.scan;
    const std::int32_t status = skip_blanks_and_records(s);
    if (status != kReadOk) return status;
    const char c = in.buffer[in.scan];
    // The first element must be a number.
    const bool logical = is_logical_letter(c) ||
                         (c == '.' && in.scan + 1 < in.record_end && is_logical_letter(in.buffer[in.scan + 1]));
    if (c == ',' || c == '/' || c == '\'' || c == '"' || c == '(' || c == ')' || logical) return kSyntaxError;
    return scan_numeric(s, false);
}

std::int32_t scan_logical(FreeReadStatement& s) {
    InputState& in = *s.input;
    if (in.buffer[in.scan] == '.') ++in.scan;  // the token starts after the point
    const std::size_t start = in.scan;
    while (in.scan < in.record_end && !ends_logical(in.buffer[in.scan])) ++in.scan;
    s.token = in.buffer + start;
    s.token_length = in.scan - start;
    s.token_class |= kLogical;
    value_found(s);
    return kReadOk;
}

// Classifies by the first character of a value (not a comma, unless repeated).
std::int32_t classify(FreeReadStatement& s, bool repeated) {
    InputState& in = *s.input;
    const char c = in.buffer[in.scan];
    switch (c) {
        case '/':
            ++in.scan;
            s.token_class |= kSlash;
            return kReadOk;
        case '\'':
        case '"':
            return scan_quoted(s);
        case '(':
            return scan_pair(s);
        case ')':
            return kSyntaxError;
        default:
            break;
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
std::int32_t scan_value(FreeReadStatement& s) {
    InputState& in = *s.input;
    for (;;) {
        while (in.scan < in.record_end && is_blank(in.buffer[in.scan])) ++in.scan;
        if (in.scan >= in.record_end) {
            const std::int32_t status = advance_record(s);
            if (status != kReadOk) return status;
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
        return kReadOk;
    }
}

// After the pair's first number: blanks and record ends, a comma, then the
// second number written strictly, then the closing parenthesis.
std::int32_t skip_rest_of_pair(FreeReadStatement& s) {
    InputState& in = *s.input;
    const std::int32_t status = skip_blanks_and_records(s);
    if (status != kReadOk) return status;
    const char* const b = in.buffer;
    const std::size_t end = in.record_end;
    std::size_t i = in.scan;
    if (b[i] != ',') return kSyntaxError;
    ++i;
    if (i < end && is_sign(b[i])) ++i;
    if (i >= end || !is_digit(b[i])) return kSyntaxError;
    while (i < end && is_digit(b[i])) ++i;
    if (i < end && b[i] == '.') {
        ++i;
        while (i < end && is_digit(b[i])) ++i;
    }
    if (i < end && is_exponent_letter(b[i])) {
        ++i;
        while (i < end && is_digit(b[i])) ++i;
    }
    if (i >= end || b[i] != ')') return kSyntaxError;
    in.scan = i + 1;
    return kReadOk;
}

// Step 4: the value (or null value) of the token class into the variable.
std::int32_t store(FreeReadStatement& s, float& variable, bool repeat_use) {
    const std::uint32_t marks = s.token_class;
    if ((marks & (kSlash | kNull)) != 0) return kReadOk;
    if ((marks & kQuoted) != 0) return kConversionError;
    if ((marks & kLogical) != 0) {
        variable = (s.token[0] == 'F' || s.token[0] == 'f') ? 0.0f : -1.0f;
        return kReadOk;
    }
    const SingleConversion converted = text_to_single(s.token, s.token_length);
    variable = converted.value;
    if (converted.status != kReadOk) return converted.status;
    if ((marks & kPairOpen) != 0 && !repeat_use) return skip_rest_of_pair(s);
    return kReadOk;
}

void end(FreeReadStatement& s, std::int32_t status) {
    s.active = false;
    s.error = status;
    s.repeat_count = 0;
    if (status == kReadEndOfFile) s.input->end_of_file = true;
    // Whatever remains of the record is discarded: the next statement begins
    // with a new record.
    s.input->scan = s.input->record_end;
}

}  // namespace

std::int32_t start_statement(FreeReadStatement& s, InputState& input, const ByteSource& source) {
    s.input = &input;
    s.source = source;
    s.token = nullptr;
    s.token_length = 0;
    s.token_class = 0;
    s.repeat_count = 0;
    s.error = 0;
    s.value_taken = false;
    s.previous_record_ends_in_comma = false;
    s.active = true;
    const std::int32_t status = deliver_record(input, source);
    if (status != kReadOk) {
        end(s, status);
        return status;
    }
    s.token_class = kNewRecord;
    return kReadOk;
}

std::int32_t read_next_value(FreeReadStatement& s, float& variable, bool last) {
    if (!s.active) return s.error;
    std::int32_t status = kReadOk;
    if ((s.token_class & kSlash) != 0) {
        // The statement's input has ended: the variable keeps its value.
    } else if (s.repeat_count >= 1) {
        --s.repeat_count;
        status = store(s, variable, true);
    } else {
        s.token_class &= kNewRecord;
        status = scan_value(s);
        if (status == kReadOk) status = store(s, variable, false);
    }
    if (status != kReadOk || last) end(s, status);
    return status;
}

}  // namespace records
