// Formatted records: a fixed layout of fields and a list of items become one
// record, assembled whole (of any length) and then handed to the unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "frame/compiler.h"
#include "frame/unit.h"
#include "records/layouts.h"
#include "records/render.h"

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
constexpr FieldDescriptor integer_field(const IntegerLayout& layout) {
    return integer_field(layout.width, layout.min_digits);
}
constexpr FieldDescriptor exponent_field(int repeat, const FractionExponentLayout& layout) {
    return exponent_field(repeat, layout.width, layout.digits);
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

// A record under construction, growing as fields need room. Every column
// before the current one and before the furthest one has been written.
struct RecordBuffer {
    char* bytes = nullptr;  // inline_bytes, or storage of its own once longer
    std::size_t capacity = 0;
    std::size_t position = 0;  // the current column, counted from 0
    std::size_t furthest = 0;  // columns written so far: the record's length
    char inline_bytes[kRecordInlineCapacity];
};

enum class BuildStatus : std::uint8_t {
    ok,
    type_mismatch,  // an item of the wrong type for its field
    out_of_memory,  // the buffer could not grow
};

// Walks the layout once, rendering one item per value-taking field; a list
// that runs out ends the record at the first field left without one. The
// buffer starts with room for `initial_capacity` columns. On success the
// record is bytes[0 .. furthest); the caller releases it with release_record.
BuildStatus build_formatted_record(const FieldDescriptor* layout, std::size_t field_count,
                                   const FormattedItem* items, std::size_t item_count,
                                   std::size_t initial_capacity, RecordBuffer& record);
void release_record(RecordBuffer& record);

// ---- The walk, inline --------------------------------------------------------

namespace formatted_detail {

// The buffer made to hold at least `needed` columns (out of line: only the
// log's header and longer records ask).
bool grow_room(RecordBuffer& record, std::size_t needed);
// The diagnostic of a record that could not be built, its buffer released.
void fail_statement(frame::Unit& unit, RecordBuffer& record, BuildStatus status);

FRAME_ALWAYS_INLINE bool ensure_room(RecordBuffer& record, std::size_t needed) {
    return needed <= record.capacity || grow_room(record, needed);
}

// The field of `width` columns at the current position, the buffer enlarged
// first; advances the position and the furthest column. Null when memory fails.
FRAME_ALWAYS_INLINE char* claim_field(RecordBuffer& record, std::size_t width) {
    if (!ensure_room(record, record.position + width)) return nullptr;
    char* field = record.bytes + record.position;
    record.position += width;
    if (record.position > record.furthest) record.furthest = record.position;
    return field;
}

// Whether the item has the type its field takes.
FRAME_ALWAYS_INLINE bool item_fits(const FieldDescriptor& field, const FormattedItem& item) {
    switch (field.kind) {
        case FieldKind::character: return item.type == ItemType::text;
        case FieldKind::integer: return item.type == ItemType::int32;
        case FieldKind::exponent: return item.type == ItemType::real32;
        case FieldKind::blank_column: break;
    }
    return true;
}

// The columns a field takes for its item: a character field as many as the
// text has, the others their width.
FRAME_ALWAYS_INLINE std::size_t columns_of(const FieldDescriptor& field, const FormattedItem& item) {
    return field.kind == FieldKind::character ? item.length : static_cast<std::size_t>(field.width);
}

// The item's text in the field's columns from `out` on.
FRAME_ALWAYS_INLINE void render_item(const FieldDescriptor& field, const FormattedItem& item, char* out) {
    switch (field.kind) {
        case FieldKind::character:
            if (item.length > 0) std::memcpy(out, item.text, item.length);
            break;
        case FieldKind::integer:
            // Overflow shows as asterisks; conversion errors are not reported here.
            render_integer(item.integer, field.width, field.digits, out);
            break;
        case FieldKind::exponent: render_fraction_exponent(item.real, field.width, field.digits, out); break;
        case FieldKind::blank_column: break;
    }
}

FRAME_ALWAYS_INLINE BuildStatus put_field(RecordBuffer& record, const FieldDescriptor& field,
                                          const FormattedItem& item) {
    if (field.kind == FieldKind::blank_column) return BuildStatus::ok;
    if (!item_fits(field, item)) return BuildStatus::type_mismatch;
    char* out = claim_field(record, columns_of(field, item));
    if (out == nullptr) return BuildStatus::out_of_memory;
    render_item(field, item, out);
    return BuildStatus::ok;
}

// Visits the layout's fields in order, each repeat on its own: `blank()` for
// a blank column, `item(field, item)` for a field and its item. The walk ends
// at the first field left without an item (the record ends there) or at the
// first visit that answers false; true unless a visit did.
template <typename Blank, typename Item>
FRAME_ALWAYS_INLINE bool walk_fields(const FieldDescriptor* layout, std::size_t field_count,
                                     const FormattedItem* items, std::size_t item_count, Blank&& blank,
                                     Item&& item) {
    std::size_t next_item = 0;
    FRAME_UNROLL_8
    for (std::size_t f = 0; f < field_count; ++f) {
        const FieldDescriptor& field = layout[f];
        FRAME_UNROLL_8
        for (int r = 0; r < field.repeat; ++r) {
            if (field.kind == FieldKind::blank_column) {
                if (!blank()) return false;
                continue;
            }
            if (next_item == item_count) return true;
            if (!item(field, items[next_item++])) return false;
        }
    }
    return true;
}

// The columns the record's fields reach and the record's length, when every
// item has the type of its field; false otherwise. A constant layout folds
// this into two constants.
FRAME_ALWAYS_INLINE bool measure(const FieldDescriptor* layout, std::size_t field_count,
                                 const FormattedItem* items, std::size_t item_count, std::size_t& reach,
                                 std::size_t& length) {
    std::size_t position = 0;
    std::size_t furthest = 0;
    const bool fits = walk_fields(
        layout, field_count, items, item_count,
        [&]() FRAME_ALWAYS_INLINE_LAMBDA {
            ++position;
            return true;
        },
        [&](const FieldDescriptor& field, const FormattedItem& item) FRAME_ALWAYS_INLINE_LAMBDA {
            if (!item_fits(field, item)) return false;
            position += columns_of(field, item);
            if (position > furthest) furthest = position;
            return true;
        });
    reach = position;
    length = furthest;
    return fits;
}

// The fields laid out from `out` on, once the record is known to have room
// for them all: no check between two fields.
FRAME_ALWAYS_INLINE void lay_out(const FieldDescriptor* layout, std::size_t field_count,
                                 const FormattedItem* items, std::size_t item_count, char* out) {
    walk_fields(
        layout, field_count, items, item_count,
        [&]() FRAME_ALWAYS_INLINE_LAMBDA {
            *out++ = ' ';
            return true;
        },
        [&](const FieldDescriptor& field, const FormattedItem& item) FRAME_ALWAYS_INLINE_LAMBDA {
            render_item(field, item, out);
            out += columns_of(field, item);
            return true;
        });
}

// New room is not blanked: every column up to the current position has been
// written, a blank column with its blank. A record whose fields all take
// their items and fit the room it starts with is laid out in one go; any
// other is walked field by field, so that the first field to fail names the
// failure.
FRAME_ALWAYS_INLINE BuildStatus build(const FieldDescriptor* layout, std::size_t field_count,
                                      const FormattedItem* items, std::size_t item_count,
                                      std::size_t initial_capacity, RecordBuffer& record) {
    record.bytes = record.inline_bytes;
    record.capacity = kRecordInlineCapacity;
    record.position = record.furthest = 0;
    if (!ensure_room(record, initial_capacity)) return BuildStatus::out_of_memory;
    std::size_t reach = 0;
    std::size_t length = 0;
    if (measure(layout, field_count, items, item_count, reach, length) && reach <= record.capacity) {
        lay_out(layout, field_count, items, item_count, record.bytes);
        record.position = reach;
        record.furthest = length;
        return BuildStatus::ok;
    }
    BuildStatus status = BuildStatus::ok;
    walk_fields(
        layout, field_count, items, item_count,
        [&]() FRAME_ALWAYS_INLINE_LAMBDA {
            // The column passed over holds a blank but does not lengthen the
            // record.
            if (!ensure_room(record, record.position + 1)) {
                status = BuildStatus::out_of_memory;
                return false;
            }
            record.bytes[record.position++] = ' ';
            return true;
        },
        [&](const FieldDescriptor& field, const FormattedItem& item) FRAME_ALWAYS_INLINE_LAMBDA {
            status = put_field(record, field, item);
            return status == BuildStatus::ok;
        });
    return status;
}

}  // namespace formatted_detail

FRAME_ALWAYS_INLINE void write_formatted_record(frame::Unit& unit, const FieldDescriptor* layout,
                                                std::size_t field_count, const FormattedItem* items,
                                                std::size_t item_count) {
    frame::begin_statement(unit);
    RecordBuffer record;
    const std::size_t initial =
        static_cast<std::size_t>(unit.record_length > 0 ? unit.record_length : frame::kDefaultRecordLength);
    const BuildStatus status =
        formatted_detail::build(layout, field_count, items, item_count, initial, record);
    if (status != BuildStatus::ok) {
        formatted_detail::fail_statement(unit, record, status);
        return;
    }
    if (record.bytes == record.inline_bytes) [[likely]] {
        frame::put_final_record(unit, record.bytes, record.furthest);
        return;
    }
    // A record in storage of its own (the log's header) is let go of before
    // a refused write ends the process, so that no run leaves it behind.
    const bool written = frame::put_final_record_or_hold(unit, record.bytes, record.furthest);
    release_record(record);
    if (!written) frame::report_refused_record(unit);
}

// A refused record ends the process while its buffer is alive: on a platform
// that ends a run by going back to its caller, it must leave nothing to
// destroy (storage of its own is let go of before, see above).
static_assert(std::is_trivially_destructible_v<RecordBuffer>);

}  // namespace records
