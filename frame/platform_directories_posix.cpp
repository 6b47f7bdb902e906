// Directories and whole files on POSIX.
#include "frame/platform_directories.h"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace frame::platform {

namespace {

std::uint32_t last_error() { return static_cast<std::uint32_t>(errno); }

}  // namespace

bool change_directory(const char* path, std::uint32_t& error) {
    if (::chdir(path) == 0) return true;
    error = last_error();
    return false;
}

Handle create_new_file(const char* path, std::uint32_t& error) {
    int fd = -1;
    do {
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) error = last_error();
    return fd < 0 ? kInvalidHandle : fd;
}

bool replace_file(const char* from, const char* to, std::uint32_t& error) {
    if (::rename(from, to) == 0) return true;
    error = last_error();
    return false;
}

bool remove_file(const char* path, std::uint32_t& error) {
    if (::unlink(path) == 0) return true;
    error = last_error();
    return false;
}

}  // namespace frame::platform
