#include "program/korvante_main.h"

#include <algorithm>
#include <cstdint>

#include "frame/diagnostics.h"
#include "frame/exit_status.h"
#include "frame/process.h"
#include "frame/unit.h"
#include "program/interpolazione.h"
#include "program/read_loop.h"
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

// At a terminal, a person who meets one of the stops the check explains is
// pointed to it, and to the fix, which the check names where it repairs.
constexpr char kCheckHint[] =
    "run 'korvante --check' to see where and why, and whether 'korvante --fix' repairs it\n";

// The same message for both input files, then the stop. A rejected input
// ends with a status of its own so that callers can tell it from a good run.
[[noreturn]] void stop_on_read_error() {
    static constexpr char kMessage[] = "Il contenuto del file non e' conforme";
    static constexpr char kReadError[] = "READ ERROR";
    records::FreeFormatWriter message(frame::console_output_unit());
    message.put_text(kMessage, sizeof kMessage - 1);
    message.put_text(kReadError, sizeof kReadError - 1);
    message.finish();
    frame::give_terminal_hint(frame::exit_status::rejected_input);
    frame::stop_program(frame::exit_status::rejected_input);
}

// The run's side of the reading loop: a read beyond the arrays is the
// bounds fault, a read that fails is the read-error stop. `second` is null
// for one value per statement.
struct RunReads {
    float* first;
    float* second;
    bool before_read(std::int32_t I) {
        check_subscript(I);
        return true;
    }
    void variables(std::int32_t I, float* (&to)[2]) {
        to[0] = &first[I - 1];
        to[1] = second != nullptr ? &second[I - 1] : nullptr;
    }
    bool after_read(std::int32_t, records::ReadStatus status, const records::FreeReadStatement&) {
        if (status != records::ReadStatus::ok) [[unlikely]] {
            // Memory that cannot be had says nothing about the input.
            if (status == records::ReadStatus::no_memory)
                frame::issue_severe(frame::diag::insufficient_memory);
            stop_on_read_error();
        }
        return true;
    }
};

// Reads one statement per record until the end-of-file test says the file is
// done; returns how many statements succeeded.
std::int32_t read_points(std::int32_t unit, const FileNameField& name, float* first, float* second) {
    frame::connect_unit(unit, name.data(), name.size(), frame::ConnectMode::existing);
    RunReads reads{first, second};
    const std::int32_t count = program::read_each_record(unit, second != nullptr ? 2 : 1, reads);
    frame::disconnect_unit(unit);
    return count;
}

}  // namespace

void program::korvante_main_afresh() {
    for (float* values : {X, Y, XI, YI}) std::fill_n(values, kCapacity, 0.0f);
    N = 0;
    NI = 0;
    KORVANTE_MAIN();
}

void KORVANTE_MAIN() {
    frame::set_terminal_hint(kCheckHint, program::explained_by_the_check);
    frame::check_divide();
    N = read_points(program::kDataUnit, program::kDataFileField, X, Y);
    NI = read_points(program::kAbscissaUnit, program::kAbscissaFileField, XI, nullptr);
    INTERPOLAZIONE(X, Y, N, XI, YI, NI);
    program::write_results(XI, YI, NI);
}
