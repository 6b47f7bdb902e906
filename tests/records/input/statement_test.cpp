// Statements and records over bytes in memory, for every buffer capacity from
// a single byte up to the real one: read-ahead must never change a result.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "memory_input.h"
#include "statement_cases.h"

namespace {

using memory_input::MemoryInput;
using namespace statement_cases;
using namespace std::string_literals;

// First capacities, not limits: longer records make the buffer grow. At capacity 1 not even a CR
// LF pair fits into the first buffer, so tokens and line ends are split across reads; the small
// odd sizes move those splits to other places.
constexpr std::size_t kCapacities[] = {1, 2, 3, 7, 64, records::kInputBufferCapacity};

// Comparing floats with == would take -0.0f and 0.0f as equal; their bit patterns, 0x80000000 and
// 0, differ.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The parameter is a whole group, so one test instance covers all the cases of its table.
class TwoValueStatement : public testing::TestWithParam<TwoValueGroup> {};

// The checks are EXPECT, not ASSERT, so one wrong case does not hide the others in its group.
TEST_P(TwoValueStatement, ForEveryCapacity) {
    for (std::size_t capacity : kCapacities) {
        for (const TwoValueCase& c : GetParam().cases) {
            // A fresh input for each case keeps buffered bytes and the end-of-file state from
            // leaking into the next. The capacity has to go in here because it takes effect only
            // while the state is created.
            MemoryInput input(c.file, capacity);
            float v[2] = {kUnchanged, kUnchanged};
            const std::int32_t status = memory_input::read_statement(input, v, 2);
            // The capacity is part of the message because a case that fails at only some
            // capacities points to refilling the buffer rather than to reading the value.
            EXPECT_EQ(status, c.status) << c.name << ", capacity " << capacity;
            // A mismatch prints the two patterns as integers, so the float is added in readable
            // form.
            EXPECT_EQ(bits(v[0]), bits(c.x)) << c.name << ", capacity " << capacity << ": X " << v[0];
            EXPECT_EQ(bits(v[1]), bits(c.y)) << c.name << ", capacity " << capacity << ": Y " << v[1];
        }
    }
}

// Without the naming function GoogleTest would number the instances; with it a failure reads
// Faults/TwoValueStatement.ForEveryCapacity/Separators.
INSTANTIATE_TEST_SUITE_P(Faults, TwoValueStatement, testing::ValuesIn(kTwoValueGroups),
                         [](const testing::TestParamInfo<TwoValueGroup>& group) {
                             return std::string(group.param.fault);
                         });

TEST(Statement, OneValueStatementsForEveryCapacity) {
    for (std::size_t capacity : kCapacities) {
        for (const OneValueCase& c : kOneValueCases) {
            // Must stay outside the statement loop: the three statements share its position and
            // buffer, and a new input would start each of them at the first record again.
            MemoryInput input(c.file, capacity);
            for (int i = 0; i < 3; ++i) {
                float v = kUnchanged;
                EXPECT_EQ(memory_input::read_statement(input, &v, 1), c.statuses[i])
                    << c.name << ", statement " << i << ", capacity " << capacity;
                EXPECT_EQ(bits(v), bits(c.values[i]))
                    << c.name << ", statement " << i << ", capacity " << capacity;
            }
        }
    }
}

// The literals here carry the s suffix, which keeps their full length: "1 \0 2\n"s holds six
// bytes, where a plain literal turned into a string would end after two.
TEST(Statement, BytesTheTableCannotSpell) {
    const struct {
        std::string file;
        float y;
        std::int32_t status;
    } cases[] = {
        {"1 \0 2\n"s, kUnchanged, 59},  // a NUL byte is a character of a numeric token
        {"1 2\0\n"s, kUnchanged, 59},
        {"1\t2\0"s, kUnchanged, 59},
    };
    for (const auto& c : cases) {
        MemoryInput input(c.file, 4);
        float v[2] = {kUnchanged, kUnchanged};
        EXPECT_EQ(memory_input::read_statement(input, v, 2), c.status);
        // The fault lies in the second token, so the 1 stored before it must survive the error.
        EXPECT_EQ(v[0], 1.0f);
        EXPECT_EQ(bits(v[1]), bits(c.y));
    }
}

// A repeat count has to last from one variable to the next within a statement. In "2*, 9" the
// count gives null values to the first two, the comma closes that item, and 9 goes to the third.
// In "1 / 3\n4\n" the slash leaves both remaining variables alone with status 0.
TEST(Statement, ThreeVariablesShareRepeatsAndSlash) {
    const struct {
        const char* file;
        float v[3];
        std::int32_t status;
    } cases[] = {
        {"3*2.5\n", {2.5f, 2.5f, 2.5f}, 0},
        {"2*1 7\n", {1.0f, 1.0f, 7.0f}, 0},
        {"1,,3\n", {1.0f, kUnchanged, 3.0f}, 0},
        {"1 / 3\n4\n", {1.0f, kUnchanged, kUnchanged}, 0},
        {"2*, 9\n", {kUnchanged, kUnchanged, 9.0f}, 0},
        {"1\n2\n3 4\n", {1.0f, 2.0f, 3.0f}, 0},
        {"(1,2),(3,4) 5\n", {1.0f, 3.0f, 5.0f}, 0},
    };
    for (const auto& c : cases) {
        MemoryInput input(c.file, 3);
        float v[3] = {kUnchanged, kUnchanged, kUnchanged};
        EXPECT_EQ(memory_input::read_statement(input, v, 3), c.status) << c.file;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(bits(v[i]), bits(c.v[i])) << c.file << " variable " << i;
    }
}

// Records as they are delivered, for every capacity.
std::vector<std::string> all_records(MemoryInput& input, std::int32_t& final_status) {
    // Reads records directly, below the level of statements, until a nonzero status, which is
    // handed back through final_status.
    std::vector<std::string> out;
    for (;;) {
        final_status = records::status_number(records::deliver_record(*input.state, input.file.source()));
        if (final_status != 0) return out;
        // Copied out, since the next delivery sets the record's bounds anew. The end is exclusive,
        // and passing a length keeps NUL bytes inside a record.
        out.emplace_back(input.state->buffer + input.state->record_start,
                         input.state->record_end - input.state->record_start);
    }
}

// One carriage return is dropped, and only directly before a line feed or the end of the file:
// "a\r\r\n" gives "a\r", and "a\rb\rc\r" is a single record that loses its last one. A final line
// feed does not open another, empty record.
TEST(Records, SplitAtLineFeedsDroppingOneCarriageReturn) {
    const struct {
        std::string file;
        std::vector<std::string> records;
    } cases[] = {
        {"", {}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\r\n", {"a\r"}},
        {"a\rb\rc\r", {"a\rb\rc"}},
        {"\n\n", {"", ""}},
        {"a\r", {"a"}},
        {"x\t\0\xFF\n"s, {"x\t\0\xFF"s}},
        {"a\n\x1A", {"a"}},  // the lone byte 26 ends the input
        {"\x1A"
         "a\n\x1A\r\nb\n",
         {"\x1A"
          "a"}},  // only a record of it alone does
        {std::string(5000, 'z') + "\nq", {std::string(5000, 'z'), "q"}},
    };
    for (std::size_t capacity : kCapacities) {
        for (const auto& c : cases) {
            MemoryInput input(c.file, capacity);
            std::int32_t status = 0;
            EXPECT_EQ(all_records(input, status), c.records) << "capacity " << capacity;
            EXPECT_EQ(status, -1);
        }
    }
}

// The single record is 100001 bytes with its line feed. If each read fills the buffer, capacities
// of 8192, 16384, 32768, 65536 and 131072 take five reads, and one more finds the end, well under
// the bound of 10.
TEST(Records, FetchInBlocksNotBytes) {
    MemoryInput input(std::string(100000, '1') + "\n", records::kInputBufferCapacity);
    std::int32_t status = 0;
    ASSERT_EQ(all_records(input, status).size(), 1u);
    // 8192 bytes, then doubling: a handful of reads, never one per byte.
    EXPECT_LT(input.file.reads, 10);
}

TEST(Records, FailedReadIsStatus39) {
    MemoryInput input("1 2\n", 8);
    // Set before the first statement, so no byte is ever delivered and the failure cannot be
    // mistaken for an end of file, which would be -1.
    input.file.fail = true;
    float v[2] = {kUnchanged, kUnchanged};
    EXPECT_EQ(memory_input::read_statement(input, v, 2), 39);
    EXPECT_EQ(v[0], kUnchanged);
}

TEST(Records, BufferThatCannotGrowIsStatus41) {
    // Held for the whole test, because the ceiling matters when the buffer grows, long after the
    // state is created. MemoryInput would not do here: it puts the real limits back at the end of
    // its constructor.
    const memory_input::InputBufferLimits limits(8, 64);
    records::InputState* state = records::create_input_state();
    ASSERT_NE(state, nullptr);
    memory_input::MemoryFile file{"1 2\n" + std::string(100, '3') + "\n4\n"};
    records::FreeReadStatement statement;
    float v = kUnchanged;
    ASSERT_EQ(records::start_statement(statement, *state, file.source()), records::ReadStatus::ok);
    EXPECT_EQ(records::read_next_value(statement, v, true), records::ReadStatus::ok);
    EXPECT_EQ(v, 1.0f);
    // The next record is 100 digits, which cannot fit under the ceiling of 64 bytes, so the
    // failure comes from starting the statement, before any value is asked for.
    EXPECT_EQ(records::start_statement(statement, *state, file.source()), records::ReadStatus::no_memory);
    EXPECT_FALSE(statement.active);
    records::release_input_state(state);
}

// The question must be answered from the bytes already buffered and the file's position. It is
// true only if nothing at all follows the record just read, so false does not promise another
// value: "1 2\r\n\r\n" gives false, yet the next statement ends with -1.
TEST(EndOfFileTest, FromTheReadAheadAlone) {
    const struct {
        std::string file;
        bool after_one_read;
        std::int32_t next_status;
    } cases[] = {
        {"1 2\r\n", true, -1},     {"1 2", true, -1},          {"1 2\r\n\r\n", false, -1},
        {"1 2\r\n   ", false, -1}, {"1 2\r\n\x1A", false, -1}, {"1 2\r\n3 4\r\n", false, 0},
    };
    for (std::size_t capacity : kCapacities) {
        for (const auto& c : cases) {
            MemoryInput input(c.file, capacity);
            float v[2] = {kUnchanged, kUnchanged};
            ASSERT_EQ(memory_input::read_statement(input, v, 2), 0);
            const std::size_t position = input.file.position;
            EXPECT_EQ(input.eof_test(), c.after_one_read) << "capacity " << capacity;
            EXPECT_EQ(input.file.position, position);  // nothing read
            // Run after the question, this also shows that asking did not consume or disturb
            // anything.
            EXPECT_EQ(memory_input::read_statement(input, v, 2), c.next_status);
            if (c.next_status == -1) {
                EXPECT_TRUE(input.eof_test());
            }
        }
    }
    // True before any statement has run, since position and size are both 0.
    MemoryInput empty("", 8);
    EXPECT_TRUE(empty.eof_test());
}

TEST(EndOfFileTest, StaysTrueAfterEndOfFile) {
    MemoryInput input("1\n\n", 8192);
    float v = kUnchanged;
    ASSERT_EQ(memory_input::read_statement(input, &v, 1), 0);
    ASSERT_EQ(memory_input::read_statement(input, &v, 1), -1);
    // The position is 3 and the size is now 5, so comparing the two would say that there is more
    // to read; the answer has to come from the end remembered in the state.
    input.file.bytes += "5\n";  // the file grows, the flag stays
    EXPECT_TRUE(input.eof_test());
}

}  // namespace
