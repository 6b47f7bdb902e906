// The platform's walk over the call frames, and the module that holds a code
// address: what the traceback shows. Supplied by platform_stack_posix.cpp,
// platform_stack_win32.cpp and platform_stack_memory.cpp, which has no walker.
#pragma once

#include <cstddef>
#include <cstdint>

namespace frame::platform {

// Where a walk starts: the processor state at a fault (platform state, may be
// null) and the code address of the first frame to show (0: start where the
// walk is taken).
struct FaultContext {
    const void* state = nullptr;
    std::uintptr_t pc = 0;
};

// Fills `pcs` with up to `capacity` code addresses of the call frames, from
// the fault context when given (its pc the first), else from the caller of
// this function outward. Returns the count; `walk_failed` is set when the walk
// stopped because it could not continue (not at the outermost frame).
int walk_stack(const FaultContext* context, std::uintptr_t* pcs, int capacity, bool& walk_failed);

// The full file name of the module holding a code address and its load base.
// False when no module holds it.
bool module_of_address(std::uintptr_t pc, char* path, std::size_t capacity, std::uintptr_t& base);

}  // namespace frame::platform
