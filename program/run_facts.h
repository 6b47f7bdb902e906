// What every run of the program is fixed to: the names of its files, the
// units they are connected on, and how many values each array holds. The
// plot and the tests read a run through these same facts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/diagnostics.h"
#include "frame/exit_status.h"

namespace program {

// Each of X, Y, XI and YI holds this many values: a run reads at most 100
// data points and 100 abscissae.
inline constexpr std::int32_t kCapacity = 100;

inline constexpr std::int32_t kLogUnit = 10;
inline constexpr std::int32_t kDataUnit = 11;
inline constexpr std::int32_t kAbscissaUnit = 21;
inline constexpr std::int32_t kResultsUnit = 31;

inline constexpr char kDataFile[] = "DATA.DAT";
inline constexpr char kAbscissaFile[] = "NODI.DAT";
inline constexpr char kResultsFile[] = "RESULTS.DAT";
inline constexpr char kLogFile[] = "KORVANTE.LOG";

// The input and results files are named by fields of 256 characters, blank
// padded, and connected with the whole field; the run log prints the data
// file's field whole. The log itself is named by its bare text.
inline constexpr std::size_t kFileNameField = 256;
using FileNameField = std::array<char, kFileNameField>;

template <std::size_t Length>
constexpr FileNameField blank_padded(const char (&text)[Length]) {
    static_assert(Length - 1 <= kFileNameField, "a name must fit its field");
    FileNameField field{};
    for (std::size_t i = 0; i < kFileNameField; ++i) field[i] = i < Length - 1 ? text[i] : ' ';
    return field;
}

inline constexpr FileNameField kDataFileField = blank_padded(kDataFile);
inline constexpr FileNameField kAbscissaFileField = blank_padded(kAbscissaFile);
inline constexpr FileNameField kResultsFileField = blank_padded(kResultsFile);

// The stops of a run the check explains, by the status a run ends with: a
// rejected input, a missing file, a read beyond the arrays.
constexpr bool explained_by_the_check(std::uint32_t status) {
    return status == frame::exit_status::rejected_input ||
           status == frame::message_number(frame::diag::file_not_found) ||
           status == frame::message_number(frame::diag::array_bounds);
}

}  // namespace program
