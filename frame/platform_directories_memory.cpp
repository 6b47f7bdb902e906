// Directories and whole files on the in-memory platform: a run made
// in-process works in the one directory its caller gave it, so there is no
// other to change to, and the repair, which writes files of its own, is not
// offered there.
#include "frame/platform_directories.h"

#include <cerrno>

namespace frame::platform {

namespace {

constexpr std::uint32_t kNotOffered = ENOSYS;

}  // namespace

bool change_directory(const char*, std::uint32_t& error) {
    error = kNotOffered;
    return false;
}

Handle create_new_file(const char*, std::uint32_t& error) {
    error = kNotOffered;
    return kInvalidHandle;
}

bool replace_file(const char*, const char*, std::uint32_t& error) {
    error = kNotOffered;
    return false;
}

bool remove_file(const char*, std::uint32_t& error) {
    error = kNotOffered;
    return false;
}

}  // namespace frame::platform
