// The read statements every input path must agree on: the records of a file,
// and what a statement of one or two variables leaves in them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

namespace statement_cases {

// Variables start with this value, so that "left unchanged" is visible.
inline constexpr float kUnchanged = -7.25f;
// An overflowing value is still stored, as an infinity with the token's sign, although the
// statement then ends with status 64. In "1e39 2" X becomes positive infinity and Y is never
// reached.
inline const float kInfinity = std::numeric_limits<float>::infinity();

// What a single two-variable statement leaves behind. Values and status must be read together:
// status 0 does not mean that both variables were set, since null values and a slash leave theirs
// alone, and a nonzero status does not mean that neither was. "1.5 x" stores 1.5 in X before the
// letter ends the statement with 59.
struct TwoValueCase {
    // Appears only in failure messages; it has no effect on what is run.
    const char* name;
    // Built from plain literals, so a NUL byte would cut the contents short at that point. A
    // hexadecimal escape also swallows any hex digits that follow it, which is why "\x1A" stands
    // in a literal of its own before "1 2".
    std::string file;
    // Compared by bit pattern, so the sign of a zero counts: "-0 2" must give -0.0f, while "1e-50
    // 2" must give +0.0f. A refused token can still write here, as "1e5.0 2" does with +0.0f and
    // status 64.
    float x;
    // Stays kUnchanged when the second value is null, when a slash comes before it, or when the
    // first value already ended the statement. In "1.5,,2.5" the gap between the commas is the
    // second value, so 2.5 is not assigned to anything.
    float y;
    // The number that records::status_number gives: 0 for success, -1 for the end of the file, and
    // 59 or 64 for a refused item. The two are kept apart on purpose: "*2 3" has no count at all
    // and gives 59, while "1.5*2 3" has one that is not whole and gives 64.
    std::int32_t status;
};

// Blanks, commas and tabs between values, and the null values commas make.
inline const TwoValueCase kSeparatorsCases[] = {
    {"blank separated", "1.5 2.5\n", 1.5f, 2.5f, 0},
    {"comma separated", "1.5,2.5\n", 1.5f, 2.5f, 0},
    {"spaced commas, rest discarded", "1.5 , 2.5 , 9\n", 1.5f, 2.5f, 0},
    {"leading comma is a null value", ",2.5\n", kUnchanged, 2.5f, 0},
    {"two commas enclose a null value", "1.5,,2.5\n", 1.5f, kUnchanged, 0},
    {"comma opening the next record separates", "1\n,2\n", 1.0f, 2.0f, 0},
    {"comma closing and comma opening", "1,\n,2\n", 1.0f, kUnchanged, 0},
    {"tabs separate", "1\t\t2\n", 1.0f, 2.0f, 0},
    {"null then comma across records", ",\n,2\n", kUnchanged, kUnchanged, 0},
    {"comma after separator on same record", "1 ,, 2\n", 1.0f, kUnchanged, 0},
    {"comma after a blank line separates", "1\n\n,2\n", 1.0f, 2.0f, 0},
    {"comma, blank line, value", "1,\n\n2\n", 1.0f, 2.0f, 0},
    {"decimal commas", "1,5 2,5\n", 1.0f, 5.0f, 0},
    {"blanks split a number", "1 000\n", 1.0f, 0.0f, 0},
};

// Repeat counts r*c and r*, and the slash that ends the input.
inline const TwoValueCase kRepeatsAndSlashesCases[] = {
    {"slash ends the input", "1.5 / 7\n", 1.5f, kUnchanged, 0},
    {"lone slash", "/\n", kUnchanged, kUnchanged, 0},
    {"repeated value", "2*3.5\n", 3.5f, 3.5f, 0},
    {"repeat left over is discarded", "3*1\n", 1.0f, 1.0f, 0},
    {"repeated null values", "2*\n", kUnchanged, kUnchanged, 0},
    {"zero count is one use", "0*4 5\n", 4.0f, 5.0f, 0},
    {"repeated nulls by comma", "2*,5\n", kUnchanged, kUnchanged, 0},
    {"one null by comma then value", "1*,5\n", kUnchanged, 5.0f, 0},
    {"negative count is one use", "-3*4 5\n", 4.0f, 5.0f, 0},
    {"count beyond 32 bits", "2147483648*1 2\n", kUnchanged, kUnchanged, 64},
    {"largest count", "2147483647*1\n", 1.0f, 1.0f, 0},
    {"count not whole", "1.5*2 3\n", kUnchanged, kUnchanged, 64},
    {"asterisk first", "*2 3\n", kUnchanged, kUnchanged, 59},
    {"repeated pair", "2*(1.5,2)\n", 1.5f, 1.5f, 0},
    {"repeated true", "2*t\n", -1.0f, -1.0f, 0},
    {"repeated string", "2*'a'\n", kUnchanged, kUnchanged, 64},
};

// Parenthesised pairs: the first part taken, the second skipped, their blanks.
inline const TwoValueCase kPairsCases[] = {
    {"pair", "(1.5,2.5) 3\n", 1.5f, 3.0f, 0},
    {"blank inside a pair", "(1.5, 2.5) 3\n", 1.5f, kUnchanged, 59},
    {"pair over records", "(1.5\n,2.5)\n3\n", 1.5f, 3.0f, 0},
    {"pair, blank before comma", "(1.5 ,2.5) 3\n", 1.5f, 3.0f, 0},
    {"pair with exponent", "(1.5,-2.5e3) 3\n", 1.5f, 3.0f, 0},
    {"pair, exponent sign in the second number", "(1.5,2e-3) 3\n", 1.5f, kUnchanged, 59},
    {"pair, blank before parenthesis", "(1.5,2.5 ) 3\n", 1.5f, kUnchanged, 59},
    {"second opening parenthesis", "((1,2) 3\n", kUnchanged, kUnchanged, 59},
    {"closing parenthesis", ") 3\n", kUnchanged, kUnchanged, 59},
};

// Quoted strings: refused as a real value, but skipped whole, across records.
inline const TwoValueCase kStringsCases[] = {
    {"quoted string", "'1.5' 2\n", kUnchanged, kUnchanged, 64},
    {"string over records", "'a\nb' 2\n", kUnchanged, kUnchanged, 64},
    {"doubled delimiter", "'it''s' 2\n", kUnchanged, kUnchanged, 64},
    {"end of file inside a string", "'abc\n", kUnchanged, kUnchanged, -1},
    {"string of 2049", "'" + std::string(2049, 'a') + "' 2\n", kUnchanged, kUnchanged, 64},
    {"string of 2050", "'" + std::string(2050, 'a') + "' 2\n", kUnchanged, kUnchanged, 59},
};

// Line ends, empty lines, the end of the file and the byte 26.
inline const TwoValueCase kRecordEndsCases[] = {
    {"two records", "1.5\n2.5\n", 1.5f, 2.5f, 0},
    {"empty line first", "\n1 2\n", 1.0f, 2.0f, 0},
    {"last line, no second value", "1.5\n", 1.5f, kUnchanged, -1},
    {"empty file", "", kUnchanged, kUnchanged, -1},
    {"blank lines between values", "1\n\n   \n\t\n2\n", 1.0f, 2.0f, 0},
    {"final line without terminator", "1.5 2.5", 1.5f, 2.5f, 0},
    {"CR LF records", "1.5\r\n2.5\r\n", 1.5f, 2.5f, 0},
    {"CR CR LF leaves one CR", "1.5\r\r\n2\n", kUnchanged, kUnchanged, 59},
    {"CR CR LF after a blank", "1.5 \r\r\n2\n", 1.5f, kUnchanged, 59},
    {"carriage returns only: one record", "1\r2\r", kUnchanged, kUnchanged, 59},
    {"byte 26 is the end", "\x1A\n1 2\n", kUnchanged, kUnchanged, -1},
    {"byte 26 with CR", "1\n\x1A\r\n", 1.0f, kUnchanged, -1},
    {"byte 26 inside a record is a byte", "1 \x1A\n", 1.0f, kUnchanged, 59},
    {"byte 26 opening a longer record is a byte",
     "\x1A"
     "1 2\n3 4\n",
     kUnchanged, kUnchanged, 59},
    {"a long record", std::string(20000, ' ') + "1.5 2.5\n", 1.5f, 2.5f, 0},
};

// What a number may look like, and the malformed ones.
inline const TwoValueCase kNumberFormsCases[] = {
    {"exponent letters D and Q", "1.5D0 2Q1\n", 1.5f, 20.0f, 0},
    {"sign starts an exponent", "1-5 1+2\n", 1.0e-5f, 100.0f, 0},
    {"exponent letter alone", "1e 5\n", 1.0f, 5.0f, 0},
    {"points at either end", ".5 5.\n", 0.5f, 5.0f, 0},
    {"negative zero", "-0 2\n", -0.0f, 2.0f, 0},
    {"letter after a value", "1.5 x\n", 1.5f, kUnchanged, 59},
    {"letters", "abc 1\n", kUnchanged, kUnchanged, 59},
    {"two points", "1.5.2 3\n", kUnchanged, kUnchanged, 59},
    {"two signs", "--1 2\n", kUnchanged, kUnchanged, 59},
    {"two signs with only a point between", "-.+5 2\n", kUnchanged, kUnchanged, 59},
    {"exponent sign after a sign and a point", "1-.+5 2\n", kUnchanged, kUnchanged, 59},
    {"exponent without mantissa", "e5 1\n", kUnchanged, kUnchanged, 59},
    {"characters after the number", "1e5.0 2\n", 0.0f, kUnchanged, 64},
    {"lone point", ". 2\n", kUnchanged, kUnchanged, 59},
    {"sign after sign through exponent", "1e+ 2\n", kUnchanged, kUnchanged, 59},
    {"sign then point", "-. 2\n", kUnchanged, kUnchanged, 59},
    {"sign then exponent", "+e5 2\n", kUnchanged, kUnchanged, 59},
    {"exponent after a sign", "1+e5 2\n", kUnchanged, kUnchanged, 59},
    {"apostrophe inside a number", "1'5 2\n", kUnchanged, kUnchanged, 59},
    {"byte-order mark",
     "\xEF\xBB\xBF"
     "1 2\n",
     kUnchanged, kUnchanged, 59},
    {"byte above 127", "1 \xE9\n", 1.0f, kUnchanged, 59},
};

// T and F words, read into a real as -1 and 0.
inline const TwoValueCase kLogicalValuesCases[] = {
    {"true and false", "T .false.\n", -1.0f, 0.0f, 0},
    {"a word starting with T", "Temperature 3\n", -1.0f, 3.0f, 0},
};

// Values beyond the single range.
inline const TwoValueCase kRangeCases[] = {
    {"overflow", "1e39 2\n", kInfinity, kUnchanged, 64},
    {"overflow keeps the sign", "-1e39 2\n", -kInfinity, kUnchanged, 64},
    {"underflow to zero", "1e-50 2\n", 0.0f, 2.0f, 0},
};

// Each group is named by the fault it catches, so that a failing group says
// which part of the reader is wrong.
struct TwoValueGroup {
    // Also becomes the last part of the test's name, so it must be unique among the groups and
    // hold only letters, digits and underscores, as GoogleTest requires.
    const char* fault;
    // A view, not a copy. The tables have static storage duration, so copies of a group, such as
    // the ones GoogleTest keeps as parameters, stay valid for the whole run.
    std::span<const TwoValueCase> cases;
};

// A table is run only if it is entered here. One that is left out still compiles, and its cases
// are silently not checked.
inline const TwoValueGroup kTwoValueGroups[] = {
    {"Separators", kSeparatorsCases},
    {"RepeatsAndSlashes", kRepeatsAndSlashesCases},
    {"Pairs", kPairsCases},
    {"Strings", kStringsCases},
    {"RecordEnds", kRecordEndsCases},
    {"NumberForms", kNumberFormsCases},
    {"LogicalValues", kLogicalValuesCases},
    {"Range", kRangeCases},
};

// Three one-variable statements run in turn on the same input state, to show what carries over
// between them. With "1.5 2.5\n3\n" the first takes 1.5 and drops the rest of its record, the
// second starts at 3, and the third meets the end of the file.
struct OneValueCase {
    const char* name;
    // Read once from front to back; nothing rewinds it between the statements.
    std::string file;
    // The variable is reset before each statement, so kUnchanged here means that this statement
    // stored nothing, not that an earlier value survived.
    float values[3];  // successive one-value statements
    // Entry i belongs to values[i]. All three statements run even after a -1, so a row ending in
    // -1, -1 also checks that the end of the file is reported again.
    std::int32_t statuses[3];
};

// Blank records are passed over in search of a value, so after "1\n\n" the second statement reads
// the empty line, finds nothing and ends with -1. A last record without a line feed still counts,
// as the 3 in the second row shows.
inline const OneValueCase kOneValueCases[] = {
    {"second value of a line discarded", "1.5 2.5\n3\n", {1.5f, 3.0f, kUnchanged}, {0, 0, -1}},
    {"blank lines between values", "1\n\n  \n2\n\n3", {1.0f, 2.0f, 3.0f}, {0, 0, 0}},
    {"trailing empty line reads end of file", "1\n\n", {1.0f, kUnchanged, kUnchanged}, {0, -1, -1}},
    {"trailing byte 26", "1\r\n\x1A", {1.0f, kUnchanged, kUnchanged}, {0, -1, -1}},
    {"statement begins with a new record", "1 2\n3\n", {1.0f, 3.0f, kUnchanged}, {0, 0, -1}},
};

}  // namespace statement_cases
