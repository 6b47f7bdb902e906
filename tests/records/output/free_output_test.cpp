#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "records/free_output.h"
#include "unit_file.h"

namespace {

// The kind selects which of the three values counts; the others keep their defaults.
struct Item {
    enum Kind { text, int32, real32 } kind;
    std::string bytes;
    std::int32_t integer = 0;
    float real = 0.0f;
};

Item text(std::string bytes) { return {Item::text, std::move(bytes)}; }
Item int32(std::int32_t value) { return {Item::int32, {}, value}; }
Item real32(float value) { return {Item::real32, {}, 0, value}; }

std::vector<Item> repeated(const Item& item, int count) {
    return std::vector<Item>(static_cast<std::size_t>(count), item);
}

std::vector<Item> operator+(std::vector<Item> a, const std::vector<Item>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A record opened by a text: its blank, then the text.
std::string opened(const std::string& text) {
    std::string record(1, ' ');
    record.append(text);
    return record;
}

// The last record gets its CR LF too, and an empty list gives an empty file.
std::string lines(const std::vector<std::string>& records) {
    std::string file;
    for (const std::string& r : records) file += r + "\r\n";
    return file;
}

std::string letters(std::size_t count, char first = 'a') {
    std::string s;
    for (std::size_t k = 0; k < count; ++k) s += static_cast<char>(first + static_cast<int>(k % 26));
    return s;
}

// One statement with these items, and what the unit received.
std::string written(const std::vector<Item>& items) {
    UnitFile file(77);
    records::FreeFormatWriter writer(file.unit());
    for (const Item& item : items) {
        switch (item.kind) {
            case Item::text: writer.put_text(item.bytes.data(), item.bytes.size()); break;
            case Item::int32: writer.put_int32(item.integer); break;
            case Item::real32: writer.put_real32(item.real); break;
        }
    }
    // Must come before the file is read. With no items, the constructor and this call alone have
    // to yield a record of one blank.
    writer.finish();
    return file.contents();
}

struct PackingCase {
    const char* what;
    std::vector<Item> items;
    std::vector<std::string> records;
};

// Three blanks, 8 characters and 4 blanks make 15 columns; kFive has 12. Five reals take 75
// columns and a sixth would need 90; six integers take 72 and a seventh would need 84.
const std::string kOne = "   1.000000    ";
const std::string kFive = "           5";

// Separators, the opening blank and the splitting of records.
TEST(FreeFormatPacking, EdgeCases) {
    const std::string a40 = letters(40, 'a'), b40 = letters(40, 'A'), b39 = letters(39, 'A');
    const std::string t100 = letters(100), t10 = "0123456789";
    const PackingCase cases[] = {
        {"empty statement", {}, {" "}},
        {"empty text opens with a blank", {text("")}, {" "}},
        {"two 40-byte texts: the second moves on", {text(a40), text(b40)}, {opened(a40), opened(b40)}},
        {"40 then 39 bytes fill 80 columns", {text(a40), text(b39)}, {opened(a40) + b39}},
        {"six reals: five, then one", repeated(real32(1.0f), 6), {kOne + kOne + kOne + kOne + kOne, kOne}},
        {"seven integers: six, then one",
         repeated(int32(5), 7),
         {kFive + kFive + kFive + kFive + kFive + kFive, kFive}},
        {"a record holding only its opening blank is finished before a long text",
         {text(""), text(letters(80))},
         {" ", opened(letters(80).substr(0, 79)), opened(letters(80).substr(79))}},
        {"100-byte text over two records",
         {text(t100)},
         {opened(t100.substr(0, 79)), opened(t100.substr(79))}},
        {"10-byte text after a number with 10 columns free",
         std::vector<Item>{text("ABCDEFGHI")} + repeated(int32(5), 5) + std::vector<Item>{text(t10)},
         {opened("ABCDEFGHI") + kFive + kFive + kFive + kFive + kFive + opened(t10.substr(0, 9)), " 9"}},
        {"text after a number gets one blank", {int32(5), text("AB")}, {kFive + " AB"}},
        {"number after a text gets none", {text("N="), int32(5)}, {" N=" + kFive}},
        {"two texts in a row get no separator",
         {text("Il contenuto del file non e' conforme"), text("READ ERROR")},
         {" Il contenuto del file non e' conformeREAD ERROR"}},
        {"trailing blanks of a text are kept", {text("AB  "), int32(5)}, {" AB  " + kFive}},
        {"a 200-byte text after a number",
         {int32(5), text(letters(200))},
         {kFive + " ", opened(letters(200).substr(0, 79)), opened(letters(200).substr(79, 79)),
          opened(letters(200).substr(158))}},
    };
    for (const PackingCase& c : cases) EXPECT_EQ(written(c.items), lines(c.records)) << c.what;
}

// The records the program itself writes.
TEST(FreeFormatPacking, ProgramRecords) {
    EXPECT_EQ(written({real32(1.0f), real32(2.0f)}), lines({"   1.000000       2.000000    "}));
    EXPECT_EQ(written({real32(0.5f), real32(-2.5f)}), lines({"  0.5000000      -2.500000    "}));
    EXPECT_EQ(written({real32(1.0e7f), real32(0.0f)}), lines({"  1.0000000E+07  0.0000000E+00"}));
    EXPECT_EQ(written({real32(3.0f), real32(-INFINITY)}), lines({"   3.000000     -Infinity     "}));
    EXPECT_EQ(written({text("NUMBER OF DATA="), int32(5)}), lines({" NUMBER OF DATA=           5"}));
    EXPECT_EQ(written({text("NUMBER OF INTERPOLATED DATA="), int32(100)}),
              lines({" NUMBER OF INTERPOLATED DATA=         100"}));
}

// Every statement begins a record of its own.
TEST(FreeFormatPacking, StatementsNeverShareARecord) {
    // All three writers share one connection. Each integer fills only 12 of 80 columns, so a
    // second would fit if finish did not end the record.
    UnitFile file(78);
    for (int k = 0; k < 3; ++k) {
        records::FreeFormatWriter writer(file.unit());
        writer.put_int32(k);
        writer.finish();
    }
    EXPECT_EQ(file.contents(), lines({"           0", "           1", "           2"}));
}

}  // namespace

namespace {

// A unit narrower than a field would otherwise start empty records forever.
TEST(FreeFormatPackingDeathTest, FieldWiderThanTheLineOverflowsTheRecord) {
    // The block runs in a child process, which must exit with status 66 and print the message on
    // stderr. A real needs 15 columns, so it does not fit even an empty line of 10.
    EXPECT_EXIT(
        {
            UnitFile file(80);
            file.unit().line_width = 10;
            records::FreeFormatWriter writer(file.unit());
            writer.put_real32(1.0f);
            writer.finish();
        },
        ::testing::ExitedWithCode(66), "output statement overflows record, unit 80");
}

}  // namespace
