// Directories and whole files on POSIX.
#include "frame/platform_directories.h"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/platform_files_plan.h"

namespace frame::platform {

namespace {

std::uint32_t last_error() { return static_cast<std::uint32_t>(errno); }

// A planned failure of this call, with its error in `error`.
bool planned(FileCall call, std::uint32_t& error) { return planned_file_failure(call, false, error); }

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A file opened while a standard stream was closed would take its number, and
// the messages would be written into it: it is moved above them.
int above_standard_streams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error_number = errno;
    ::close(fd);
    errno = error_number;
    return moved;
}

Handle refuse(RepairOpen why, RepairOpen& cause, int fd = -1) {
    if (fd >= 0) ::close(fd);
    cause = why;
    return kInvalidHandle;
}

}  // namespace

bool change_directory(const char* path, std::uint32_t& error) {
    if (::chdir(path) == 0) return true;
    error = last_error();
    return false;
}

Handle open_regular_file(const char* path, FileFacts& facts, RepairOpen& cause, std::uint32_t& error) {
    if (planned(FileCall::open, error)) return refuse(RepairOpen::other, cause);
    // O_NOFOLLOW refuses a symlink as the last component; O_NONBLOCK keeps the
    // open of a FIFO from waiting for a writer. The file is described by its
    // descriptor, so that what was looked at is what is read.
    const int fd =
        above_standard_streams(open_retrying(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd < 0) {
        error = last_error();
        if (errno == ENOENT || errno == ENOTDIR) return refuse(RepairOpen::not_found, cause);
        if (errno == ELOOP) return refuse(RepairOpen::symlink, cause);
        // A device or a socket may refuse the open itself.
        struct stat named {};
        if (errno == ENXIO ||
            (::lstat(path, &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)))
            return refuse(S_ISLNK(named.st_mode) ? RepairOpen::symlink : RepairOpen::not_regular, cause);
        return refuse(RepairOpen::other, cause);
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = last_error();
        return refuse(RepairOpen::other, cause, fd);
    }
    if (S_ISDIR(info.st_mode)) return refuse(RepairOpen::directory, cause, fd);
    if (!S_ISREG(info.st_mode)) return refuse(RepairOpen::not_regular, cause, fd);
    // A regular file never waits; its reads are plain blocking reads again.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = last_error();
        return refuse(RepairOpen::other, cause, fd);
    }
    facts.owner = info.st_uid;
    facts.group = info.st_gid;
    facts.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
    facts.size = info.st_size;
    cause = RepairOpen::ok;
    return fd;
}

Handle create_new_file(const char* path, std::uint32_t& error) {
    if (planned(FileCall::create, error)) return kInvalidHandle;
    const int fd = above_standard_streams(open_retrying(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd < 0) error = last_error();
    return fd < 0 ? kInvalidHandle : fd;
}

bool keep_facts(Handle handle, const FileFacts& facts, std::uint32_t& error) {
    if (planned(FileCall::facts, error)) return false;
    const int fd = static_cast<int>(handle);
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = last_error();
        return false;
    }
    // The owner first: a change of owner may clear the set-id bits, which the
    // mode then puts back. Asked only when it differs, so that a user's own
    // file needs no right to give files away.
    if ((info.st_uid != facts.owner || info.st_gid != facts.group) &&
        fchown(fd, static_cast<uid_t>(facts.owner), static_cast<gid_t>(facts.group)) != 0) {
        error = last_error();
        return false;
    }
    if (fchmod(fd, static_cast<mode_t>(facts.mode)) != 0) {
        error = last_error();
        return false;
    }
    return true;
}

bool sync_file(Handle handle, std::uint32_t& error) {
    if (planned(FileCall::sync, error)) return false;
    if (fsync(static_cast<int>(handle)) == 0) return true;
    error = last_error();
    return false;
}

bool sync_directory(const char* path, std::uint32_t& error) {
    if (planned(FileCall::sync, error)) return false;
    const int fd = open_retrying(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = last_error();
        return false;
    }
    const bool synced = fsync(fd) == 0;
    if (!synced) error = last_error();
    ::close(fd);
    return synced;
}

bool link_file(const char* from, const char* to, std::uint32_t& error) {
    if (planned(FileCall::link, error)) return false;
    // linkat without AT_SYMLINK_FOLLOW names the file `from` is, not a target.
    if (::linkat(AT_FDCWD, from, AT_FDCWD, to, 0) == 0) return true;
    error = last_error();
    return false;
}

bool link_unsupported(std::uint32_t error) {
    // EPERM: no hard links on this file system, or the kernel's rule that
    // only a file's owner (or one who may write it) links it.
    return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == EMLINK || error == EXDEV;
}

bool replace_file(const char* from, const char* to, std::uint32_t& error) {
    if (planned(FileCall::rename, error)) return false;
    if (::rename(from, to) == 0) return true;
    error = last_error();
    return false;
}

bool move_to_new_name(const char* from, const char* to, std::uint32_t& error) {
    if (planned(FileCall::rename, error)) return false;
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    error = last_error();
    return false;
}

bool remove_file(const char* path, std::uint32_t& error) {
    if (planned(FileCall::remove, error)) return false;
    if (::unlink(path) == 0) return true;
    error = last_error();
    return false;
}

NameHolder name_holder(const char* path, std::uint32_t owner) {
    struct stat info {};
    if (::lstat(path, &info) != 0) return errno == ENOENT ? NameHolder::nothing : NameHolder::something_else;
    return S_ISREG(info.st_mode) && (info.st_uid == geteuid() || info.st_uid == owner)
               ? NameHolder::own_regular_file
               : NameHolder::something_else;
}

}  // namespace frame::platform
