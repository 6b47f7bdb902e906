// Conversion of a validated numeric token to a single-precision value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace records {

struct SingleConversion {
    float value;
    std::int32_t status;  // 0, or 64 (overflow, characters left after the number)
};

// `text` is a numeric token that passed the reader's validation, without an
// asterisk; it is read where it stands (not NUL-terminated).
SingleConversion text_to_single(const char* text, std::size_t length);

}  // namespace records
