// The parts of korvante --check, one file each: the reading of the input
// files, the results predicted from what was read, the output files, and the
// verdict (check_mode.cpp) that puts them together.
#pragma once

#include <cstdint>
#include <string_view>

#include "check/check_mode.h"
#include "check/check_text.h"
#include "frame/unit.h"
#include "program/run_facts.h"

namespace program::check {

// A file as the run reads it: its name, its unit, the values of one read.
struct InputShape {
    const char* label;  // the name the program gives the file
    const FileNameField* name_field;
    std::int32_t unit;
    int values_per_read;
    const char* one;   // "data point"
    const char* many;  // "data points"
};

inline constexpr InputShape kDataShape{kDataFile, &kDataFileField, kDataUnit, 2, "data point", "data points"};
inline constexpr InputShape kAbscissaShape{kAbscissaFile, &kAbscissaFileField, kAbscissaUnit, 1,
                                           "abscissa",    "abscissae"};

// The values a run stores from one file, as it stores them (an element a
// read leaves alone stays 0), and the line each read began on.
struct StoredValues {
    float first[kCapacity] = {};   // X or XI
    float second[kCapacity] = {};  // Y
    std::int64_t line[kCapacity] = {};
    std::int32_t count = 0;
};

// The field that names the file `label` in `directory` (empty: the current
// directory); nullptr when it is filled, or why it cannot be.
const char* name_field_in(std::string_view directory, const char* label, const FileNameField& plain,
                          FileNameField& field);

// Reads one input file as a run reads it, and on past its first error.
InputCheck check_input(std::string_view directory, const InputShape& shape, Report& report,
                       StoredValues& stored);

// The reading of check_input on a unit already connected to the file.
void read_connected_input(const InputShape& shape, Report& report, InputCheck& check, StoredValues& stored);

// An empty DATA.DAT, and every pair of data points with equal abscissae,
// warned on the later one.
void warn_about_points(const StoredValues& data, Report& report);

// The results of a run that read both files: evaluated as the run evaluates
// them, each judged against the accurate value, warned on its NODI.DAT line.
ResultsCheck check_results(const StoredValues& data, const StoredValues& abscissae, Report& report);

// Whether a run could open the run log and RESULTS.DAT as it opens them and
// write to them what it writes for `points` data points and `abscissae`
// abscissae; an error for the first that fails, a warning for a write whose
// fate cannot be known or whose room is close.
OutputsCheck check_outputs(std::string_view directory, std::int32_t points, std::int32_t abscissae,
                           Messages& messages);

// The note after an error that ends a run at a connection or a write: the
// first line the run prints for it, on unit `unit` of the file `field` names.
void note_first_message(Report& report, const frame::ConnectionForecast& forecast, std::int32_t unit,
                        const FileNameField& field);

}  // namespace program::check
