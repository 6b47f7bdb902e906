#include "program/korvante_main.h"

#include <algorithm>
#include <cstdint>

#include "frame/diagnostics.h"
#include "frame/exit_status.h"
#include "frame/process.h"
#include "frame/unit.h"
#include "program/input_read.h"
#include "program/interpolazione.h"
#include "program/results.h"
#include "program/run_facts.h"
#include "records/free_input.h"
#include "records/free_output.h"

namespace {

using program::FileNameField;
using program::kCapacity;

// The program's state, static for the whole run; the arrays start as zeros,
// and an element its read leaves unchanged keeps that zero.
float X[kCapacity];
float Y[kCapacity];
float XI[kCapacity];
float YI[kCapacity];
std::int32_t N = 0;
std::int32_t NI = 0;

// The subscript check the reading loops make before every read.
void check_subscript(std::int32_t I) {
    if (I < 1 || I > kCapacity) frame::raise_array_bounds_exceeded();
}

// The same message for both input files, then the stop. A rejected input
// ends with a status of its own so that callers can tell it from a good run.
[[noreturn]] void stop_on_read_error() {
    static constexpr char kMessage[] = "Il contenuto del file non e' conforme";
    static constexpr char kReadError[] = "READ ERROR";
    records::FreeFormatWriter message(frame::console_output_unit());
    message.put_text(kMessage, sizeof kMessage - 1);
    message.put_text(kReadError, sizeof kReadError - 1);
    message.finish();
    frame::stop_program(frame::exit_status::rejected_input);
}

// Reads one statement per record until the end-of-file test says the file is
// done; returns how many statements succeeded. `first` and `second` are the
// arrays the statements fill (second is null for one value per statement).
std::int32_t read_points(std::int32_t unit, const FileNameField& name, float* first, float* second) {
    frame::connect_unit(unit, name.data(), name.size(), frame::ConnectMode::existing);
    std::int32_t I = 1;
    // Each read statement starts afresh on it: one will do for all.
    records::FreeReadStatement statement;
    while (!records::eof_test(unit)) {
        check_subscript(I);
        float* const variables[2] = {&first[I - 1], second != nullptr ? &second[I - 1] : nullptr};
        const records::ReadStatus status =
            program::read_input_values(statement, unit, variables, second != nullptr ? 2 : 1);
        if (status != records::ReadStatus::ok) [[unlikely]] {
            // Memory that cannot be had says nothing about the input.
            if (status == records::ReadStatus::no_memory)
                frame::issue_severe(frame::diag::insufficient_memory);
            stop_on_read_error();
        }
        ++I;
    }
    frame::disconnect_unit(unit);
    return I - 1;
}

}  // namespace

void program::korvante_main_afresh() {
    for (float* values : {X, Y, XI, YI}) std::fill_n(values, kCapacity, 0.0f);
    N = 0;
    NI = 0;
    KORVANTE_MAIN();
}

void KORVANTE_MAIN() {
    frame::check_divide();
    N = read_points(program::kDataUnit, program::kDataFileField, X, Y);
    NI = read_points(program::kAbscissaUnit, program::kAbscissaFileField, XI, nullptr);
    INTERPOLAZIONE(X, Y, N, XI, YI, NI);
    program::write_results(XI, YI, NI);
}
