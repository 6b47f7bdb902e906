// The program's fixed file-name fields: 256 characters, blank-padded, never
// changed while the program runs. Defined with the main program's static data.
#pragma once

#include <array>
#include <cstddef>

inline constexpr std::size_t kFileNameField = 256;
using FileNameField = std::array<char, kFileNameField>;

extern const FileNameField DATA_FILE_NAME;
extern const FileNameField ABSCISSA_FILE_NAME;
extern const FileNameField RESULTS_FILE_NAME;
