// The platform's stack walk in memory: there is no walker, so a traceback
// shows nothing, as where a walker cannot be loaded.
#include "frame/platform_stack.h"

namespace frame::platform {

int walk_stack(const FaultContext*, std::uintptr_t*, int, bool& walk_failed) {
    walk_failed = true;
    return 0;
}

bool module_of_address(std::uintptr_t, char*, std::size_t, std::uintptr_t&) { return false; }

}  // namespace frame::platform
