// What exports and editors leave in an input file, and which of it korvante
// --fix repairs: the one list that the check's notes and the fix share, so
// that a note sends a person to the fix for what the fix does repair, and
// for nothing else. Held against the fix itself by tests/fix (each kind's
// example repaired, then read clean; each kind not marked left unrepaired).
#pragma once

#include <cstddef>
#include <cstdint>

namespace records {

// Each kind as the check recognises it in a file a run rejects or reads
// otherwise than meant.
enum class Leftover : std::uint8_t {
    byte_order_mark,       // a UTF-8 mark before the first value
    utf16,                 // the whole file in UTF-16, its mark first
    comment_line,          // a line of line_kind comment
    header_line,           // a line of line_kind header before the first value
    semicolons,            // semicolons between values
    decimal_commas,        // 0,5 where the file's separator is not a comma
    lone_carriage_return,  // a file whose lines end with a CR alone
    blank_lines_at_end,    // blank lines after the last value
    quoted_values,         // "1.5": quotes around every value
    unicode_minus,         // U+2212 in place of '-'
    non_breaking_space,    // U+00A0 (or byte A0) between values
    count_of_kinds,
};

struct LeftoverFacts {
    Leftover kind;
    bool repaired_by_fix;
};

// A repair added to the fix sets its kind true here (a kind the check has no
// name for yet goes in above count_of_kinds first); the test that runs the
// fix on each kind fails until the two agree.
inline constexpr LeftoverFacts kLeftovers[] = {
    {Leftover::byte_order_mark, true},       // fixed: removed the byte order mark
    {Leftover::utf16, true},                 // fixed: UTF-16 LE made UTF-8
    {Leftover::comment_line, true},          // fixed: removed a comment line
    {Leftover::header_line, true},           // fixed: removed the header line
    {Leftover::semicolons, true},            // fixed: semicolons as separators made blanks
    {Leftover::decimal_commas, true},        // fixed: decimal commas made points
    {Leftover::lone_carriage_return, true},  // fixed: line ends of a lone CR made LF
    {Leftover::blank_lines_at_end, true},    // fixed: removed the blank lines at the end
    {Leftover::quoted_values, true},         // fixed: quotes removed
    {Leftover::unicode_minus, true},         // fixed: Unicode minus signs made '-'
    {Leftover::non_breaking_space, true},    // fixed: no-break spaces between values made blanks
};

constexpr bool table_is_in_order() {
    for (std::size_t i = 0; i < sizeof kLeftovers / sizeof kLeftovers[0]; ++i) {
        if (static_cast<std::size_t>(kLeftovers[i].kind) != i) return false;
    }
    return true;
}
static_assert(sizeof kLeftovers / sizeof kLeftovers[0] == static_cast<std::size_t>(Leftover::count_of_kinds),
              "every kind has its row");
static_assert(table_is_in_order(), "the rows stand in the order of the kinds");

constexpr bool fix_repairs(Leftover kind) {
    return kLeftovers[static_cast<std::size_t>(kind)].repaired_by_fix;
}

}  // namespace records
