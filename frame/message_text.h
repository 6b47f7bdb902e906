// The text of a diagnostic: its catalogue template and the formatting of the
// template's placeholders.
#pragma once

#include <cstddef>

#include "frame/diagnostics.h"

namespace frame {

// The template for a code, or nullptr when the catalogue has none.
const char* catalogue_template(DiagnosticCode code);

// Formats `pattern` with the inserts into out (capacity includes the NUL);
// returns the length written. Never writes past the capacity.
std::size_t format_template(const char* pattern, const Insert* inserts, int count, char* out,
                            std::size_t capacity);

}  // namespace frame
