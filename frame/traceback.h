// The traceback that follows a severe diagnostic.
#pragma once

#include <cstddef>

#include "frame/platform_stack.h"

namespace frame {

// The whole message of a diagnostic, line and traceback, is built in one area
// of this many characters.
inline constexpr std::size_t kMessageArea = 16384;

// Appends the traceback to `area` (holding `length` of `capacity`), its frames
// from the fault context when given, else from this function outward; returns
// the new length. Never writes past the area.
std::size_t print_traceback(const platform::FaultContext* context, char* area, std::size_t length,
                            std::size_t capacity);

}  // namespace frame
