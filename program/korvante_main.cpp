// The main program: reads the data points and the abscissae, has the
// interpolation pass evaluate and log them, then writes the results file.
#include <array>
#include <cstdint>

#include "frame/process.h"
#include "frame/unit.h"
#include "program/file_names.h"
#include "program/korvante.h"
#include "records/free_input.h"
#include "records/free_output.h"

namespace {

constexpr std::int32_t kCapacity = 100;
constexpr std::int32_t kDataUnit = 11;
constexpr std::int32_t kAbscissaUnit = 21;
constexpr std::int32_t kResultsUnit = 31;

constexpr FileNameField blank_padded(const char* text) {
    FileNameField field{};
    std::size_t i = 0;
    for (; text[i] != '\0'; ++i) field[i] = text[i];
    for (; i < kFileNameField; ++i) field[i] = ' ';
    return field;
}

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
// ends with status 1 so that callers can tell it from a good run.
[[noreturn]] void stop_on_read_error() {
    static constexpr char kMessage[] = "Il contenuto del file non e' conforme";
    static constexpr char kReadError[] = "READ ERROR";
    records::FreeFormatWriter message(frame::console_output_unit());
    message.put_text(kMessage, sizeof kMessage - 1);
    message.put_text(kReadError, sizeof kReadError - 1);
    message.finish();
    frame::stop_program(1);
}

// One free-format read statement with a read status; nonzero at the first
// value that fails, after which no further variable is transferred.
std::int32_t read_values(std::int32_t unit, float* const* variables, int count) {
    records::FreeReadStatement statement;
    std::int32_t status = records::free_read_begin(statement, unit, true);
    for (int k = 0; status == records::kReadOk && k < count; ++k) {
        status = records::free_read_item(statement, *variables[k], k == count - 1);
    }
    return status;
}

// Reads one statement per record until the end-of-file test says the file is
// done; returns how many statements succeeded. `first` and `second` are the
// arrays the statements fill (second is null for one value per statement).
std::int32_t read_points(std::int32_t unit, const FileNameField& name, float* first,
                         float* second) {
    frame::connect_unit(unit, name.data(), name.size(), frame::ConnectMode::existing);
    std::int32_t I = 1;
    while (!records::eof_test(unit)) {
        check_subscript(I);
        float* const variables[2] = {&first[I - 1], second != nullptr ? &second[I - 1] : nullptr};
        if (read_values(unit, variables, second != nullptr ? 2 : 1) != records::kReadOk) {
            stop_on_read_error();
        }
        ++I;
    }
    frame::disconnect_unit(unit);
    return I - 1;
}

void write_results() {
    frame::connect_unit(kResultsUnit, RESULTS_FILE_NAME.data(), RESULTS_FILE_NAME.size(), frame::ConnectMode::replace);
    frame::Unit& results = *frame::find_unit(kResultsUnit);
    for (std::int32_t I = 1; I <= NI; ++I) {
        records::FreeFormatWriter record(results);
        record.put_real32(XI[I - 1]);
        record.put_real32(YI[I - 1]);
        record.finish();
    }
    frame::disconnect_unit(kResultsUnit);
}

}  // namespace

extern const FileNameField DATA_FILE_NAME = blank_padded("DATA.DAT");
extern const FileNameField ABSCISSA_FILE_NAME = blank_padded("NODI.DAT");
extern const FileNameField RESULTS_FILE_NAME = blank_padded("RESULTS.DAT");

void KORVANTE_MAIN() {
    frame::check_divide();
    N = read_points(kDataUnit, DATA_FILE_NAME, X, Y);
    NI = read_points(kAbscissaUnit, ABSCISSA_FILE_NAME, XI, nullptr);
    INTERPOLAZIONE(X, Y, N, XI, YI, NI);
    write_results();
}
