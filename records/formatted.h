// Formatted records: a fixed layout of fields and a list of items become one
// record, assembled whole (of any length) and then handed to the unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/unit.h"

namespace records {

enum class FieldKind : std::uint8_t {
    blank_column,  // moves one column on, takes no item
    character,     // a text item; without width the field is as wide as the text
    integer,       // a 32-bit item, width w, at least m digits
    exponent,      // a single-precision item, width w, d significant digits: 0.D...E+xx
};

struct FieldDescriptor {
    FieldKind kind;
    int repeat = 1;  // consecutive fields of this description
    int width = 0;   // unused for blank columns and character fields without width
    int digits = 0;  // m for the integer field, d for the exponent field
};

constexpr FieldDescriptor blank_column() { return {FieldKind::blank_column, 1, 0, 0}; }
constexpr FieldDescriptor character_field() { return {FieldKind::character, 1, 0, 0}; }
constexpr FieldDescriptor integer_field(int w, int m) { return {FieldKind::integer, 1, w, m}; }
constexpr FieldDescriptor exponent_field(int repeat, int w, int d) {
    return {FieldKind::exponent, repeat, w, d};
}

enum class ItemType : std::uint8_t { text, int32, real32 };

struct FormattedItem {
    ItemType type;
    const char* text = nullptr;
    std::size_t length = 0;
    std::int32_t integer = 0;
    float real = 0.0f;
};

constexpr FormattedItem text_item(const char* text, std::size_t length) {
    return {ItemType::text, text, length, 0, 0.0f};
}
constexpr FormattedItem int32_item(std::int32_t value) { return {ItemType::int32, nullptr, 0, value, 0.0f}; }
constexpr FormattedItem real32_item(float value) { return {ItemType::real32, nullptr, 0, 0, value}; }

// The columns a record buffer holds within itself: a record no longer than
// this (every record the program writes but the log's header) is built
// without asking the C library for storage.
inline constexpr std::size_t kRecordInlineCapacity = 256;

// A record under construction: blank-filled, growing as fields need room.
struct RecordBuffer {
    char* bytes = nullptr;     // inline_bytes, or storage of its own once longer
    std::size_t capacity = 0;
    std::size_t position = 0;  // the current column, counted from 0
    std::size_t furthest = 0;  // columns written so far: the record's length
    char inline_bytes[kRecordInlineCapacity];
};

enum class BuildStatus : std::uint8_t {
    ok,
    type_mismatch,      // an item of the wrong type for its field
    out_of_memory,      // the buffer could not grow
};

// Walks the layout once, rendering one item per value-taking field; a list
// that runs out ends the record at the first field left without one. The
// buffer starts with room for `initial_capacity` columns. On success the
// record is bytes[0 .. furthest); the caller releases it with release_record.
BuildStatus build_formatted_record(const FieldDescriptor* layout, std::size_t field_count,
                                   const FormattedItem* items, std::size_t item_count,
                                   std::size_t initial_capacity, RecordBuffer& record);
void release_record(RecordBuffer& record);

// One formatted write statement on a connected unit: the record is built and
// then handed to the unit whole. Failures are diagnostics that end the program.
void write_formatted_record(frame::Unit& unit, const FieldDescriptor* layout, std::size_t field_count,
                            const FormattedItem* items, std::size_t item_count);

}  // namespace records
