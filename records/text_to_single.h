// Conversion of a validated numeric token to a single-precision value.
#pragma once

#include <cstddef>

#include "records/read_status.h"

namespace records {

struct SingleConversion {
    float value;
    ReadStatus status;  // ok, or conversion: overflow, or characters left after the number
};

// `text` is a numeric token that passed the reader's validation, without an
// asterisk; it is read where it stands (not NUL-terminated).
SingleConversion text_to_single(const char* text, std::size_t length);

}  // namespace records
