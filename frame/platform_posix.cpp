// The platform layer on POSIX (Linux): file descriptors, open-file-description
// locks for the sharing rule, signals for faults and console events.
#include "frame/platform.h"

#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace frame::platform {

namespace {

// A sharing conflict has no errno of its own; this number stands for it and
// has a text of ours.
constexpr std::uint32_t kSharingViolationError = 0x20000020u;
const char kSharingViolationText[] = "file is in use by another process";

int descriptor(Handle handle) { return static_cast<int>(handle); }

OpenCause cause_of(int error_number) {
    switch (error_number) {
        case ENOENT:
        case ENOTDIR:
            return OpenCause::not_found;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return OpenCause::access_denied;
        case EMFILE:
        case ENFILE:
            return OpenCause::too_many_open;
        case ENAMETOOLONG:
        case ELOOP:
        case EINVAL:
            return OpenCause::bad_name;
        default:
            return OpenCause::other;
    }
}

bool refused_for_access(int error_number) {
    return error_number == EACCES || error_number == EPERM || error_number == EROFS ||
           error_number == EISDIR;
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

OpenResult fail(OpenCause cause, std::uint32_t error) {
    OpenResult result;
    result.cause = cause;
    result.error = error;
    return result;
}

// What the opening learnt of a descriptor (a regular file? read-only?), so
// that the questions asked of it afterwards need no system call. Forgotten
// when the descriptor is closed.
struct DescriptorFacts {
    bool known;
    bool regular;
    bool read_only;
};
constexpr int kDescriptorsWithFacts = 64;
DescriptorFacts g_descriptor_facts[kDescriptorsWithFacts];

const DescriptorFacts* facts_of(int fd) {
    if (fd < 0 || fd >= kDescriptorsWithFacts || !g_descriptor_facts[fd].known) return nullptr;
    return &g_descriptor_facts[fd];
}

void remember_facts(int fd, bool regular, bool read_only) {
    if (fd >= 0 && fd < kDescriptorsWithFacts) g_descriptor_facts[fd] = {true, regular, read_only};
}

void forget_facts(int fd) {
    if (fd >= 0 && fd < kDescriptorsWithFacts) g_descriptor_facts[fd] = {};
}

bool read_only_descriptor(int fd) {
    if (const DescriptorFacts* facts = facts_of(fd)) return facts->read_only;
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
}

// strerror_r comes in two shapes (GNU returns the text, XSI fills the buffer).
[[maybe_unused]] const char* text_of(char* returned, char*) { return returned; }
[[maybe_unused]] const char* text_of(int returned, char* buffer) {
    return returned == 0 ? buffer : nullptr;
}

// Appends `part` (length n) at out[length]; false when it would not fit.
bool append_part(char* out, std::size_t capacity, std::size_t& length, const char* part,
                 std::size_t n) {
    if (length + n + 1 > capacity) return false;
    std::memcpy(out + length, part, n);
    length += n;
    out[length] = '\0';
    return true;
}

}  // namespace

std::size_t full_path(const char* name, char* out, std::size_t capacity) {
    // Join to the current directory, then fold "." and ".." by the letters of
    // the path alone, as every platform of the frame must (no link lookup).
    char joined[4096 + 512];
    std::size_t joined_length = 0;
    std::size_t name_length = std::strlen(name);
    if (name_length == 0) return 0;
    if (name[0] != '/') {
        if (getcwd(joined, sizeof joined) == nullptr) return 0;
        joined_length = std::strlen(joined);
        if (!append_part(joined, sizeof joined, joined_length, "/", 1)) return 0;
    }
    if (!append_part(joined, sizeof joined, joined_length, name, name_length)) return 0;

    std::size_t length = 0;
    if (capacity < 2) return 0;
    out[0] = '\0';
    std::size_t i = 0;
    while (i < joined_length) {
        while (i < joined_length && joined[i] == '/') ++i;
        std::size_t start = i;
        while (i < joined_length && joined[i] != '/') ++i;
        std::size_t n = i - start;
        if (n == 0 || (n == 1 && joined[start] == '.')) continue;
        if (n == 2 && joined[start] == '.' && joined[start + 1] == '.') {
            while (length > 0 && out[length - 1] != '/') --length;
            if (length > 0) --length;  // the separator before the dropped component
            out[length] = '\0';
            continue;
        }
        if (!append_part(out, capacity, length, "/", 1)) return 0;
        if (!append_part(out, capacity, length, joined + start, n)) return 0;
    }
    if (length == 0 && !append_part(out, capacity, length, "/", 1)) return 0;
    return length;
}

OpenResult open_file(const char* path, Creation creation) {
    int flags = O_CLOEXEC | (creation == Creation::open_or_create ? O_CREAT : 0);
    bool read_only = false;
    int fd = above_standard_streams(::open(path, flags | O_RDWR, 0666));
    if (fd < 0 && refused_for_access(errno)) {
        read_only = true;
        fd = above_standard_streams(::open(path, flags | O_RDONLY, 0666));
    }
    if (fd < 0) {
        int error_number = errno;
        return fail(cause_of(error_number), static_cast<std::uint32_t>(error_number));
    }
    struct stat info {};
    const bool described = fstat(fd, &info) == 0;
    if (described && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return fail(OpenCause::access_denied, EISDIR);
    }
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
        fd = above_standard_streams(::open(path, (flags & ~O_CREAT) | access));
        if (fd < 0) return fail(cause_of(errno), static_cast<std::uint32_t>(errno));
    } else if (described) {
        remember_facts(fd, S_ISREG(info.st_mode), read_only);
    }
    OpenResult result;
    result.handle = fd;
    result.cause = OpenCause::ok;
    result.read_only = read_only;
    return result;
}

