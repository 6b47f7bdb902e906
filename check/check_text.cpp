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

bool Report::room(const char* kind) {
    const bool error = std::strcmp(kind, "error") == 0;
    const bool note = std::strcmp(kind, "note") == 0;
    if (std::strcmp(kind, "warning") == 0) ++warnings_;
    if (error) ++errors_;
    // The error a run stops on, and its notes, are shown beyond the cap.
    const bool stopping_error = error && errors_ == 1;
    past_cap_for_error_ = stopping_error || (past_cap_for_error_ && note);
    if (shown_ < kMessagesPerFile || past_cap_for_error_) {
        ++shown_;
        return true;
    }
    ++hidden_;
    return false;
}

void Report::finish() {
    if (hidden_ == 0) return;
    messages_.append(label_).append(": note: ").append(count_text(hidden_));
    messages_.append(hidden_ == 1 ? " more message not shown" : " more messages not shown");
    messages_.append(" (the first ").append(count_text(static_cast<std::int64_t>(kMessagesPerFile)));
    messages_.append(" are above)\n");
}

}  // namespace program::check
