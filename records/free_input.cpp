// Free-format input on units: the unit's input state lives in its
// record_state, its bytes come from the frame's read primitives, and failures
// of statements without a read status go to the diagnostics.
#include "records/free_input.h"

#include "frame/diagnostics.h"
#include "records/input_records.h"
#include "records/input_scan.h"

namespace records {
namespace {

frame::ReadOutcome read_from_unit(void* context, char* into, std::size_t wanted, std::size_t& delivered) {
    return frame::read_bytes(*static_cast<frame::Unit*>(context), into, wanted, delivered);
}

ByteSource unit_source(frame::Unit& unit) { return {&read_from_unit, &unit, unit.disk_file}; }

// The unit's input state, made on first use; nullptr when memory is short.
InputState* input_state_of(frame::Unit& unit) {
    if (unit.record_state == nullptr) {
        unit.record_state = create_input_state();
        if (unit.record_state == nullptr) return nullptr;
        unit.release_record_state = &release_input_state;
    }
    return static_cast<InputState*>(unit.record_state);
}

// The diagnostic a failed statement raises when it asked for no status. Its
// number is the status's own, end of file apart.
frame::DiagnosticCode diagnostic_for(ReadStatus status) {
    switch (status) {
        case ReadStatus::end_of_file: return frame::diag::end_of_file_during_read;
        case ReadStatus::no_memory: return frame::diag::insufficient_memory;
        case ReadStatus::read_failed: return frame::diag::read_error;
        case ReadStatus::syntax: return frame::diag::syntax_error;
        case ReadStatus::unknown_unit: return frame::diag::unknown_unit;
        case ReadStatus::ok:
        case ReadStatus::conversion: break;
    }
    return frame::diag::input_conversion;
}

constexpr bool numbered_alike(ReadStatus status, frame::DiagnosticCode code) {
    return frame::message_number(code) == status_number(status);
}
static_assert(numbered_alike(ReadStatus::no_memory, frame::diag::insufficient_memory));
static_assert(numbered_alike(ReadStatus::read_failed, frame::diag::read_error));
static_assert(numbered_alike(ReadStatus::syntax, frame::diag::syntax_error));
static_assert(numbered_alike(ReadStatus::conversion, frame::diag::input_conversion));
static_assert(numbered_alike(ReadStatus::unknown_unit, frame::diag::unknown_unit));

// The statement is over: the unit is released, and without a read status a
// failure becomes its diagnostic.
ReadStatus finish(FreeReadStatement& statement, ReadStatus status) {
    frame::Unit& unit = *statement.unit;
    frame::end_statement(unit);
    if (status != ReadStatus::ok && !statement.status_requested) {
        frame::report_io_error(diagnostic_for(status), unit, false);
    }
    // A failure returned as a status prints nothing, so a platform error
    // number it left must not surface in some later diagnostic of the unit.
    if (status != ReadStatus::ok) unit.platform_error = 0;
    return status;
}

}  // namespace

ReadStatus next_input_record(frame::Unit& unit) {
    InputState* input = input_state_of(unit);
    if (input == nullptr) return ReadStatus::no_memory;
    return deliver_record(*input, unit_source(unit));
}

bool eof_test(std::int32_t unit_number) {
    frame::Unit* unit = frame::find_unit(unit_number);
    if (unit == nullptr || !unit->connected) {
        frame::issue_severe(frame::diag::unknown_unit);
    }
    // A disk file is no terminal: known since the connection, no need to ask.
    if (!unit->disk_file && frame::is_terminal(*unit)) {
        frame::issue_severe(frame::diag::eof_on_terminal);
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
    const bool sized = frame::read_position(*unit, position) && frame::current_file_size(*unit, size);
    bool answer = sized && input_exhausted(input, position, size);
    // A pipe has no size: only reading on tells whether its writer sends
    // more or has closed it. A read that fails is left to the next read.
    if (!sized && !unit->disk_file) {
        if (InputState* pipe_input = input_state_of(*unit))
            answer = fetch_ahead(*pipe_input, unit_source(*unit)) == ReadStatus::end_of_file;
    }
    unit->platform_error = platform_error;
    frame::end_statement(*unit);
    return answer;
}

RecordInView current_record(const frame::Unit& unit) {
    RecordInView view;
    const auto* input = static_cast<const InputState*>(unit.record_state);
    if (input == nullptr) return view;
    view.bytes = input->buffer + input->record_start;
    view.length = input->record_end - input->record_start;
    view.number = input->records_delivered;
    return view;
}

namespace {

// free_read_begin up to the statement's start: the unit found and held, its
// input state at hand; nullptr when the statement has already ended.
inline InputState* begin_on_unit(FreeReadStatement& statement, std::int32_t unit_number,
                                 bool status_requested) {
    statement.status_requested = status_requested;
    statement.active = false;
    frame::Unit* unit = frame::find_unit(unit_number);
    if (unit == nullptr || !unit->connected) {
        statement.unit = nullptr;
        statement.error = ReadStatus::unknown_unit;
        if (!status_requested) frame::issue_severe(diagnostic_for(statement.error));
        return nullptr;
    }
    statement.unit = unit;
    frame::begin_statement(*unit);
    InputState* input = input_state_of(*unit);
    if (input == nullptr) {
        statement.error = ReadStatus::no_memory;
        finish(statement, statement.error);
    }
    return input;
}

}  // namespace

ReadStatus free_read_begin(FreeReadStatement& statement, std::int32_t unit_number, bool status_requested) {
    InputState* input = begin_on_unit(statement, unit_number, status_requested);
    if (input == nullptr) return statement.error;
    const ReadStatus status = start_statement(statement, *input, unit_source(*statement.unit));
    if (status != ReadStatus::ok) return finish(statement, status);
    return ReadStatus::ok;
}

ReadStatus free_read_values(FreeReadStatement& statement, std::int32_t unit_number, float* const* variables,
                            int count, bool status_requested) {
    InputState* input = begin_on_unit(statement, unit_number, status_requested);
    if (input == nullptr) return statement.error;
    const ReadStatus status =
        read_statement(statement, *input, unit_source(*statement.unit), variables, count);
    if (!statement.active) return finish(statement, status);
    return status;
}

ReadStatus free_read_item(FreeReadStatement& statement, float& variable, bool last) {
    if (!statement.active) return statement.error;
    const ReadStatus status = read_next_value(statement, variable, last);
    if (!statement.active) return finish(statement, status);
    return status;
}

ReadStatus free_read_items(FreeReadStatement& statement, float* const* variables, int count) {
    if (!statement.active) return statement.error;
    const ReadStatus status = read_next_values(statement, variables, count);
    if (!statement.active) return finish(statement, status);
    return status;
}

}  // namespace records
