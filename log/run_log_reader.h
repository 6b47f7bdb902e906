// The run log read back as data: KORVANTE.LOG holds one run record per run,
// appended, perhaps closed by an end-of-file mark. Each record is taken only
// when it keeps the layout a run writes, line by line; anything else (a
// partial record of a run that was stopped, a line that breaks the layout)
// is reported and skipped, never guessed at.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvante_log {

// A point as the log holds it: the two values' texts, exactly as written
// ("0.1500000E+01", "Infinity"), without the blanks of their fields.
struct LoggedPoint {
    int number = 0;  // the log's own numbering, from 0
    std::string x;
    std::string y;
};

struct RunRecord {
    int index = 0;          // the run's place in the log, from 1, counting skipped records
    std::int64_t line = 0;  // the line its header is on
    std::string data_set;   // the data file's name, without its field's trailing blanks
    std::vector<LoggedPoint> data;
    std::vector<LoggedPoint> interpolated;
};

struct LogWarning {
    std::int64_t line = 0;
    std::string text;
};

struct LogContents {
    std::vector<RunRecord> runs;
    std::vector<LogWarning> warnings;
};

// Reads the whole of a log's bytes.
LogContents read_run_log(std::string_view bytes);

// A count or a line number (never negative) in decimal, by the project's
// integer renderer.
std::string integer_text(std::int64_t n);

// A value text of the log as a plain decimal number: the same number, exact
// ("0.1500000E+01" gives "1.5", "0.1234567E-05" gives "1.234567e-6": plain
// from 0.001 to ten digits before the point, with an exponent beyond);
// empty for Infinity, -Infinity and NaN.
std::string plain_number(std::string_view text);

}  // namespace korvante_log
