// The lowest header of the frame: the handle through which the frame reaches
// the operating system. The platform layer is split by concern, each concern
// one header with a sibling file per platform (_posix.cpp, _win32.cpp):
//   platform_files.h    files, the standard streams, the platform's error texts
//   platform_process.h  environment, exit, floating point, faults, console events
//   platform_stack.h    the walk over the call frames and the module of an address
// Failing calls return false (or an invalid handle) and leave the platform's
// raw error number in `error`; nothing in the platform layer prints or ends
// the process except its exit calls.
#pragma once

#include <cstdint>

namespace frame::platform {

// A file descriptor on POSIX, a HANDLE on Windows: wide enough for both.
using Handle = std::intptr_t;
inline constexpr Handle kInvalidHandle = -1;

}  // namespace frame::platform
