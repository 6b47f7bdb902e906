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
    static constexpr char kDataSet[] = "DATA SET:";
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
    for (std::int32_t I = 1; I <= count; ++I) {
        const records::FormattedItem items[] = {
            records::int32_item(I - 1),
            records::real32_item(abscissae[I - 1]),
            records::real32_item(ordinates[I - 1]),
        };
        records::write_formatted_record(log, kPointLayout, std::size(kPointLayout), items, std::size(items));
    }
}

}  // namespace

void append_run_record(const float* X, const float* Y, std::int32_t N, const float* XI, const float* YI,
                       std::int32_t NI) {
    static constexpr char kDataCount[] = "NUMBER OF DATA=";
    static constexpr char kInterpolatedCount[] = "NUMBER OF INTERPOLATED DATA=";
    frame::connect_unit(kLogUnit, kLogFile, sizeof kLogFile - 1, frame::ConnectMode::append);
    frame::Unit& log = *frame::find_unit(kLogUnit);
    write_header(log);
    write_count(log, kDataCount, sizeof kDataCount - 1, N);
    write_points(log, X, Y, N);
    write_count(log, kInterpolatedCount, sizeof kInterpolatedCount - 1, NI);
    write_points(log, XI, YI, NI);
    records::FreeFormatWriter closing(log);
    closing.finish();
    frame::disconnect_unit(kLogUnit);
}

}  // namespace program
