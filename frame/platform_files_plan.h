// The planned failures of platform_files.h, kept once for both platform
// siblings, which ask before each read, write, positioning and close.
#pragma once

#include <cstdint>

#include "frame/platform_files.h"

namespace frame::platform {

// True when a plan fails this call, with the planned error number in
// `error`. Calls on the standard streams are never failed.
bool planned_file_failure(FileCall call, bool standard_stream, std::uint32_t& error);

}  // namespace frame::platform
