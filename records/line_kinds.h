// What a line of an input file is, decided once: the reader's blanks, the
// check's notes and the fix's repairs all go by this, so that a line the
// check calls a comment is one the fix removes as a comment.
#pragma once

#include <cstdint>
#include <string_view>

namespace records {

// A blank between values, as the reader takes one.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

enum class LineKind : std::uint8_t {
    blank,    // nothing but blanks: a run reads no value from it
    comment,  // begins, after blanks, with '#', ';', '%' or "//"
    header,   // words only: the first begins with a letter, and no field is a number
              // or a logical value with a digit (T-1)
    values,   // anything else: what a run reads as values, or refuses as such
};

// `line` is a line without its LF; a CR before the LF belongs to the line
// end and is passed over. Fields are parted by blanks, commas and
// semicolons, the ways an export parts them. A byte order mark is the
// file's, not the line's: a line that begins with one holds values.
LineKind line_kind(std::string_view line);

// A number as people write one and a run reads it: a sign, digits with at
// most one point, an optional exponent; within the single-precision range.
bool is_plain_number(std::string_view text);

}  // namespace records
