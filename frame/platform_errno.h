// What the siblings whose error numbers are the C library's errno values
// (POSIX and the in-memory files) share: the number and text of a sharing
// conflict, the error texts, and the folding of a joined path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace frame::platform {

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
// when it does not fit in `capacity` bytes or `name` is empty.
std::size_t join_and_fold(const char* directory, std::size_t directory_length, const char* name, char* out,
                          std::size_t capacity);

}  // namespace frame::platform
