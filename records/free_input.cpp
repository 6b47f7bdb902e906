// Free-format input on units: the unit's input state lives in its
// record_state, its bytes come from the frame's read primitives, and failures
// of statements without a read status go to the diagnostics.
#include "records/free_input.h"

#include "frame/diagnostics.h"
#include "records/input_records.h"
#include "records/input_scan.h"

namespace records {
namespace {

constexpr std::int32_t kRecordTooLong = 22;

frame::ReadOutcome read_from_unit(void* context, char* into, std::size_t wanted, std::size_t& delivered) {
    return frame::read_bytes(*static_cast<frame::Unit*>(context), into, wanted, delivered);
}

ByteSource unit_source(frame::Unit& unit) { return {&read_from_unit, &unit}; }

// The unit's input state, made on first use; nullptr when memory is short.
InputState* input_state_of(frame::Unit& unit) {
    if (unit.record_state == nullptr) {
        unit.record_state = create_input_state();
        if (unit.record_state == nullptr) return nullptr;
        unit.release_record_state = &release_input_state;
    }
    return static_cast<InputState*>(unit.record_state);
}

frame::DiagnosticCode diagnostic_for(std::int32_t status) {
    switch (status) {
        case kReadEndOfFile: return frame::diag::end_of_file_during_read;
        case 22: return frame::diag::input_record_too_long;
        case 39: return frame::diag::read_error;
        case 59: return frame::diag::syntax_error;
        default: return frame::diag::input_conversion;
    }
}

// The statement is over: the unit is released, and without a read status a
// failure becomes its diagnostic.
std::int32_t finish(FreeReadStatement& statement, std::int32_t status) {
    frame::Unit& unit = *statement.unit;
    frame::end_statement(unit);
    if (status != kReadOk && !statement.status_requested) {
        frame::report_io_error(diagnostic_for(status), unit, false);
    }
    // A failure returned as a status prints nothing, so a platform error
    // number it left must not surface in some later diagnostic of the unit.
    if (status != kReadOk) unit.platform_error = 0;
    return status;
}

}  // namespace

std::int32_t next_input_record(frame::Unit& unit) {
    InputState* input = input_state_of(unit);
    if (input == nullptr) return kRecordTooLong;
    return deliver_record(*input, unit_source(unit));
}

bool eof_test(std::int32_t unit_number) {
    frame::Unit* unit = frame::find_unit(unit_number);
    if (unit == nullptr || !unit->connected) {
        frame::issue_diagnostic(frame::diag::unknown_unit);
        return true;
    }
    // A disk file is no terminal: known since the connection, no need to ask.
    if (!unit->disk_file && frame::is_terminal(*unit)) {
        frame::issue_diagnostic(frame::diag::eof_on_terminal);
        return true;
    }
    frame::begin_statement(*unit);
    // Before the first read the unit has no input state: nothing is pending.
    static const InputState kNothingRead{};
    const auto* state = static_cast<const InputState*>(unit->record_state);
    const InputState& input = state != nullptr ? *state : kNothingRead;
    // Bytes of the file still in the read-ahead are more input, whatever the
    // file has become since; and once a statement met the end, the answer
    // stays. Only an empty read-ahead needs the platform's positions.
    if (input.end_of_file || pending_file_bytes(input) > 0) {
        frame::end_statement(*unit);
        return input.end_of_file;
    }
    std::int64_t position = 0;
    std::int64_t size = 0;
    // Where the platform cannot tell, the answer is no: the next read finds
    // out. The test reports nothing, so it leaves no platform error behind.
    const std::uint32_t platform_error = unit->platform_error;
    const bool answer = frame::read_position(*unit, position) && frame::current_file_size(*unit, size) &&
                        input_exhausted(input, position, size);
    unit->platform_error = platform_error;
    frame::end_statement(*unit);
    return answer;
}

std::int32_t free_read_begin(FreeReadStatement& statement, std::int32_t unit_number, bool status_requested) {
    statement.status_requested = status_requested;
    statement.active = false;
    frame::Unit* unit = frame::find_unit(unit_number);
    if (unit == nullptr || !unit->connected) {
        statement.unit = nullptr;
        statement.error = static_cast<std::int32_t>(frame::message_number(frame::diag::unknown_unit));
        if (!status_requested) frame::issue_diagnostic(frame::diag::unknown_unit);  // ends the program
        return statement.error;
    }
    statement.unit = unit;
    frame::begin_statement(*unit);
    InputState* input = input_state_of(*unit);
    if (input == nullptr) {
        statement.error = kRecordTooLong;
        return finish(statement, kRecordTooLong);
    }
    const std::int32_t status = start_statement(statement, *input, unit_source(*unit));
    if (status != kReadOk) return finish(statement, status);
    return kReadOk;
}

std::int32_t free_read_item(FreeReadStatement& statement, float& variable, bool last) {
    if (!statement.active) return statement.error;
    const std::int32_t status = read_next_value(statement, variable, last);
    if (!statement.active) return finish(statement, status);
    return status;
}

}  // namespace records