Handle open_append(const char* path) {
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    int fd = above_standard_streams(::open(path, flags, 0666));
    return fd < 0 ? kInvalidHandle : fd;
}

bool is_disk_file(Handle handle) {
    if (const DescriptorFacts* facts = facts_of(descriptor(handle))) return facts->regular;
    struct stat info {};
    return fstat(descriptor(handle), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_terminal(Handle handle) { return isatty(descriptor(handle)) == 1; }

bool read(Handle handle, char* into, std::size_t wanted, std::size_t& delivered,
          std::uint32_t& error) {
    for (;;) {
        ssize_t n = ::read(descriptor(handle), into, wanted);
        if (n >= 0) {
            delivered = static_cast<std::size_t>(n);
            return true;
        }
        if (errno != EINTR) {
            delivered = 0;
            error = static_cast<std::uint32_t>(errno);
            return false;
        }
    }
}

bool write_all(Handle handle, const char* bytes, std::size_t length, std::size_t& written,
               std::uint32_t& error) {
    written = 0;
    while (written < length) {
        ssize_t n = ::write(descriptor(handle), bytes + written, length - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing without an error would loop for ever.
        int error_number = n < 0 ? errno : ENOSPC;
        // A unit that fell back to read access is refused as access denied.
        if (error_number == EBADF && read_only_descriptor(descriptor(handle))) error_number = EACCES;
        error = static_cast<std::uint32_t>(error_number);
        return false;
    }
    return true;
}

bool position(Handle handle, std::int64_t& offset, std::uint32_t& error) {
    off_t at = lseek(descriptor(handle), 0, SEEK_CUR);
    if (at < 0) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    offset = at;
    return true;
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
    if (lseek(descriptor(handle), static_cast<off_t>(offset), SEEK_SET) < 0) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    return true;
}

bool seek_end(Handle handle, std::int64_t& offset, std::uint32_t& error) {
    off_t at = lseek(descriptor(handle), 0, SEEK_END);
    if (at < 0) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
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
    if (!position(handle, at, error)) return false;
    while (ftruncate(fd, static_cast<off_t>(at)) != 0) {
        if (errno == EINTR) continue;
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    return true;
}

bool close(Handle handle, std::uint32_t& error) {
    forget_facts(descriptor(handle));
    if (::close(descriptor(handle)) != 0 && errno != EINTR) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    return true;
}

Handle standard_output() { return STDOUT_FILENO; }
Handle standard_error() { return STDERR_FILENO; }

std::size_t error_text(std::uint32_t error, char* out, std::size_t capacity) {
    if (capacity < 3) return 0;
    const char* text = nullptr;
    char buffer[256];
    if (error == kSharingViolationError) {
        text = kSharingViolationText;
    } else {
        if (error > 0x7FFFFFFFu) return 0;
        buffer[0] = '\0';
        text = text_of(strerror_r(static_cast<int>(error), buffer, sizeof buffer), buffer);
        if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) return 0;
    }
    std::size_t n = std::strlen(text);
    if (n > capacity - 3) n = capacity - 3;
    std::memcpy(out, text, n);
    out[n] = '\r';
    out[n + 1] = '\n';
    out[n + 2] = '\0';
    return n + 2;
}

// ---- Process ------------------------------------------------------------

const char* environment(const char* name) { return std::getenv(name); }

void exit_process(std::uint32_t status) {
    std::fflush(nullptr);
    _exit(static_cast<int>(status & 0xFFu));
}

void setup_floating_point() {
#if defined(__x86_64__) || defined(__i386__)
    // SSE: every exception masked, round to nearest, flags clear, no
    // flush-to-zero. x87: 0x023F (53-bit precision, nearest, all masked).
    _mm_setcsr(0x1F80u);
    unsigned short control = 0x023F;
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(control));
#else
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fedisableexcept(FE_ALL_EXCEPT);
#endif
}

void suppress_error_dialogs() {}

namespace {

FaultHandler g_fault_handler = nullptr;
ConsoleHandler g_console_handler = nullptr;

alignas(16) char g_alternate_stack[64 * 1024];

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kEventThreadStack = 512 * 1024;  // the sanitizer's frames are larger
#else
constexpr std::size_t kEventThreadStack = 64 * 1024;
#endif
alignas(4096) char g_event_thread_stack[kEventThreadStack];

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGTRAP, SIGFPE, SIGILL};

std::uintptr_t context_pc(const void* state) {
    const auto* context = static_cast<const ucontext_t*>(state);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(context->uc_mcontext.pc);
#else
    (void)context;
    return 0;
#endif
}

std::uintptr_t context_sp(const void* state) {
    const auto* context = static_cast<const ucontext_t*>(state);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(context->uc_mcontext.sp);
#else
    (void)context;
    return 0;
#endif
}

// A fault address this close to the stack pointer is the stack's guard area.
bool near_stack_pointer(std::uintptr_t address, std::uintptr_t sp) {
    constexpr std::uintptr_t kGuardReach = 64 * 1024;
    return address != 0 && sp != 0 &&
           (address > sp ? address - sp : sp - address) <= kGuardReach;
}

FaultKind kind_of(int signal_number, const siginfo_t* info, const void* state) {
    switch (signal_number) {
        case SIGSEGV: {
            auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
            return near_stack_pointer(address, context_sp(state)) ? FaultKind::stack_overflow
                                                                   : FaultKind::access_violation;
        }
        case SIGBUS:
            return info->si_code == BUS_ADRALN ? FaultKind::misalignment : FaultKind::other;
        case SIGTRAP:
            return info->si_code == TRAP_TRACE ? FaultKind::single_step : FaultKind::breakpoint;
        case SIGFPE:
            if (info->si_code == FPE_INTDIV) return FaultKind::integer_divide;
            if (info->si_code == FPE_INTOVF) return FaultKind::integer_overflow;
            return FaultKind::other;
        case SIGILL:
            return (info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG)
                       ? FaultKind::privileged
                       : FaultKind::illegal_instruction;
        default:
            return FaultKind::other;
    }
}

void on_fault_signal(int signal_number, siginfo_t* info, void* state) {
    Fault fault;
    fault.kind = kind_of(signal_number, info, state);
    fault.code = static_cast<std::uint32_t>(signal_number);
    fault.context.state = state;
    fault.context.pc = context_pc(state);
    if (g_fault_handler != nullptr) g_fault_handler(fault);
    // Passed on: the default action, taken when this handler returns (the
    // signal stays blocked until then; a faulting instruction faults again).
    std::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

sigset_t console_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGHUP);
    return set;
}

int event_of(int signal_number) {
    switch (signal_number) {
        case SIGINT: return 0;
        case SIGQUIT: return 1;
        default: return 2;  // SIGHUP: the terminal went away
    }
}

int signal_of(int event) {
    switch (event) {
        case 0: return SIGINT;
        case 1: return SIGQUIT;
        default: return SIGHUP;
    }
}

// Keeps the calling thread to the processor it runs on, leaving in `allowed`
// the processors it may use otherwise; false when it was left as it was.
bool keep_to_this_processor(cpu_set_t& allowed) {
    const int processor = sched_getcpu();
    if (processor < 0 || processor >= CPU_SETSIZE) return false;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    cpu_set_t only_this;
    CPU_ZERO(&only_this);
    CPU_SET(processor, &only_this);
    return sched_setaffinity(0, sizeof only_this, &only_this) == 0;
}

void* console_event_thread(void*) {
    sigset_t set = console_signals();
    for (;;) {
        int signal_number = 0;
        if (sigwait(&set, &signal_number) != 0) continue;
        if (g_console_handler != nullptr) g_console_handler(event_of(signal_number));
    }
    return nullptr;
}

}  // namespace

