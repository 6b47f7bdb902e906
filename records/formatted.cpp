#include "records/formatted.h"

#include <cstdlib>
#include <cstring>

#include "frame/diagnostics.h"
#include "records/render.h"

namespace records {

namespace formatted_detail {

// Only the columns written so far are kept when the buffer moves.
bool grow_room(RecordBuffer& record, std::size_t needed) {
    std::size_t capacity = record.capacity;
    while (capacity < needed) capacity *= 2;
    const bool was_inline = record.bytes == record.inline_bytes;
    char* grown = static_cast<char*>(std::realloc(was_inline ? nullptr : record.bytes, capacity));
    if (grown == nullptr) return false;
    const std::size_t written = record.position > record.furthest ? record.position : record.furthest;
    if (was_inline && written > 0) std::memcpy(grown, record.inline_bytes, written);
    record.bytes = grown;
    record.capacity = capacity;
    return true;
}

}  // namespace formatted_detail

namespace {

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
    return formatted_detail::build(layout, field_count, items, item_count, initial_capacity, record);
}

void formatted_detail::fail_statement(frame::Unit& unit, RecordBuffer& record, BuildStatus status) {
    release_record(record);
    frame::end_statement(unit);
    report_build_failure(unit, status);
}

}  // namespace records
