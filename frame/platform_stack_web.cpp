// The platform's stack in a page: WebAssembly keeps its call frames out of
// the program's reach, so there is no walk and no module to name, and the
// traceback is left out.
#include "frame/platform_stack.h"

namespace frame::platform {

int walk_stack(const FaultContext*, std::uintptr_t*, int, bool& walk_failed) {
    walk_failed = true;
    return 0;
}

bool module_of_address(std::uintptr_t, char*, std::size_t, std::uintptr_t&) { return false; }

}  // namespace frame::platform
