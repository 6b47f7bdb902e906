// The platform's child processes, for the mode that runs many directories:
// each directory's run is a process of its own, started from this program's
// own image, its two output streams into one pipe that the parent reads.
// Supplied by platform_children_posix.cpp and platform_children_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/platform.h"

namespace frame::platform {

// The processors this process may run on; at least 1.
int processor_count();

// The full path of this program's own image, NUL-terminated; 0 when it does
// not fit in `capacity` or cannot be found.
std::size_t own_program(char* out, std::size_t capacity);

struct ChildProcess {
    std::intptr_t id = -1;           // the process id, or its handle
    Handle output = kInvalidHandle;  // the read end of the pipe its output and error streams share
};

// How a child ended.
struct ChildEnd {
    bool exited = true;        // false: ended by a signal
    std::uint32_t status = 0;  // the exit status, or the signal's number
};

// Starts `program` with `arguments` (argument 0 first, null-terminated),
// standard input from the null device and both output streams into a new
// pipe. The child inherits the environment and no other handle of ours.
bool start_child(const char* program, const char* const* arguments, ChildProcess& child,
                 std::uint32_t& error);

// Waits until the output of one of `count` children has bytes to read or has
// reached its end; returns its index. -1 on a failure of the wait itself.
int wait_for_output(const ChildProcess* children, int count, std::uint32_t& error);

// Reaps a child whose output has reached its end (closing the pipe), and
// tells how it ended.
bool reap_child(ChildProcess& child, ChildEnd& end, std::uint32_t& error);

}  // namespace frame::platform
