// korvante --check on bytes in memory: a unit connected to the bytes, read
// by the check's own reading, its messages and counts kept.
#include "check/check_bytes.h"

#include "frame/compiler.h"
#include "frame/unit.h"

namespace program::check {

FRAME_COLD BytesReading check_bytes(const InputShape& shape, std::string_view bytes, Messages& messages,
                                    StoredValues& stored) {
    BytesReading reading;
    stored = StoredValues{};
    Report report(shape.label, messages);
    const frame::Unit* taken = frame::find_unit(shape.unit);
    if ((taken != nullptr && taken->connected) ||
        frame::connect_unit_to_bytes(shape.unit, bytes.data(), bytes.size()).refusal !=
            frame::InspectRefusal::none) {
        report.whole_file("error", "the file cannot be read: its unit is taken");
        reading.input.forecast = InputForecast::cannot_connect;
    } else {
        read_connected_input(shape, report, reading.input, stored);
        std::uint32_t ignored = 0;
        frame::disconnect_inspected_unit(shape.unit, ignored);
    }
    report.finish();
    reading.errors = report.errors();
    reading.warnings = report.warnings();
    return reading;
}

}  // namespace program::check
