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

// The usual numeric token in one pass, where the reader finds it: scans the
// longest text from `text` (before `end`) of the shape
//   [sign] digits [. digits] [letter [sign] digits | sign digits]
// with from 1 to 18 mantissa digits and an exponent below 100000. Returns
// its length, with the value text_to_single gives for exactly that text,
// when the text is a valid token that converts without a fault; 0 otherwise,
// leaving the token to the general way. Whether the token really ends there
// is the caller's business.
std::size_t quick_text_to_single(const char* text, const char* end, float& value);

}  // namespace records
