#include "records/line_kinds.h"

#include <cstddef>

#include "records/text_part.h"
#include "records/text_to_single.h"

namespace records {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool parts_fields(char c) { return is_blank(c) || c == ',' || c == ';'; }

// A word of a header: it begins with a letter, and is no exponent missing
// its mantissa (e5, d-3), which a run reads as a malformed number.
bool is_word(std::string_view field) {
    if (field.empty() || !is_letter(field[0])) return false;
    const char first = field[0];
    // A run reads a field led by T or F as a logical value; with a digit in
    // it (T-1, F2) it is one written as such, not a word of a header.
    if (first == 'T' || first == 't' || first == 'F' || first == 'f') {
        for (const char c : field) {
            if (is_digit(c)) return false;
        }
    }
    if (first != 'e' && first != 'E' && first != 'd' && first != 'D' && first != 'q' && first != 'Q')
        return true;
    std::size_t i = 1;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
    if (i == field.size()) return true;
    for (; i < field.size(); ++i) {
        if (!is_digit(field[i])) return true;
    }
    return false;
}

bool starts_comment(std::string_view text) {
    return !text.empty() &&
           (text[0] == '#' || text[0] == ';' || text[0] == '%' || part_of(text, 0, 2) == "//");
}

bool is_header(std::string_view text) {
    bool first = true;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && parts_fields(text[i])) ++i;
        const std::size_t begin = i;
        while (i < text.size() && !parts_fields(text[i])) ++i;
        if (i == begin) break;
        const std::string_view field = part_of(text, begin, i - begin);
        if (first && !is_word(field)) return false;
        first = false;
        if (is_plain_number(field)) return false;
    }
    return !first;
}

}  // namespace

LineKind line_kind(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t at = 0;
    while (at < line.size() && is_blank(line[at])) ++at;
    const std::string_view text = part_of(line, at);
    if (text.empty()) return LineKind::blank;
    if (starts_comment(text)) return LineKind::comment;
    if (is_header(text)) return LineKind::header;
    return LineKind::values;
}

bool is_plain_number(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < text.size() && is_digit(text[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    if (i != text.size()) return false;
    return text_to_single(text.data(), text.size()).status == ReadStatus::ok;
}

}  // namespace records
