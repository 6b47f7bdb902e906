// The platform's stack walk on POSIX (Linux): the unwinder linked into the
// image, and the loader's view of which module holds a code address.
#include "frame/platform_stack.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>
#include <unwind.h>

#include "frame/compiler.h"

namespace frame::platform {

namespace {

constexpr int kWalkDepth = 128;

struct Walk {
    std::uintptr_t pcs[kWalkDepth];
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
    if (walk.count > 0 && pc == walk.pcs[walk.count - 1] && cfa == walk.last_cfa) return _URC_END_OF_STACK;
    walk.last_cfa = cfa;
    walk.pcs[walk.count++] = pc;
    return walk.count == kWalkDepth ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// The unwinder reads each frame's saved registers from the stack, and the
// code bytes at a return address it has no unwind table for (to recognise a
// signal's return): a fault that left the stack pointer or a saved frame
// unusable makes those reads fault in turn. Such a fault during the walk
// comes back here and ends the walk with the frames taken so far. The reads
// that can fault are of the stack and of code at an address, which the
// unwinder makes holding no lock, so the jump back leaves nothing held.
// Static: the frames taken must survive the jump back, and only the thread
// that ends the process walks.
Walk g_walk;
sigjmp_buf g_walk_escape;
volatile sig_atomic_t g_walk_guarded = 0;

constexpr int kReadFaults[] = {SIGSEGV, SIGBUS};
constexpr int kReadFaultCount = sizeof kReadFaults / sizeof kReadFaults[0];

void on_fault_in_walk(int signal_number, siginfo_t*, void*) {
    if (g_walk_guarded != 0) siglongjmp(g_walk_escape, 1);
    // Not the walk's: the default action, as if the guard were not there.
    std::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// While the walk runs, its read faults come to on_fault_in_walk, even when
// the walk itself runs in the handler of such a fault (where that signal is
// blocked, and a second one would end the process): the previous actions and
// mask come back afterwards.
struct ReadFaultGuard {
    struct sigaction previous[kReadFaultCount];
    sigset_t previous_mask;

    ReadFaultGuard() {
        struct sigaction guard {};
        guard.sa_sigaction = on_fault_in_walk;
        // On the alternate stack, which the stack pointer's state cannot
        // spoil; not deferred, so a fault inside a fault's handler arrives.
        guard.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&guard.sa_mask);
        sigset_t faults;
        sigemptyset(&faults);
        for (int i = 0; i < kReadFaultCount; ++i) {
            sigaction(kReadFaults[i], &guard, &previous[i]);
            sigaddset(&faults, kReadFaults[i]);
        }
        pthread_sigmask(SIG_UNBLOCK, &faults, &previous_mask);
    }
    ~ReadFaultGuard() {
        pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
        for (int i = 0; i < kReadFaultCount; ++i) sigaction(kReadFaults[i], &previous[i], nullptr);
    }
    ReadFaultGuard(const ReadFaultGuard&) = delete;
    ReadFaultGuard& operator=(const ReadFaultGuard&) = delete;
};

// Runs the unwinder over the frames into g_walk; false when a frame could
// not be read and the walk stopped there.
FRAME_NEVER_INLINE bool guarded_walk() {
    g_walk.count = 0;
    g_walk.last_cfa = 0;
    ReadFaultGuard guard;
    bool completed = true;
    if (sigsetjmp(g_walk_escape, 1) == 0) {
        g_walk_guarded = 1;
        _Unwind_Backtrace(take_frame, &g_walk);
    } else {
        completed = false;  // a frame the walk could not read
    }
    g_walk_guarded = 0;
    return completed;
}

}  // namespace

// The unwinder linked into the image walks the frames: it needs nothing
// loaded first, and it steps through a signal's frame to the faulting one.
FRAME_NEVER_INLINE int walk_stack(const FaultContext* context, std::uintptr_t* pcs, int capacity,
                                  bool& walk_failed) {
    const bool completed = guarded_walk();
    const int count = g_walk.count;
    const std::uintptr_t* frames = g_walk.pcs;
    if (count <= 0) {
        walk_failed = true;
        return 0;
    }
    // The walk shows frames from the fault's pc (a signal's handler frames
    // come before it), else from this function's caller; whatever the
    // walker's own frames are, they come before both.
    std::uintptr_t start = context != nullptr && context->pc != 0 ? context->pc : FRAME_RETURN_ADDRESS();
    int first = 0;
    for (int i = 0; i < count; ++i) {
        if (frames[i] == start) {
            first = i;
            break;
        }
    }
    int n = 0;
    for (int i = first; i < count && n < capacity; ++i) pcs[n++] = frames[i];
    // Cut short beyond the frames shown, the walk still showed all it must.
    walk_failed = !completed && count - first <= capacity;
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

bool module_of_address(std::uintptr_t pc, char* path, std::size_t capacity, std::uintptr_t& base) {
    if (capacity == 0) return false;
    char executable[4096];
    Dl_info info{};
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
