// korvante --check on bytes in memory: a file's bytes read as a run reads
// the file, by the check's own reading, before they are ever written. The fix
// judges its repairs so.
#pragma once

#include <cstdint>
#include <string_view>

#include "check/check_parts.h"

namespace program::check {

// What a run makes of one input file's bytes.
struct BytesReading {
    InputCheck input;
    std::int32_t errors = 0;    // the check's errors about the reading
    std::int32_t warnings = 0;  // its warnings: a value a run takes otherwise than written
};

// Whether a run reads every value of the bytes as written: each read goes
// through, and the check warns about none.
constexpr bool read_as_written(const BytesReading& reading) {
    return reading.input.forecast == InputForecast::read && reading.errors == 0 && reading.warnings == 0;
}

// Reads `bytes` as a run reads the file `shape` names, on its unit; the
// check's messages about it go to `messages`, the values a run stores to
// `stored`. The unit must be free.
BytesReading check_bytes(const InputShape& shape, std::string_view bytes, Messages& messages,
                         StoredValues& stored);

}  // namespace program::check
