// The platform's files on POSIX (Linux): file descriptors, with
// open-file-description locks for the sharing rule.
#include "frame/platform_files.h"

#include "frame/platform_process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "frame/compiler.h"
#include "frame/platform_errno.h"
#include "frame/platform_files_plan.h"

namespace frame::platform {

namespace {

int descriptor(Handle handle) { return static_cast<int>(handle); }

OpenCause cause_of(int error_number) {
    switch (error_number) {
        case ENOENT:
        case ENOTDIR: return OpenCause::not_found;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return OpenCause::access_denied;
        case EMFILE:
        case ENFILE: return OpenCause::too_many_open;
        case ENAMETOOLONG:
        case ELOOP:
        case EINVAL: return OpenCause::bad_name;
        default: return OpenCause::other;
    }
}

bool refused_for_access(int error_number) {
    return error_number == EACCES || error_number == EPERM || error_number == EROFS || error_number == EISDIR;
}

// Others may read, not write: a read-write connection holds a write lock, a
// read-only one a read lock; a held conflicting lock is a sharing violation.
bool take_share_lock(int fd, bool read_only) {
    struct flock lock {};
    lock.l_type = read_only ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// A process started with a standard stream closed hands that stream's number
// to the next file opened; the diagnostics and the console output would then
// be written into that file, and disconnection would never close it. A file
// is therefore moved above the three standard numbers.
int above_standard_streams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int error_number = errno;
    ::close(fd);
    errno = error_number;
    return moved;
}

// The directory that holds `path`'s last component, NUL-terminated in `out`;
// false when it does not fit.
bool parent_directory(const char* path, char* out, std::size_t capacity) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        if (capacity < 2) return false;
        std::memcpy(out, ".", 2);
        return true;
    }
    std::size_t n = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    if (n + 1 > capacity) return false;
    std::memcpy(out, path, n);
    out[n] = '\0';
    return true;
}

// The kernel's protected-symlinks rule, applied whatever the machine's own
// setting: in a sticky directory that everyone may write (a shared /tmp), a
// symlink is followed only when it belongs to this user or to the
// directory's owner. Anyone else's may point at any file this user may
// write, and the records would go there.
bool planted_symlink(const char* path) {
    struct stat link {};
    if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) return false;
    char parent[4096];
    struct stat directory {};
    if (!parent_directory(path, parent, sizeof parent) || stat(parent, &directory) != 0) return false;
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    if ((directory.st_mode & kShared) != kShared) return false;
    return link.st_uid != geteuid() && link.st_uid != directory.st_uid;
}

// A blocking call interrupted by a signal: a console event it brought is
// answered here, on the main thread, before the call is tried again.
void interrupted() { answer_console_event(); }

int open_retrying(const char* path, int flags) {
    for (;;) {
        int fd = ::open(path, flags, 0666);
        if (fd >= 0 || errno != EINTR) return fd;
        interrupted();
    }
}

// A name opened for output is opened without following a symlink first: a
// name that is none costs nothing more, and a symlink is then followed only
// when no other user planted it. -1 with `planted` set for a planted one.
int open_once(const char* path, int flags) { return ::open(path, flags, 0666); }

int open_for_output(const char* path, int flags, bool& planted,
                    int (*opener)(const char*, int) = open_retrying) {
    planted = false;
    int fd = opener(path, flags | O_NOFOLLOW);
    // A symlink refused so is ELOOP, or EACCES where the kernel's own rules
    // for sticky directories meet O_CREAT first.
    if (fd >= 0 || (errno != ELOOP && errno != EACCES)) return fd;
    const int error_number = errno;
    struct stat link {};
    if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) {
        errno = error_number;
        return fd;
    }
    planted = planted_symlink(path);
    if (planted) return -1;
    return opener(path, flags);
}

// Takes O_NONBLOCK off a descriptor that was opened with it only so that the
// open itself could not wait on a FIFO; false (the descriptor closed) when
// the flags cannot be set.
bool blocking_again(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return true;
    const int error_number = errno;
    ::close(fd);
    errno = error_number;
    return false;
}

