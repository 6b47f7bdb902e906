// What the siblings whose error numbers are the C library's errno values
// (POSIX and the in-memory files) share: the number and text of a sharing
// conflict, the error texts, and the absolute path of a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/compiler.h"

namespace frame::platform {

namespace errno_detail {

// Appends `part` (length n) at out[length]; false when it would not fit.
inline bool append_part(char* out, std::size_t capacity, std::size_t& length, const char* part,
                        std::size_t n) {
    if (length + n + 1 > capacity) return false;
    std::memcpy(out + length, part, n);
    length += n;
    out[length] = '\0';
    return true;
}

}  // namespace errno_detail

// A sharing conflict has no errno of its own; this number stands for it and
// has a text of ours. Errno values are small, so bit 29 (the bit Windows
// leaves to codes that are not its own) keeps it clear of every one of them;
// the low bits are 32, the number Windows gives a sharing violation.
inline constexpr std::uint32_t kSharingViolationError = 0x20000020u;

// error_text for an errno value or the sharing conflict's number.
std::size_t errno_text(std::uint32_t error, char* out, std::size_t capacity);

// The absolute path of `name`: joined to `directory` (absolute, of
// `directory_length` characters) unless it begins with '/', then "." and ".."
// folded by the letters of the path alone (no link lookup), as Windows does,
// so that the name a unit keeps, which every diagnostic shows, is formed alike
// on every platform. Writes a NUL-terminated path and returns its length; 0
// when it does not fit in `capacity` bytes or `name` is empty. Inline: a run
// resolves each of its four names once, and a call of its own would cost
// each of them.
FRAME_ALWAYS_INLINE std::size_t join_and_fold(const char* directory, std::size_t directory_length,
                                              const char* name, char* out, std::size_t capacity) {
    char joined[4096 + 512];
    std::size_t joined_length = 0;
    const std::size_t name_length = std::strlen(name);
    if (name_length == 0) return 0;
    if (name[0] != '/' &&
        (!errno_detail::append_part(joined, sizeof joined, joined_length, directory, directory_length) ||
         !errno_detail::append_part(joined, sizeof joined, joined_length, "/", 1)))
        return 0;
    if (!errno_detail::append_part(joined, sizeof joined, joined_length, name, name_length)) return 0;

    std::size_t length = 0;
    if (capacity < 2) return 0;
    out[0] = '\0';
    std::size_t i = 0;
    while (i < joined_length) {
        while (i < joined_length && joined[i] == '/') ++i;
        std::size_t start = i;
        while (i < joined_length && joined[i] != '/') ++i;
        std::size_t n = i - start;
        if (n == 0 || (n == 1 && joined[start] == '.')) continue;
        if (n == 2 && joined[start] == '.' && joined[start + 1] == '.') {
            while (length > 0 && out[length - 1] != '/') --length;
            if (length > 0) --length;  // the separator before the dropped component
            out[length] = '\0';
            continue;
        }
        if (!errno_detail::append_part(out, capacity, length, "/", 1)) return 0;
        if (!errno_detail::append_part(out, capacity, length, joined + start, n)) return 0;
    }
    if (length == 0 && !errno_detail::append_part(out, capacity, length, "/", 1)) return 0;
    return length;
}

}  // namespace frame::platform
