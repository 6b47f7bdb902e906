// Child processes on the in-memory platform: a run made in-process has no
// processes to start, so the many-directories mode finds none.
#include "frame/platform_children.h"

#include <cerrno>

namespace frame::platform {

int processor_count() { return 1; }

std::size_t own_program(char*, std::size_t) { return 0; }

bool start_child(const char*, const char* const*, ChildProcess&, std::uint32_t& error) {
    error = ENOSYS;
    return false;
}

int wait_for_output(const ChildProcess*, int, std::uint32_t& error) {
    error = ENOSYS;
    return -1;
}

bool reap_child(ChildProcess&, ChildEnd&, std::uint32_t& error) {
    error = ENOSYS;
    return false;
}

}  // namespace frame::platform
