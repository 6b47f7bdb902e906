/*
 * Turns numbers and text into pieces of an SVG document, each appended to the end of the caller's
 * string. Numbers are rendered into a fixed-width field on the stack, then copied without the
 * blanks around them; the fields carry no terminating zero, so their length is always passed
 * along. Text is copied byte by byte, with each sequence beyond ASCII checked as UTF-8 first.
 */
#include "plot/svg_text.h"

#include <cstddef>
#include <cstdint>

#include "records/layouts.h"
#include "records/render.h"

namespace plot {

namespace {

// Room for a sign, seven digits, the point and up to seven places, given the limit of 10^7 on
// coordinates.
constexpr int kCoordinateWidth = 16;
constexpr int kValueWidth = records::kFreeFormatReal.width;

void append_without_blanks(std::string& svg, const char* field, int width) {
    int start = 0;
    while (start < width && field[start] == ' ') ++start;
    int end = width;
    while (end > start && field[end - 1] == ' ') --end;
    svg.append(field + start, static_cast<std::size_t>(end - start));
}

// Length of the UTF-8 sequence starting at `text`, or 0 when it is malformed
// or stands for what no XML document may hold: a surrogate, U+FFFE, U+FFFF,
// a character beyond U+10FFFF, one spelt in more bytes than it needs.
std::size_t utf8_sequence_length(const unsigned char* text) {
    const unsigned char lead = text[0];
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // The terminating zero is no continuation byte, so a sequence cut short by the end of the text
    // stops here and nothing beyond it is read.
    for (std::size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (text[i] & 0x3Fu);
    }
    // Indexed by length. The bytes E0 80 AF give 0x2F, below the 0x800 that three bytes start at,
    // and are refused.
    constexpr std::uint32_t kLeastOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeastOfLength[length] || code > 0x10FFFF) return 0;
    if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return 0;
    return length;
}

}  // namespace

void append_coordinate(std::string& svg, double value, int places) {
    char field[kCoordinateWidth];
    records::render_fixed(static_cast<float>(value), kCoordinateWidth, places, field);
    // With two places, 12.50 becomes 12.5 and 100.00 becomes 100: the point stops the loop before
    // the zeros of the whole part.
    int end = kCoordinateWidth;
    while (end > 0 && field[end - 1] == '0') --end;  // there is always a point
    if (end > 0 && field[end - 1] == '.') --end;
    append_without_blanks(svg, field, end);
}

void append_value(std::string& svg, float value) {
    char field[kValueWidth];
    records::render_general(value, records::kFreeFormatReal, field);
    append_without_blanks(svg, field, kValueWidth);
}

void append_value(std::string& svg, const records::DecimalReal& value) {
    char field[records::kDecimalFieldCapacity];
    const int length = records::render_general_decimal(value, records::kFreeFormatReal, field);
    append_without_blanks(svg, field, length);
}

void append_escaped(std::string& svg, const char* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; bytes[i] != 0;) {
        const unsigned char c = bytes[i];
        if (c == '&')
            svg += "&amp;";
        else if (c == '<')
            svg += "&lt;";
        else if (c == '>')
            svg += "&gt;";
        else if (c == '"')
            svg += "&quot;";
        else if (c == '\'')
            svg += "&apos;";
        else if (c < 0x20 || c == 0x7F)
            svg += '?';
        else if (c < 0x80)
            svg += static_cast<char>(c);
        else {
            const std::size_t length = utf8_sequence_length(bytes + i);
            if (length == 0) {
                svg += '?';
            } else {
                svg.append(text + i, length);
                i += length;
                continue;
            }
        }
        ++i;
    }
}

}  // namespace plot

namespace plot {

void append_count(std::string& svg, long count) {
    constexpr int kCountWidth = 12;
    char field[kCountWidth];
    // The count must fit in 32 bits; the longest, -2147483648, takes 11 of the 12 characters.
    records::render_integer(static_cast<std::int32_t>(count), kCountWidth, 1, field);
    append_without_blanks(svg, field, kCountWidth);
}

}  // namespace plot
