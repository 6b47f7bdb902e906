#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

#include "records/formatted.h"
#include "unit_file.h"

namespace {

using records::FormattedItem;

// The character fields have no width of their own: each is as long as its text.
constexpr records::FieldDescriptor kHeader[] = {records::blank_column(), records::character_field(),
                                                records::character_field()};
// One blank, three columns for the integer with at least three digits, then two fields of 15
// columns with seven decimals: 1 + 3 + 2 * 15 = 34 columns.
constexpr records::FieldDescriptor kPoint[] = {records::blank_column(), records::integer_field(3, 3),
                                               records::exponent_field(2, 15, 7)};

// The record the layout and items make, starting from a buffer of `initial` columns.
template <std::size_t F, std::size_t I>
std::string built(const records::FieldDescriptor (&layout)[F], const FormattedItem (&items)[I],
                  std::size_t initial = 132) {
    records::RecordBuffer record;
    const records::BuildStatus status = records::build_formatted_record(layout, F, items, I, initial, record);
    std::string text =
        status == records::BuildStatus::ok ? std::string(record.bytes, record.furthest) : "<failed>";
    records::release_record(record);
    return text;
}

std::string point(std::int32_t number, float x, float y) {
    const FormattedItem items[] = {records::int32_item(number), records::real32_item(x),
                                   records::real32_item(y)};
    return built(kPoint, items);
}

TEST(FormattedRecord, HeaderKeepsTheWholeBlankPaddedName) {
    const std::string name = "DATA.DAT" + std::string(248, ' ');
    const FormattedItem items[] = {records::text_item("DATA SET:", 9),
                                   records::text_item(name.data(), name.size())};
    const std::string record = built(kHeader, items);
    EXPECT_EQ(record.size(), 266u);
    EXPECT_EQ(record, " DATA SET:" + name);
}

// Far beyond the starting buffer, assembled in one piece.
TEST(FormattedRecord, GrowsToAnyLength) {
    std::string long_text;
    for (int k = 0; k < 5000; ++k) long_text += static_cast<char>('a' + k % 26);
    const FormattedItem items[] = {records::text_item(long_text.data(), long_text.size()),
                                   records::text_item("END", 3)};
    EXPECT_EQ(built(kHeader, items, 1), " " + long_text + "END");
}

TEST(FormattedRecord, PointLayout) {
    EXPECT_EQ(point(0, 0.0f, 1.0f), " 000  0.0000000E+00  0.1000000E+01");
    EXPECT_EQ(point(7, -1.0f, 5.5f), " 007 -0.1000000E+01  0.5500000E+01");
    // Negative zero prints without a sign. The second value rounds up to 1.0000000 at seven
    // digits, so the carry moves the exponent from -02 to -01.
    EXPECT_EQ(point(42, -0.0f, 0.0099999998f), " 042  0.0000000E+00  0.1000000E-01");
    EXPECT_EQ(point(99, 1.5f, INFINITY), " 099  0.1500000E+01 Infinity      ");
    // A number that does not fit fills its field with asterisks: 1000 has four digits, and -1
    // below needs a sign besides its three. NaN and the infinities start in the field's second
    // column, with blanks after them.
    EXPECT_EQ(point(1000, NAN, -INFINITY), " *** NaN            -Infinity     ");
    EXPECT_EQ(point(-1, 1.0f, 1.0f).substr(0, 4), " ***");
    EXPECT_EQ(point(0, 1.0f, 1.0f).size(), 34u);
}

// Only fields count: a trailing blank column adds nothing, while the trailing
// blanks of a text stay, and even an empty field reaches the column before it.
TEST(FormattedRecord, LengthIsTheFurthestColumnWritten) {
    constexpr records::FieldDescriptor layout[] = {records::blank_column(), records::character_field(),
                                                   records::blank_column(), records::blank_column()};
    const FormattedItem padded[] = {records::text_item("AB  ", 4)};
    EXPECT_EQ(built(layout, padded), " AB  ");
    const FormattedItem empty[] = {records::text_item("", 0)};
    EXPECT_EQ(built(layout, empty), " ");
}

TEST(FormattedRecord, ItemListEndsTheRecordEarly) {
    const FormattedItem items[] = {records::int32_item(3), records::real32_item(2.0f)};
    // The second exponent field has no item and leaves not even blanks: the record stops at 4 + 15
    // = 19 columns.
    EXPECT_EQ(built(kPoint, items), " 003  0.2000000E+01");
}

TEST(FormattedRecord, ItemOfTheWrongTypeIsRefused) {
    const FormattedItem items[] = {records::real32_item(3.0f), records::real32_item(2.0f),
                                   records::real32_item(1.0f)};
    records::RecordBuffer record;
    EXPECT_EQ(
        records::build_formatted_record(kPoint, std::size(kPoint), items, std::size(items), 132, record),
        records::BuildStatus::type_mismatch);
    records::release_record(record);
}

// Each write is one record with its line end, handed over whole.
TEST(FormattedRecord, WriteHandsTheRecordToTheUnit) {
    UnitFile file(79);
    const std::string name = "X" + std::string(255, ' ');
    const FormattedItem header[] = {records::text_item("DATA SET:", 9),
                                    records::text_item(name.data(), name.size())};
    records::write_formatted_record(file.unit(), kHeader, std::size(kHeader), header, std::size(header));
    const FormattedItem items[] = {records::int32_item(1), records::real32_item(2.0f),
                                   records::real32_item(-3.0f)};
    records::write_formatted_record(file.unit(), kPoint, std::size(kPoint), items, std::size(items));
    EXPECT_EQ(file.contents(), " DATA SET:" + name + "\r\n 001  0.2000000E+01 -0.3000000E+01\r\n");
}

}  // namespace