// A FIFO named for output is written only: a read end of its own would keep
// a reader on it for ever, so that when the real reader went the records
// would pile up unread instead of the write being refused. The write-only
// open cannot wait for a reader: the read-write descriptor is one until the
// write-only one replaces it.
int write_only_fifo(const char* path, int fd) {
    int writer = above_standard_streams(open_retrying(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (writer < 0 || !blocking_again(writer)) return fd;
    ::close(fd);
    return writer;
}

// A FIFO named for input is read only: a write end of its own would make the
// run its own writer, so that the end of the input never came. The read end
// opened beside the read-write one cannot wait for a writer, since that one
// is a writer until it is closed; bytes already written stay in the pipe.
int read_only_fifo(const char* path, int fd) {
    int reader = above_standard_streams(open_retrying(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (reader < 0 || !blocking_again(reader)) return fd;
    ::close(fd);
    return reader;
}

OpenResult fail(OpenCause cause, std::uint32_t error) {
    OpenResult result;
    result.cause = cause;
    result.error = error;
    return result;
}

OpenResult opened(int fd, bool read_only) {
    OpenResult result;
    result.handle = fd;
    result.cause = OpenCause::ok;
    result.read_only = read_only;
    return result;
}

// What the opening learnt of a descriptor (a regular file? read-only?), so
// that the questions asked of it afterwards need no system call. Forgotten
// when the descriptor is closed. A regular file's position is followed as
// well: only this layer reads, writes and positions a descriptor it opened,
// and nothing shares its open file, so the position moves only by what it did.
// (A pipe or a device has no position to follow; it is asked each time.)
struct DescriptorFacts {
    bool known;
    bool regular;
    bool read_only;
    bool position_known;
    bool appending;  // O_APPEND: a write leaves the position at an end others may have moved
    std::int64_t position;
};
constexpr int kDescriptorsWithFacts = 64;

// The facts and the current directory (below) share one page: a run touches
// a few bytes of each, and every further page of storage a run touches costs
// it a page fault (some microseconds here). Aligned so that the facts and the
// start of the directory's name never straddle two pages, and no more, so
// that the zeroed storage before it is not cut at a page boundary.
struct alignas(2048) FileLayerState {
    DescriptorFacts descriptor_facts[kDescriptorsWithFacts];
    char directory[4096];
};
static_assert(sizeof(DescriptorFacts) * kDescriptorsWithFacts + 512 <= 2048,
              "the facts and the start of the directory's name fit in one page");
FileLayerState g_file_layer;
DescriptorFacts (&g_descriptor_facts)[kDescriptorsWithFacts] = g_file_layer.descriptor_facts;

// The directory name's length once asked. Initialized storage, written at
// start-up anyway: asking whether the name is known reads no zeroed page,
// which would cost a second fault when getcwd then writes it.
constexpr std::size_t kDirectoryNotAsked = ~std::size_t{0};
std::size_t g_directory_length = kDirectoryNotAsked;

DescriptorFacts* facts_of(int fd) {
    if (fd < 0 || fd >= kDescriptorsWithFacts || !g_descriptor_facts[fd].known) return nullptr;
    return &g_descriptor_facts[fd];
}

void remember_facts(int fd, bool regular, bool read_only, bool appending) {
    if (fd >= 0 && fd < kDescriptorsWithFacts)
        g_descriptor_facts[fd] = {true, regular, read_only, regular, appending, 0};
}

void position_moved_to(int fd, std::int64_t position) {
    if (DescriptorFacts* facts = facts_of(fd)) {
        facts->position_known = true;
        facts->position = position;
    }
}

void position_moved_by(int fd, std::size_t bytes) {
    if (DescriptorFacts* facts = facts_of(fd); facts != nullptr && facts->position_known)
        facts->position += static_cast<std::int64_t>(bytes);
}

// After a write at the end the position is wherever that end was.
void position_after_write(int fd, std::size_t bytes) {
    if (DescriptorFacts* facts = facts_of(fd); facts != nullptr && facts->appending) {
        facts->position_known = false;
        return;
    }
    position_moved_by(fd, bytes);
}

// Describes a descriptor just opened. Records are never read from a
// directory: one is closed at once, and the answer is true.
bool closed_as_directory(int fd, struct stat& info, bool& described) {
    described = fstat(fd, &info) == 0;
    if (!described || !S_ISDIR(info.st_mode)) return false;
    ::close(fd);
    return true;
}

void forget_facts(int fd) {
    if (fd >= 0 && fd < kDescriptorsWithFacts) g_descriptor_facts[fd] = {};
}

bool read_only_descriptor(int fd) {
    if (const DescriptorFacts* facts = facts_of(fd)) return facts->read_only;
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
}

// The current directory, asked for once: the program never changes it, so
// every name of a run is resolved against the same directory.
const char* current_directory(std::size_t& length) {
    char* directory = g_file_layer.directory;
    if (g_directory_length == kDirectoryNotAsked) {
        if (getcwd(directory, sizeof g_file_layer.directory) == nullptr) return nullptr;
        g_directory_length = std::strlen(directory);
    }
    length = g_directory_length;
    return directory;
}

// The name to open a unit's file by: a full path that lies below the current
// directory is opened by its part after it, relative to the directory the
// process stands in. A directory above that has lost its search permission,
// or has been renamed, then does not keep the run from its files, and
// the full path, which the diagnostics show, stays the one it was.
const char* opened_name(const char* path) {
    if (g_directory_length == kDirectoryNotAsked || path[0] != '/') return path;
    const std::size_t n = g_directory_length;
    const char* directory = g_file_layer.directory;
    if (n == 1) return path[1] != '\0' ? path + 1 : path;  // the root directory
    if (std::strncmp(path, directory, n) != 0 || path[n] != '/' || path[n + 1] == '\0') return path;
    return path + n + 1;
}

// A planned failure for this call on the descriptor.
bool planned_failure(FileCall call, int fd, std::uint32_t& error) {
    return planned_file_failure(call, fd <= STDERR_FILENO, error);
}

// The current position, from what the descriptor's facts know or else asked.
bool current_position(int fd, std::int64_t& offset, std::uint32_t& error) {
    const DescriptorFacts* facts = facts_of(fd);
    if (facts != nullptr && facts->position_known) {
        offset = facts->position;
        return true;
    }
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    offset = at;
    return true;
}

}  // namespace

std::size_t full_path(const char* name, char* out, std::size_t capacity) {
    std::size_t directory_length = 0;
    const char* directory = name[0] == '/' ? "" : current_directory(directory_length);
    if (directory == nullptr) return 0;
    return join_and_fold(directory, directory_length, name, out, capacity);
}

OpenResult open_file(const char* full_path_name, Creation creation, WritePlace place) {
    const char* path = opened_name(full_path_name);
    int flags = O_CLOEXEC | (creation == Creation::open_or_create ? O_CREAT : 0) |
                (place == WritePlace::at_end ? O_APPEND : 0);
    bool read_only = false;
    // A name for output must not be another user's planted symlink: refused
    // as an open failure, with the text the kernel's own rule gives.
    const bool output = creation == Creation::open_or_create;
    bool planted = false;
    int fd = above_standard_streams(output ? open_for_output(path, flags | O_RDWR, planted)
                                           : open_retrying(path, flags | O_RDWR));
    if (planted) return fail(OpenCause::other, EACCES);
    // The read-only retry must not wait for a FIFO's writer either.
    bool nonblocking = false;
    if (fd < 0 && refused_for_access(errno)) {
        read_only = true;
        nonblocking = true;
        fd = above_standard_streams(open_retrying(path, flags | O_RDONLY | O_NONBLOCK));
    }
    if (fd < 0) {
        int error_number = errno;
        return fail(cause_of(error_number), static_cast<std::uint32_t>(error_number));
    }
    struct stat info {};
    bool described = false;
    if (closed_as_directory(fd, info, described)) return fail(OpenCause::access_denied, EISDIR);
    // Devices and pipes (/dev/null, a terminal, a FIFO) are shared by every
    // process on the machine: a lock there would make unrelated runs refuse
    // each other, so the sharing rule covers regular files only.
    if (S_ISREG(info.st_mode) && !take_share_lock(fd, read_only)) {
        int error_number = errno;
        ::close(fd);
        if (error_number == EAGAIN || error_number == EACCES)
            return fail(OpenCause::sharing_violation, kSharingViolationError);
        // Locks not supported here (some network file systems): no sharing rule.
        if (error_number != EINVAL && error_number != ENOLCK && error_number != ENOTSUP)
            return fail(OpenCause::other, static_cast<std::uint32_t>(error_number));
        const int access = read_only ? O_RDONLY : O_RDWR;
        fd = above_standard_streams(open_retrying(path, (flags & ~O_CREAT) | access));
        if (fd < 0) return fail(cause_of(errno), static_cast<std::uint32_t>(errno));
    } else if (described) {
        if (nonblocking && !S_ISREG(info.st_mode) && !blocking_again(fd))
            return fail(OpenCause::other, static_cast<std::uint32_t>(errno));
        if (S_ISFIFO(info.st_mode) && !read_only)
            fd = creation == Creation::open_or_create ? write_only_fifo(path, fd) : read_only_fifo(path, fd);
        remember_facts(fd, S_ISREG(info.st_mode), read_only, place == WritePlace::at_end);
    }
    return opened(fd, read_only);
}

namespace {

bool may_access(const char* path, int mode) { return faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0; }

// Whether another open file description holds a lock that the share lock of
// a run's connection would meet. Looked at, never taken.
bool share_lock_held(const char* path, bool read_only) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = read_only ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

}  // namespace

OutputProspect prospect_for_output(const char* full_path_name) {
    // Looked at by the name a run's open would use.
    const char* path = opened_name(full_path_name);
    OutputProspect prospect;
    struct stat info {};
    if (::stat(path, &info) != 0) {
        const int error_number = errno;
        if (error_number != ENOENT) {
            prospect.cause = cause_of(error_number);
            return prospect;
        }
        // A missing file is created in its directory, which must let this
        // user add a name.
        char directory[4096] = ".";
        if (const char* slash = std::strrchr(path, '/')) {
            const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
            if (length >= sizeof directory) return prospect;
            std::memcpy(directory, path, length);
            directory[length] = '\0';
        }
        if (::stat(directory, &info) != 0) {
            prospect.cause = cause_of(errno);
        } else if (!may_access(directory, W_OK | X_OK)) {
            prospect.cause = cause_of(errno);
        }
        return prospect;
    }
    if (S_ISDIR(info.st_mode)) {
        prospect.cause = OpenCause::access_denied;
        return prospect;
    }
    // The read-write open, and after a refusal the read-only one.
    if (!may_access(path, R_OK | W_OK)) {
        if (!may_access(path, R_OK)) {
            prospect.cause = OpenCause::access_denied;
            return prospect;
        }
        prospect.read_only = true;
    }
    if (prospect.read_only) prospect.error = EACCES;
    if (S_ISREG(info.st_mode) && share_lock_held(path, prospect.read_only)) {
        prospect.cause = OpenCause::sharing_violation;
        prospect.error = kSharingViolationError;
    }
    return prospect;
}

OutputProspect prospect_for_input(const char* full_path_name) {
    const char* path = opened_name(full_path_name);
    OutputProspect prospect;
    struct stat info {};
    // Only a regular file's connection takes a share lock.
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return prospect;
    // The read-write open, and after a refusal the read-only one.
    prospect.read_only = !may_access(path, R_OK | W_OK);
    if (share_lock_held(path, prospect.read_only)) {
        prospect.cause = OpenCause::sharing_violation;
        prospect.error = kSharingViolationError;
    }
    return prospect;
}

namespace {

// The character devices whose answer to a write is fixed by the kernel: the
// memory driver's null and zero take every byte, its full refuses each.
constexpr unsigned kMemoryDevices = 1;
constexpr unsigned kNullDevice = 3;
constexpr unsigned kZeroDevice = 5;
constexpr unsigned kFullDevice = 7;

WriteTaker device_taker(const struct stat& info) {
    if (!S_ISCHR(info.st_mode) || major(info.st_rdev) != kMemoryDevices) return WriteTaker::unknown_device;
    switch (minor(info.st_rdev)) {
        case kNullDevice:
        case kZeroDevice: return WriteTaker::takes_all;
        case kFullDevice: return WriteTaker::refuses;
        default: return WriteTaker::unknown_device;
    }
}

// The FIFO's readers are looked up in the process table, never asked by an
// open: an open for writing, closed at once, wakes a reader still waiting in
// its own open for a first writer and leaves it the end of its input, so that
// the run after the look would find no reader after all.

// A path under /proc put together from its parts (or, cleared, any path); a
// name of a directory entry is at most 255 bytes.
struct ProcPath {
    char text[4096 + 2 * 256] = "/proc/";
    std::size_t length = 6;
    void clear() {
        length = 0;
        text[0] = '\0';
    }
    ProcPath& add(const char* part) {
        const std::size_t size = std::strlen(part);
        if (length + size < sizeof text) {
            std::memcpy(text + length, part, size + 1);
            length += size;
        }
        return *this;
    }
};

bool all_digits(const char* name) {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9') return false;
    }
    return true;
}

// A line of /proc in `buffer`, read whole; false when it cannot be read.
bool read_proc_text(const char* path, char* buffer, std::size_t size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t got = ::read(fd, buffer, size - 1);
    ::close(fd);
    if (got < 0) return false;
    buffer[got] = '\0';
    return true;
}

// Whether the descriptor's open file reads: its "flags:" line in fdinfo.
bool descriptor_reads(const char* process, const char* descriptor) {
    const ProcPath path = ProcPath().add(process).add("/fdinfo/").add(descriptor);
    char text[512];
    if (!read_proc_text(path.text, text, sizeof text)) return true;  // unreadable: it may read
    const char* flags = std::strstr(text, "flags:");
    if (flags == nullptr) return true;
    const unsigned long bits = std::strtoul(flags + 6, nullptr, 8);
    return (bits & O_ACCMODE) != O_WRONLY;
}

// Whether the process holds the FIFO `fifo` open to read.
bool process_reads(const char* process, const struct stat& fifo) {
    const ProcPath path = ProcPath().add(process).add("/fd");
    DIR* descriptors = opendir(path.text);
    if (descriptors == nullptr) return false;  // gone, or another user's: not seen
    bool reads = false;
    while (const dirent* entry = readdir(descriptors)) {
        if (!all_digits(entry->d_name)) continue;
        const ProcPath link = ProcPath().add(process).add("/fd/").add(entry->d_name);
        struct stat target {};
        if (::stat(link.text, &target) != 0 || target.st_dev != fifo.st_dev || target.st_ino != fifo.st_ino)
            continue;
        if (descriptor_reads(process, entry->d_name)) {
            reads = true;
            break;
        }
    }
    closedir(descriptors);
    return reads;
}

// The name a process waiting in an open passes to it, resolved against its
// directory, as /proc shows them: the call and its arguments in `syscall`,
// the name in its memory. False when any of it cannot be seen.
bool name_it_opens(const char* process, ProcPath& name) {
    char text[256];
    if (!read_proc_text(ProcPath().add(process).add("/syscall").text, text, sizeof text)) return false;
    char* rest = nullptr;
    const long call = std::strtol(text, &rest, 10);
    const unsigned long first = std::strtoul(rest, &rest, 16);
    const unsigned long second = std::strtoul(rest, &rest, 16);
    long directory = AT_FDCWD;
    unsigned long address = 0;
    if (call == SYS_openat) {
        // An int argument, shown as the register holds it.
        directory = static_cast<std::int32_t>(static_cast<std::uint32_t>(first));
        address = second;
#ifdef SYS_open
    } else if (call == SYS_open) {
        address = first;
#endif
    } else {
        return false;
    }
    const int memory = ::open(ProcPath().add(process).add("/mem").text, O_RDONLY | O_CLOEXEC);
    if (memory < 0) return false;
    char path[sizeof name.text - 64] = {};
    const ssize_t got = pread(memory, path, sizeof path - 1, static_cast<off_t>(address));
    ::close(memory);
    if (got <= 0 || std::memchr(path, '\0', static_cast<std::size_t>(got)) == nullptr) return false;
    // A name relative to a directory other than the current one is not
    // followed: where that directory is cannot be told from here.
    if (path[0] == '/') {
        name.clear();
    } else if (directory == AT_FDCWD) {
        name.add(process).add("/cwd/");
    } else {
        return false;
    }
    name.add(path);
    return true;
}

// Whether the process may be waiting in an open of the FIFO for its other
// end: it waits in some FIFO's open, and that FIFO is this one, or which one
// it is cannot be seen.
bool process_may_wait_on(const char* process, const struct stat& fifo) {
    char text[64];
    if (!read_proc_text(ProcPath().add(process).add("/wchan").text, text, sizeof text) ||
        std::strcmp(text, "wait_for_partner") != 0)
        return false;
    ProcPath name;
    struct stat target {};
    if (!name_it_opens(process, name) || ::stat(name.text, &target) != 0) return true;
    return target.st_dev == fifo.st_dev && target.st_ino == fifo.st_ino;
}

WriteTaker fifo_taker(const struct stat& fifo) {
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return WriteTaker::reader_unseen;
    bool someone_waits = false;
    bool read = false;
    while (const dirent* entry = readdir(processes)) {
        if (!all_digits(entry->d_name)) continue;
        if (process_reads(entry->d_name, fifo)) {
            read = true;
            break;
        }
        someone_waits = someone_waits || process_may_wait_on(entry->d_name, fifo);
    }
    closedir(processes);
    if (read) return WriteTaker::reader;
    // A reader waiting in its open holds no descriptor yet: it is seen only
    // by the name it opens, and where that cannot be read it may be this one.
    return someone_waits ? WriteTaker::reader_unseen : WriteTaker::no_reader;
}

// Whether the file's third byte from the end is the end-of-file mark that an
// appending connection writes over.
bool ends_with_mark(const char* path, std::int64_t size) {
    if (size < 3) return false;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char last = 0;
    const bool mark = pread(fd, &last, 1, static_cast<off_t>(size - 3)) == 1 && last == '\x1A';
    ::close(fd);
    return mark;
}

}  // namespace

WriteProspect prospect_for_writes(const char* full_path_name) {
    const char* path = opened_name(full_path_name);
    WriteProspect prospect;
    prospect.too_large = EFBIG;
    prospect.no_room = ENOSPC;
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        prospect.size_limit = static_cast<std::int64_t>(limit.rlim_cur);
    struct stat info {};
    const bool exists = ::stat(path, &info) == 0;
    if (exists && S_ISFIFO(info.st_mode)) {
        prospect.taker = fifo_taker(info);
        prospect.refusal = EPIPE;
        return prospect;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        prospect.taker = device_taker(info);
        prospect.refusal = ENOSPC;
        return prospect;
    }
    char directory[4096] = ".";
    if (exists) {
        prospect.volume = static_cast<std::uint64_t>(info.st_dev);
        prospect.size = info.st_size;
        prospect.allocated = static_cast<std::int64_t>(info.st_blocks) * 512;
        prospect.mark_at_end = ends_with_mark(path, prospect.size);
    } else if (!parent_directory(path, directory, sizeof directory)) {
        return prospect;
    }
    struct stat place {};
    if (!exists && ::stat(directory, &place) == 0) prospect.volume = static_cast<std::uint64_t>(place.st_dev);
    struct statvfs volume {};
    if (statvfs(exists ? path : directory, &volume) != 0 || volume.f_frsize == 0) return prospect;
    // Root may take the blocks a file system keeps back from other users.
    const auto blocks = geteuid() == 0 ? volume.f_bfree : volume.f_bavail;
    prospect.block = static_cast<std::int64_t>(volume.f_frsize);
    prospect.room = static_cast<std::int64_t>(blocks) * prospect.block;
    return prospect;
}

OpenResult open_to_inspect(const char* full_path_name) {
    const char* path = opened_name(full_path_name);
    // A FIFO with no writer must not hold the look up for ever.
    const int fd = above_standard_streams(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd < 0) {
        const int error_number = errno;
        return fail(cause_of(error_number), static_cast<std::uint32_t>(error_number));
    }
    struct stat info {};
    bool described = false;
    if (closed_as_directory(fd, info, described)) return fail(OpenCause::directory, EISDIR);
    if (described && !S_ISREG(info.st_mode) && !blocking_again(fd))
        return fail(OpenCause::other, static_cast<std::uint32_t>(errno));
    if (described) remember_facts(fd, S_ISREG(info.st_mode), true, false);
    return opened(fd, true);
}

Handle open_append(const char* path) {
    // A FIFO without a reader is refused rather than waited for (nothing is
    // logged to a file that cannot be opened); one with a reader is then
    // written like a file, each write waiting for room.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    bool planted = false;
    int fd = above_standard_streams(open_for_output(path, flags, planted, open_once));
    if (fd < 0 || !blocking_again(fd)) return kInvalidHandle;
    return fd;
}

bool is_disk_file(Handle handle) {
    if (const DescriptorFacts* facts = facts_of(descriptor(handle))) return facts->regular;
    struct stat info {};
    return fstat(descriptor(handle), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_terminal(Handle handle) { return isatty(descriptor(handle)) == 1; }

bool read(Handle handle, char* into, std::size_t wanted, std::size_t& delivered, std::uint32_t& error) {
    if (planned_failure(FileCall::read, descriptor(handle), error)) {
        delivered = 0;
        return false;
    }
    for (;;) {
        ssize_t n = ::read(descriptor(handle), into, wanted);
        if (n >= 0) {
            delivered = static_cast<std::size_t>(n);
            position_moved_by(descriptor(handle), delivered);
            return true;
        }
        if (errno != EINTR) {
            delivered = 0;
            error = static_cast<std::uint32_t>(errno);
            return false;
        }
        interrupted();
    }
}

namespace {

// The rest of a write that the first call did not finish: `written` bytes
// have gone; the call's own outcome was `n`.
FRAME_NEVER_INLINE bool finish_write(Handle handle, const char* bytes, std::size_t length, ssize_t n,
                                     std::size_t& written, std::uint32_t& error) {
    for (;;) {
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            position_after_write(descriptor(handle), static_cast<std::size_t>(n));
            if (written == length) return true;
        } else if (n < 0 && errno == EINTR) {
            interrupted();
        } else {
            // A write that takes nothing without an error would loop for ever.
            int error_number = n < 0 ? errno : ENOSPC;
            // A unit that fell back to read access is refused as access denied.
            if (error_number == EBADF && read_only_descriptor(descriptor(handle))) error_number = EACCES;
            error = static_cast<std::uint32_t>(error_number);
            return false;
        }
        n = ::write(descriptor(handle), bytes + written, length - written);
    }
}

}  // namespace

// Nearly every write takes all its bytes at once: that case makes one call
// and returns, the rest is finish_write's.
bool write_all(Handle handle, const char* bytes, std::size_t length, std::size_t& written,
               std::uint32_t& error) {
    written = 0;
    if (planned_failure(FileCall::write, descriptor(handle), error)) return false;
    if (length == 0) return true;
    const ssize_t n = ::write(descriptor(handle), bytes, length);
    if (n >= 0 && static_cast<std::size_t>(n) == length) [[likely]] {
        written = length;
        position_after_write(descriptor(handle), length);
        return true;
    }
    return finish_write(handle, bytes, length, n, written, error);
}

bool set_write_place(Handle handle, WritePlace place, std::uint32_t& error) {
    const int fd = descriptor(handle);
    const int flags = fcntl(fd, F_GETFL);
    const int wanted = place == WritePlace::at_end ? (flags | O_APPEND) : (flags & ~O_APPEND);
    if (flags < 0 || fcntl(fd, F_SETFL, wanted) != 0) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    if (DescriptorFacts* facts = facts_of(fd)) facts->appending = place == WritePlace::at_end;
    return true;
}

bool position(Handle handle, std::int64_t& offset, std::uint32_t& error) {
    if (planned_failure(FileCall::seek, descriptor(handle), error)) return false;
    return current_position(descriptor(handle), offset, error);
}

bool file_size(Handle handle, std::int64_t& size, std::uint32_t& error) {
    struct stat info {};
    if (fstat(descriptor(handle), &info) != 0) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    size = info.st_size;
    return true;
}

bool seek(Handle handle, std::int64_t offset, std::uint32_t& error) {
    if (planned_failure(FileCall::seek, descriptor(handle), error)) return false;
    off_t at = lseek(descriptor(handle), static_cast<off_t>(offset), SEEK_SET);
    if (at < 0) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    position_moved_to(descriptor(handle), at);
    return true;
}

bool seek_end(Handle handle, std::int64_t& offset, std::uint32_t& error) {
    if (planned_failure(FileCall::seek, descriptor(handle), error)) return false;
    off_t at = lseek(descriptor(handle), 0, SEEK_END);
    if (at < 0) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    position_moved_to(descriptor(handle), at);
    offset = at;
    return true;
}

bool set_end_of_file(Handle handle, std::uint32_t& error) {
    int fd = descriptor(handle);
    if (read_only_descriptor(fd)) {
        error = EACCES;  // a read-only unit reports access denied
        return false;
    }
    std::int64_t at = 0;
    if (!current_position(fd, at, error)) return false;
    while (ftruncate(fd, static_cast<off_t>(at)) != 0) {
        if (errno == EINTR) {
            interrupted();
            continue;
        }
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    return true;
}

bool close(Handle handle, std::uint32_t& error) {
    forget_facts(descriptor(handle));
    if (planned_failure(FileCall::close, descriptor(handle), error)) {
        ::close(descriptor(handle));
        return false;
    }
    if (::close(descriptor(handle)) != 0 && errno != EINTR) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    return true;
}

Handle standard_output() { return STDOUT_FILENO; }
Handle standard_error() { return STDERR_FILENO; }

std::size_t error_text(std::uint32_t error, char* out, std::size_t capacity) {
    return errno_text(error, out, capacity);
}

Handle create_for_writing(const char* path, std::uint32_t& error) {
    const int fd = above_standard_streams(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd < 0) error = static_cast<std::uint32_t>(errno);
    return fd < 0 ? kInvalidHandle : fd;
}

bool path_kind(const char* path, PathKind& kind, std::uint32_t& error) {
    struct stat info {};
    if (stat(path, &info) != 0) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    kind = S_ISDIR(info.st_mode)   ? PathKind::directory
           : S_ISREG(info.st_mode) ? PathKind::regular_file
                                   : PathKind::other;
    return true;
}

bool name_in_another_case(const char* path, char* found, std::size_t capacity) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash == nullptr ? path : slash + 1;
    char directory[4096] = ".";
    if (slash != nullptr) {
        const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
        if (length >= sizeof directory) return false;
        std::memcpy(directory, path, length);
        directory[length] = '\0';
    }
    DIR* entries = opendir(directory);
    if (entries == nullptr) return false;
    bool seen = false;
    while (const dirent* entry = readdir(entries)) {
        if (strcasecmp(entry->d_name, name) != 0 || std::strcmp(entry->d_name, name) == 0) continue;
        const std::size_t length = std::strlen(entry->d_name);
        if (length >= capacity) continue;
        std::memcpy(found, entry->d_name, length + 1);
        seen = true;
        break;
    }
    closedir(entries);
    return seen;
}

bool may_read(const char* path, std::uint32_t& error) {
    if (access(path, R_OK) == 0) return true;
    error = static_cast<std::uint32_t>(errno);
    return false;
}

}  // namespace frame::platform
