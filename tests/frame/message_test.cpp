// The frame's own pieces that need no process of their own: template
// formatting (against the C library as an independent oracle), the switch
// rule and name resolution.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "frame/message_text.h"
#include "frame/switches.h"
#include "frame/unit.h"

namespace {

using frame::format_template;
using frame::Insert;
using frame::number_insert;
using frame::text_insert;

// Checks template formatting, the on/off switch rule and file name resolution by calling each with
// literal inputs and comparing plain strings or booleans. The format helper passes a pattern and
// its inserts to format_template in a buffer filled with '#', and resolve does the like for
// resolve_file_name; both check the returned length against the terminator before they hand the
// text back. The expected texts are literals, apart from the numbers, which come from snprintf,
// and the relative names, which depend on the current directory.
std::string format(const char* pattern, std::initializer_list<Insert> inserts, std::size_t capacity = 512) {
    std::string out(capacity, '#');
    std::size_t n =
        format_template(pattern, inserts.begin(), static_cast<int>(inserts.size()), out.data(), capacity);
    EXPECT_EQ(out[n], '\0');
    return out.substr(0, n);
}

TEST(TemplateFormat, NumbersAgreeWithTheCLibrary) {
    // Zero, both signs and both ends of the 32-bit range; 0x8C shows the padding, as %8.8x makes
    // it 0000008c.
    const long long values[] = {0, 1, -1, 11, -11, 2147483647, -2147483647 - 1, 0xFFFF, 0x8C};
    for (long long v : values) {
        char expected[128];
        // The casts give snprintf the exact type each conversion reads, while format_template gets
        // the same number_insert for all five.
        std::snprintf(expected, sizeof expected, "u%d,%i|%ld|%lx|%8.8x", static_cast<int>(v),
                      static_cast<int>(v), static_cast<long>(v), static_cast<unsigned long>(v),
                      static_cast<unsigned>(v));
        EXPECT_EQ(format("u%d,%i|%ld|%lx|%8.8x", {number_insert(v), number_insert(v), number_insert(v),
                                                  number_insert(v), number_insert(v)}),
                  expected)
            << v;
    }
}

TEST(TemplateFormat, TextsCharactersAndPercent) {
    EXPECT_EQ(format("unit %d, file %s\r\n", {number_insert(-1), text_insert("CONOUT$")}),
              "unit -1, file CONOUT$\r\n");
    // The star takes the first insert as the most characters to copy: 3 cuts "abcdef" to "abc",
    // and 10 adds no padding to "ab".
    EXPECT_EQ(format("[%.*s]", {number_insert(3), text_insert("abcdef")}), "[abc]");
    EXPECT_EQ(format("[%.*s]", {number_insert(10), text_insert("ab")}), "[ab]");
    EXPECT_EQ(format("%c%c", {number_insert('o'), number_insert('k')}), "ok");
    // An unknown conversion such as %q is copied as it stands.
    EXPECT_EQ(format("100%% %q", {}), "100% %q");
    EXPECT_EQ(format("0x%lx (%ld)", {number_insert(0x8C), number_insert(0x8C)}), "0x8c (140)");
}

TEST(TemplateFormat, MissingInsertsAreEmptyNotRead) {
    EXPECT_EQ(format("unit %d, file %s", {number_insert(7)}), "unit 7, file ");
}

TEST(TemplateFormat, NeverWritesPastItsCapacity) {
    std::string long_text(1000, 'x');
    // The call is told of 16 bytes, and the 8 behind them are guards that must stay '#'. "file "
    // takes 5, ten x's fill up to 15, and the terminator takes the last.
    char area[16 + 8];
    std::memset(area, '#', sizeof area);
    Insert insert = text_insert(long_text.c_str());
    std::size_t n = format_template("file %s", &insert, 1, area, 16);
    EXPECT_EQ(n, 15u);
    EXPECT_EQ(std::string(area, 15), "file xxxxxxxxxx");
    EXPECT_EQ(area[15], '\0');
    for (std::size_t i = 16; i < sizeof area; ++i) EXPECT_EQ(area[i], '#');
}

TEST(SwitchRule, OnAndOff) {
    // Digits count as on when one of them is not zero, even in a number too long for 64 bits.
    for (const char* on : {"TRUE", "true", "yes", "Y", "1", "007", "99999999999999999999999"})
        EXPECT_TRUE(frame::switch_value_on(on)) << on;
    // A sign, a blank or a letter beside the digits makes the value off.
    for (const char* off : {"0", "000", "FALSE", "no", "", "1a", " 1", "-1", "+1", "on"})
        EXPECT_FALSE(frame::switch_value_on(off)) << off;
    EXPECT_FALSE(frame::switch_value_on(nullptr));
}

std::string resolve(const std::string& field) {
    char resolved[frame::kNameCapacity + 1];
    std::size_t n = frame::resolve_file_name(field.data(), field.size(), resolved);
    EXPECT_EQ(std::strlen(resolved), n);
    return std::string(resolved, n);
}

TEST(NameResolution, TrimsAndFoldsLexically) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string here = cwd;
    EXPECT_EQ(resolve("DATA.DAT" + std::string(248, ' ')), here + "/DATA.DAT");
    EXPECT_EQ(resolve("  data.dat  "), here + "/data.dat");  // the case stays
    // The explicit length 12 keeps the two NULs and two blanks after the 8 letters; without it the
    // string would end at the first NUL.
    EXPECT_EQ(resolve(std::string("NODI.DAT\0\0  ", 12)), here + "/NODI.DAT");
    EXPECT_EQ(resolve("/a/./b//c/../d"), "/a/b/d");
    EXPECT_EQ(resolve("/../x"), "/x");
    EXPECT_EQ(resolve("/a/b/.."), "/a");
    // Only the first 256 characters of the field count.
    std::string just_fits(1, '/');
    // One slash and 255 letters make exactly 256, so TAIL lies wholly outside the field.
    just_fits.append(255, 'z');
    EXPECT_EQ(resolve(just_fits + "TAIL"), just_fits);
    // A full path over 256 characters: the trimmed name stays.
    std::string long_name = std::string(120, 'q') + "/" + std::string(120, 'q') + "/f";
    // long_name has 243 characters, so with the slash between them the full path passes 256 once
    // the current directory is longer than 12; the expected value follows from where the test
    // runs.
    EXPECT_EQ(resolve(long_name + "   "),
              here.size() + 1 + long_name.size() > 256 ? long_name : here + "/" + long_name);
    EXPECT_EQ(resolve("     "), "");
}

}  // namespace
