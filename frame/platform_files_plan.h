// The planned failures of platform_files.h, kept once for both platform
// siblings, which ask before each read, write, positioning and close.
#pragma once

#include <cstdint>

#include "frame/platform_files.h"

namespace frame::platform {

// Whether a plan was ever made: the one test of a normal run, asked inline
// by every call.
extern bool g_file_failure_planned;

// The plans' own test, once one was made.
bool planned_file_failure_armed(FileCall call, bool standard_stream, std::uint32_t& error);

// True when a plan fails this call, with the planned error number in
// `error`. Calls on the standard streams are never failed.
inline bool planned_file_failure(FileCall call, bool standard_stream, std::uint32_t& error) {
    if (!g_file_failure_planned) [[likely]]
        return false;
    return planned_file_failure_armed(call, standard_stream, error);
}

// Every plan dropped, armed or not: a platform that runs one process after
// another in the same image (the in-memory one) starts each afresh.
void clear_planned_file_failures();

}  // namespace frame::platform
