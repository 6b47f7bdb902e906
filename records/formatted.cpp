#include "records/formatted.h"

#include <cstdlib>
#include <cstring>

#include "frame/diagnostics.h"
#include "records/render.h"

namespace records {

namespace {

// The buffer made to hold at least `needed` columns, new room blank.
bool grow_room(RecordBuffer& record, std::size_t needed) {
    if (record.capacity == 0 && needed <= kRecordInlineCapacity) {
        record.bytes = record.inline_bytes;
        record.capacity = kRecordInlineCapacity;
        std::memset(record.bytes, ' ', record.capacity);
        return true;
    }
    std::size_t capacity = record.capacity == 0 ? 1 : record.capacity;
    while (capacity < needed) capacity *= 2;
    const bool was_inline = record.bytes == record.inline_bytes;
    char* grown = static_cast<char*>(std::realloc(was_inline ? nullptr : record.bytes, capacity));
    if (grown == nullptr) return false;
    if (was_inline) std::memcpy(grown, record.inline_bytes, record.capacity);
    std::memset(grown + record.capacity, ' ', capacity - record.capacity);
    record.bytes = grown;
    record.capacity = capacity;
    return true;
}

// Makes the buffer hold at least `needed` columns; new room is blank. Every
// field asks, and all but the first ask of a record find the room there.
inline bool ensure_room(RecordBuffer& record, std::size_t needed) {
    return needed <= record.capacity || grow_room(record, needed);
}

// The field of `width` columns at the current position, the buffer enlarged
// first; advances the position and the furthest column. Null when memory fails.
char* claim_field(RecordBuffer& record, std::size_t width) {
    if (!ensure_room(record, record.position + width)) return nullptr;
    char* field = record.bytes + record.position;
    record.position += width;
    if (record.position > record.furthest) record.furthest = record.position;
    return field;
}

BuildStatus put_field(RecordBuffer& record, const FieldDescriptor& field, const FormattedItem& item) {
    switch (field.kind) {
        case FieldKind::character: {
            if (item.type != ItemType::text) return BuildStatus::type_mismatch;
            char* out = claim_field(record, item.length);
            if (out == nullptr) return BuildStatus::out_of_memory;
            if (item.length > 0) std::memcpy(out, item.text, item.length);
            return BuildStatus::ok;
        }
        case FieldKind::integer: {
            if (item.type != ItemType::int32) return BuildStatus::type_mismatch;
            char* out = claim_field(record, static_cast<std::size_t>(field.width));
            if (out == nullptr) return BuildStatus::out_of_memory;
            // Overflow shows as asterisks; conversion errors are not reported here.
            render_integer(item.integer, field.width, field.digits, out);
            return BuildStatus::ok;
        }
        case FieldKind::exponent: {
            if (item.type != ItemType::real32) return BuildStatus::type_mismatch;
            char* out = claim_field(record, static_cast<std::size_t>(field.width));
            if (out == nullptr) return BuildStatus::out_of_memory;
            render_fraction_exponent(item.real, field.width, field.digits, out);
            return BuildStatus::ok;
        }
        case FieldKind::blank_column:
            break;
    }
    return BuildStatus::ok;
}

// An item its field cannot convert (the program never passes one) is an
// output conversion error; a buffer that cannot grow is the record overflow.
void report_build_failure(frame::Unit& unit, BuildStatus status) {
    const frame::DiagnosticCode code =
        status == BuildStatus::type_mismatch ? frame::diag::output_conversion : frame::diag::record_overflow;
    frame::report_io_error(code, unit, false);
}

}  // namespace

void release_record(RecordBuffer& record) {
    if (record.bytes != record.inline_bytes) std::free(record.bytes);
    record.bytes = nullptr;
    record.capacity = record.position = record.furthest = 0;
}

BuildStatus build_formatted_record(const FieldDescriptor* layout, std::size_t field_count,
                                   const FormattedItem* items, std::size_t item_count,
                                   std::size_t initial_capacity, RecordBuffer& record) {
    record.bytes = nullptr;
    record.capacity = record.position = record.furthest = 0;
    if (!ensure_room(record, initial_capacity)) return BuildStatus::out_of_memory;
    std::size_t next_item = 0;
    for (std::size_t f = 0; f < field_count; ++f) {
        const FieldDescriptor& field = layout[f];
        for (int r = 0; r < field.repeat; ++r) {
            if (field.kind == FieldKind::blank_column) {
                // The column passed over keeps its blank and does not lengthen
                // the record; only the room for the move is made.
                if (!ensure_room(record, record.position + 1)) return BuildStatus::out_of_memory;
                ++record.position;
                continue;
            }
            // The record ends at the first field left without an item.
            if (next_item == item_count) return BuildStatus::ok;
            const BuildStatus status = put_field(record, field, items[next_item++]);
            if (status != BuildStatus::ok) return status;
        }
    }
    return BuildStatus::ok;
}

void write_formatted_record(frame::Unit& unit, const FieldDescriptor* layout, std::size_t field_count,
                            const FormattedItem* items, std::size_t item_count) {
    frame::begin_statement(unit);
    RecordBuffer record;
    const std::size_t initial = unit.record_length > 0 ? static_cast<std::size_t>(unit.record_length)
                                                        : static_cast<std::size_t>(frame::kDefaultRecordLength);
    const BuildStatus status = build_formatted_record(layout, field_count, items, item_count, initial, record);
    if (status != BuildStatus::ok) {
        release_record(record);
        frame::end_statement(unit);
        report_build_failure(unit, status);
        return;
    }
    frame::put_record(unit, record.bytes, record.furthest);
    release_record(record);
    frame::end_statement(unit);
}

}  // namespace records