// No signal stands for a failed subscript check.
void raise_array_bounds_fault(std::uintptr_t) {}

void install_fault_guard(FaultHandler handler) {
    g_fault_handler = handler;
    stack_t alternate {};
    alternate.ss_sp = g_alternate_stack;
    alternate.ss_size = sizeof g_alternate_stack;
    alternate.ss_flags = 0;
    sigaltstack(&alternate, nullptr);
    for (int signal_number : kFaultSignals) {
        struct sigaction action {};
        action.sa_sigaction = on_fault_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
}

void install_console_handler(ConsoleHandler handler) {
    g_console_handler = handler;
    // Blocked here before any thread starts, so every later thread inherits
    // the mask and only the event thread takes these signals.
    sigset_t set = console_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // The thread waits, and when woken writes one diagnostic and closes the
    // units: a small stack of its own in zeroed storage does, with no mapping
    // to make for it at start-up. It is made on the processor the program
    // runs on and stays there (the program keeps to it only while the thread
    // is made), so that neither its start nor the end of the process has to
    // wake another processor for a thread that only waits.
    cpu_set_t allowed;
    const bool kept_to_one = keep_to_this_processor(allowed);
    pthread_t thread;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstack(&attributes, g_event_thread_stack, sizeof g_event_thread_stack);
    if (pthread_create(&thread, &attributes, console_event_thread, nullptr) != 0) {
        // Refused (a stack too small for this C library): a stack of its own.
        pthread_attr_destroy(&attributes);
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_create(&thread, &attributes, console_event_thread, nullptr);
    }
    pthread_attr_destroy(&attributes);
    if (kept_to_one) sched_setaffinity(0, sizeof allowed, &allowed);
}

void exit_after_console_event(int event) {
    // Die by the event's own signal, so the caller sees an interrupted run.
    int signal_number = signal_of(event);
    std::fflush(nullptr);
    std::signal(signal_number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    raise(signal_number);  // pending here: the signal is blocked in this thread
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + signal_number);  // not reached
}

namespace {

struct Walk {
    std::uintptr_t* pcs;
    int capacity;
    int count;
    std::uintptr_t last_cfa;
};

// One frame of the unwinder's walk, by its code address.
_Unwind_Reason_Code take_frame(_Unwind_Context* unwind_context, void* argument) {
    auto& walk = *static_cast<Walk*>(argument);
    const auto pc = static_cast<std::uintptr_t>(_Unwind_GetIP(unwind_context));
    const auto cfa = static_cast<std::uintptr_t>(_Unwind_GetCFA(unwind_context));
    if (pc == 0) return _URC_END_OF_STACK;
    // A frame that repeats the last one makes no progress: the walk is over.
    if (walk.count > 0 && pc == walk.pcs[walk.count - 1] && cfa == walk.last_cfa)
        return _URC_END_OF_STACK;
    walk.last_cfa = cfa;
    walk.pcs[walk.count++] = pc;
    return walk.count == walk.capacity ? _URC_END_OF_STACK : _URC_NO_REASON;
}

}  // namespace

// The unwinder linked into the image walks the frames: it needs nothing
// loaded first, and it steps through a signal's frame to the faulting one.
__attribute__((noinline)) int walk_stack(const FaultContext* context, std::uintptr_t* pcs,
                                         int capacity, bool& walk_failed) {
    walk_failed = false;
    constexpr int kWalkDepth = 128;
    std::uintptr_t frames[kWalkDepth];
    Walk walk{frames, kWalkDepth, 0, 0};
    _Unwind_Backtrace(take_frame, &walk);
    const int count = walk.count;
    if (count <= 0) {
        walk_failed = true;
        return 0;
    }
    // The walk shows frames from the fault's pc (a signal's handler frames
    // come before it), else from this function's caller; whatever the
    // walker's own frames are, they come before both.
    std::uintptr_t start = context != nullptr && context->pc != 0
                               ? context->pc
                               : reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    int first = 0;
    for (int i = 0; i < count; ++i) {
        if (frames[i] == start) {
            first = i;
            break;
        }
    }
    int n = 0;
    for (int i = first; i < count && n < capacity; ++i) pcs[n++] = frames[i];
    return n;
}

namespace {

// The executable's own file, which the loader knows by no usable name.
bool executable_file(char* out, std::size_t capacity) {
    ssize_t n = readlink("/proc/self/exe", out, capacity - 1);
    if (n > 0) {
        out[n] = '\0';
        return true;
    }
    // Without /proc: the name the program was started by.
    const char* invoked = program_invocation_name;
    if (invoked == nullptr || invoked[0] == '\0') return false;
    std::size_t length = std::strlen(invoked);
    if (length >= capacity) length = capacity - 1;
    std::memcpy(out, invoked, length);
    out[length] = '\0';
    return true;
}

struct ModuleSearch {
    std::uintptr_t pc;
    bool found;
    bool main_image;
    std::uintptr_t base;
    const char* name;
};

// Whether one loaded object's segments hold the code address.
int search_module(dl_phdr_info* info, std::size_t, void* argument) {
    auto& search = *static_cast<ModuleSearch*>(argument);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (search.pc - start < segment.p_memsz) {
            search.found = true;
            search.base = info->dlpi_addr;  // what the symbol tool subtracts
            search.name = info->dlpi_name;
            search.main_image = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
            return 1;
        }
    }
    return 0;
}

void copy_name(const char* name, char* path, std::size_t capacity) {
    std::size_t n = std::strlen(name);
    if (n >= capacity) n = capacity - 1;
    std::memcpy(path, name, n);
    path[n] = '\0';
}

}  // namespace

bool module_of_address(std::uintptr_t pc, char* path, std::size_t capacity,
                       std::uintptr_t& base) {
    if (capacity == 0) return false;
    char executable[4096];
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(pc), &info) != 0) {
        base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        const char* name = info.dli_fname;
        // The main program comes without a usable name; ask for its file.
        if (name == nullptr || name[0] != '/') {
            if (!executable_file(executable, sizeof executable)) return false;
            name = executable;
        }
        copy_name(name, path, capacity);
        return true;
    }
    // A fully static image has no loader to ask: its program headers tell
    // which image holds the address and where it was loaded.
    ModuleSearch search{pc, false, false, 0, nullptr};
    dl_iterate_phdr(search_module, &search);
    if (!search.found) return false;
    const char* name = search.name;
    if (search.main_image) {
        if (!executable_file(executable, sizeof executable)) return false;
        name = executable;
    }
    base = search.base;
    copy_name(name, path, capacity);
    return true;
}

}  // namespace frame::platform
