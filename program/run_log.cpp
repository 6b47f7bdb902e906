/*
 * Appends one run record to the log, and computes without writing how many bytes that record
 * takes. The calls in append_run_record set the order in the file: a header, the data count and
 * its points, the interpolated count and its points, then a closing record. Header and points go
 * through fixed layouts, the counts and the closing record through the free-format writer.
 * run_record_bytes adds up the same parts separately, so a change to what is written must be made
 * there too.
 */
#include "program/run_log.h"

#include <cstddef>
#include <iterator>

#include "frame/unit.h"
#include "program/run_facts.h"
#include "records/formatted.h"
#include "records/free_output.h"
#include "records/layouts.h"

namespace program {
namespace {

constexpr char kDataSet[] = "DATA SET:";
constexpr char kDataCount[] = "NUMBER OF DATA=";
constexpr char kInterpolatedCount[] = "NUMBER OF INTERPOLATED DATA=";
// Every record ends with CR LF.
constexpr std::int64_t kRecordEnd = 2;

// " DATA SET:" and the whole name field, trailing blanks included.
constexpr records::FieldDescriptor kHeaderLayout[] = {
    records::blank_column(),
    records::character_field(),
    records::character_field(),
};

// " nnn  0.dddddddE+xx  0.dddddddE+xx": the point number from 000, then x and y.
constexpr records::FieldDescriptor kPointLayout[] = {
    records::blank_column(),
    records::integer_field(records::kLogPointNumber),
    records::exponent_field(2, records::kLogReal),
};

void write_header(frame::Unit& log) {
    // Two items serve three descriptors, since the blank column takes none. The label's size drops
    // its terminating null; the name field has none, so its full size is passed.
    const records::FormattedItem items[] = {
        records::text_item(kDataSet, sizeof kDataSet - 1),
        records::text_item(kDataFileField.data(), kDataFileField.size()),
    };
    records::write_formatted_record(log, kHeaderLayout, std::size(kHeaderLayout), items, std::size(items));
}

void write_count(frame::Unit& log, const char* label, std::size_t label_length, std::int32_t count) {
    records::FreeFormatWriter record(log);
    record.put_text(label, label_length);
    record.put_int32(count);
    record.finish();
}

void write_points(frame::Unit& log, const float* abscissae, const float* ordinates, std::int32_t count) {
    // The printed number is I - 1: a full array of 100 points runs from 000 to 099. A count of 0
    // writes nothing.
    for (std::int32_t I = 1; I <= count; ++I) {
        const records::FormattedItem items[] = {
            records::int32_item(I - 1),
            records::real32_item(abscissae[I - 1]),
            records::real32_item(ordinates[I - 1]),
        };
        records::write_formatted_record(log, kPointLayout, std::size(kPointLayout), items, std::size(items));
    }
}

// A count record as the free-format writer lays it: its opening blank, the
// label, the integer's field, all on one line.
constexpr std::int64_t count_record_bytes(std::size_t label_length) {
    // For kDataCount, 15 characters long, this is 1 + 15 + 2 = 18 bytes plus the integer's width.
    return 1 + static_cast<std::int64_t>(label_length) + records::kFreeFormatInteger.width + kRecordEnd;
}
// Testing the longer label covers kDataCount as well. The line end is taken off because only the
// text has to fit the width.
static_assert(count_record_bytes(sizeof kInterpolatedCount - 1) - kRecordEnd <= frame::kFreeLineWidth,
              "a count record is one line");

// A formatted record's bytes: its fields' reach, whatever the values.
std::int64_t formatted_record_bytes(const records::FieldDescriptor* layout, std::size_t field_count,
                                    const records::FormattedItem* items, std::size_t item_count) {
    std::size_t reach = 0;
    std::size_t length = 0;
    records::formatted_detail::measure(layout, field_count, items, item_count, reach, length);
    return static_cast<std::int64_t>(length) + kRecordEnd;
}

}  // namespace

std::int64_t run_record_bytes(std::int32_t N, std::int32_t NI) {
    const records::FormattedItem header[] = {
        records::text_item(kDataSet, sizeof kDataSet - 1),
        records::text_item(kDataFileField.data(), kDataFileField.size()),
    };
    // Zeros can stand for every point because the field widths don't depend on the values, so one
    // measured record is multiplied by N and by NI.
    const records::FormattedItem point[] = {records::int32_item(0), records::real32_item(0.0f),
                                            records::real32_item(0.0f)};
    const std::int64_t point_bytes =
        formatted_record_bytes(kPointLayout, std::size(kPointLayout), point, std::size(point));
    // The closing record is a single blank.
    const std::int64_t closing = 1 + kRecordEnd;
    return formatted_record_bytes(kHeaderLayout, std::size(kHeaderLayout), header, std::size(header)) +
           count_record_bytes(sizeof kDataCount - 1) + N * point_bytes +
           count_record_bytes(sizeof kInterpolatedCount - 1) + NI * point_bytes + closing;
}

void append_run_record(const float* X, const float* Y, std::int32_t N, const float* XI, const float* YI,
                       std::int32_t NI) {
    frame::connect_unit(kLogUnit, kLogFile, sizeof kLogFile - 1, frame::ConnectMode::append);
    frame::Unit& log = *frame::find_unit(kLogUnit);
    write_header(log);
    write_count(log, kDataCount, sizeof kDataCount - 1, N);
    write_points(log, X, Y, N);
    write_count(log, kInterpolatedCount, sizeof kInterpolatedCount - 1, NI);
    write_points(log, XI, YI, NI);
    // With no item put, the record holds just its opening blank: the 1 + 2 bytes counted as
    // closing in run_record_bytes.
    records::FreeFormatWriter closing(log);
    closing.finish();
    frame::disconnect_unit(kLogUnit);
}

}  // namespace program
