// A part of a text by position, for every layer that cuts lines and fields
// out of bytes it holds.
#pragma once

#include <cstddef>
#include <string_view>

namespace records {

// The part of `text` from `at`, at most `length` bytes: string_view's own
// substr may throw, which would link the C++ exception run-time into the
// program.
inline std::string_view part_of(std::string_view text, std::size_t at,
                                std::size_t length = std::string_view::npos) {
    if (at > text.size()) at = text.size();
    const std::size_t rest = text.size() - at;
    return {text.data() + at, length < rest ? length : rest};
}

}  // namespace records
