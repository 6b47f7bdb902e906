#include "check/check_text.h"

#include <cmath>

#include "records/render.h"

namespace program::check {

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

namespace {

// A free-format field without its blanks and its mantissa's trailing zeros.
template <typename Shown>
Shown trimmed(std::string_view shown) {
    while (!shown.empty() && shown.front() == ' ') shown.remove_prefix(1);
    while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
    const std::size_t exponent = shown.find('E');
    std::string_view mantissa(shown.data(), exponent == std::string_view::npos ? shown.size() : exponent);
    const std::string_view tail(shown.data() + mantissa.size(), shown.size() - mantissa.size());
    if (mantissa.find('.') != std::string_view::npos) {
        while (!mantissa.empty() && mantissa.back() == '0') mantissa.remove_suffix(1);
        if (!mantissa.empty() && mantissa.back() == '.') mantissa.remove_suffix(1);
    }
    Shown text;
    text.append(mantissa).append(tail);
    return text;
}

}  // namespace

// A value as a person writes it: the free-format field, without its blanks
// and trailing zeros.
Value value_text(float value) {
    Value text;
    if (value == 0.0f) return text.append(std::signbit(value) ? "-0" : "0");
    char field[records::kFreeFormatReal.width];
    records::render_general(value, records::kFreeFormatReal, field);
    return trimmed<Value>(std::string_view(field, sizeof field));
}

WideValueText value_text(const records::DecimalReal& value) {
    WideValueText text;
    if (value.length == 0) return text.append(value.negative ? "-0" : "0");
    char field[records::kDecimalFieldCapacity];
    const int length = records::render_general_decimal(value, records::kFreeFormatReal, field);
    return trimmed<WideValueText>(std::string_view(field, static_cast<std::size_t>(length)));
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

Kind kind_named(const char* word) {
    if (std::strcmp(word, "error") == 0) return Kind::error;
    if (std::strcmp(word, "note") == 0) return Kind::note;
    return Kind::warning;
}

const char* Report::word_of(Kind kind) {
    switch (kind) {
        case Kind::error:
        case Kind::later_stop: return "error";
        case Kind::note:
        case Kind::own_note: return "note";
        default: return "warning";
    }
}

bool Report::room(Kind kind) {
    switch (kind) {
        case Kind::note:
            // A note is shown with its message, or not at all.
            if (last_shown_ && notes_with_last_ < kNotesPerMessage) {
                ++notes_with_last_;
                return true;
            }
            ++hidden_.notes;
            return false;
        case Kind::own_note:
            if (own_notes_shown_ < kNotesPerFile) {
                ++own_notes_shown_;
                return true;
            }
            ++hidden_.notes;
            return false;
        default: break;
    }
    const bool error = kind == Kind::error || kind == Kind::later_stop;
    if (error) {
        ++errors_;
    } else {
        ++warnings_;
    }
    // The error a run stops on, and the one it stops on next, are shown
    // beyond the cap, with their notes.
    const bool stop = (kind == Kind::error && errors_ == 1) || kind == Kind::later_stop;
    notes_with_last_ = 0;
    last_shown_ = stop || shown_ < kWarningsPerFile;
    if (last_shown_) {
        if (shown_ < kWarningsPerFile) ++shown_;
        return true;
    }
    ++(error ? hidden_.errors : hidden_.warnings);
    if (kind == Kind::nan_result) ++hidden_.nan;
    if (kind == Kind::infinite_result) ++hidden_.infinite;
    if (kind == Kind::few_digits) ++hidden_.few_digits;
    return false;
}

namespace {

// "12 more warnings", "1 more note": a count, and its noun in the singular
// or the plural.
template <std::size_t Capacity>
void append_counted(Text<Capacity>& text, std::int64_t n, const char* one, const char* many) {
    text.append(count_text(n)).append(n == 1 ? one : many);
}

}  // namespace

// "NODI.DAT: note: 2 more errors, 12 more warnings (10 infinite results, 2
// with fewer than 3 correct digits) and 30 more notes not shown"
void Report::finish() {
    const std::int64_t groups[] = {hidden_.errors, hidden_.warnings, hidden_.notes};
    std::size_t left = 0;
    for (const std::int64_t n : groups) left += n > 0 ? 1 : 0;
    if (left == 0) return;
    messages_.append(label_).append(": note: ");
    const auto joint = [&] {
        --left;
        if (left > 0) messages_.append(left == 1 ? " and " : ", ");
    };
    if (hidden_.errors > 0) {
        append_counted(messages_, hidden_.errors, " more error", " more errors");
        joint();
    }
    if (hidden_.warnings > 0) {
        append_counted(messages_, hidden_.warnings, " more warning", " more warnings");
        add_warning_kinds();
        joint();
    }
    if (hidden_.notes > 0) {
        append_counted(messages_, hidden_.notes, " more note", " more notes");
        joint();
    }
    messages_.append(" not shown\n");
}

// The warnings not shown on results, by kind, when there are any: "(10
// infinite results, 2 others)".
void Report::add_warning_kinds() {
    const std::int64_t others = hidden_.warnings - hidden_.nan - hidden_.infinite - hidden_.few_digits;
    if (others == hidden_.warnings) return;
    const char* separator = " (";
    const auto part = [&](std::int64_t n, const char* one, const char* many) {
        if (n == 0) return;
        messages_.append(separator);
        append_counted(messages_, n, one, many);
        separator = ", ";
    };
    part(hidden_.nan, " NaN result", " NaN results");
    part(hidden_.infinite, " infinite result", " infinite results");
    part(hidden_.few_digits, " with fewer than 3 correct digits", " with fewer than 3 correct digits");
    part(others, " other", " others");
    messages_.append(')');
}

}  // namespace program::check
