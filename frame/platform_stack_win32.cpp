// The platform's stack walk on 32-bit Windows: the services of imagehlp.dll,
// loaded at the first traceback, and the module that holds an address.
#include "frame/platform_stack.h"

#include <cstring>

#include <windows.h>

// Needs the types windows.h declares.
#include <imagehlp.h>

#include "frame/compiler.h"

namespace frame::platform {

namespace {

using StackWalkFunction = BOOL(WINAPI*)(DWORD, HANDLE, HANDLE, LPSTACKFRAME, PVOID,
                                        PREAD_PROCESS_MEMORY_ROUTINE, PFUNCTION_TABLE_ACCESS_ROUTINE,
                                        PGET_MODULE_BASE_ROUTINE, PTRANSLATE_ADDRESS_ROUTINE);
using SymInitializeFunction = BOOL(WINAPI*)(HANDLE, PCSTR, BOOL);
using SymCleanupFunction = BOOL(WINAPI*)(HANDLE);
using SymFunctionTableAccessFunction = PVOID(WINAPI*)(HANDLE, DWORD);

struct StackWalkService {
    StackWalkFunction stack_walk = nullptr;
    SymInitializeFunction sym_initialize = nullptr;
    SymCleanupFunction sym_cleanup = nullptr;
    SymFunctionTableAccessFunction function_table_access = nullptr;
};

template <typename Function>
bool find_service(HMODULE library, const char* name, Function& into) {
    FARPROC address = GetProcAddress(library, name);
    // Casting through void keeps the compiler quiet about the signatures.
    into = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
    return address != nullptr;
}

// Loaded once, on the first traceback; false when the library or one of the
// four services is missing.
bool load_stack_walk_service(StackWalkService& service) {
    static bool loaded = false;
    static bool available = false;
    static StackWalkService cached;
    if (!loaded) {
        loaded = true;
        HMODULE library = LoadLibraryA("imagehlp.dll");
        available = library != nullptr && find_service(library, "StackWalk", cached.stack_walk) &&
                    find_service(library, "SymInitialize", cached.sym_initialize) &&
                    find_service(library, "SymCleanup", cached.sym_cleanup) &&
                    find_service(library, "SymFunctionTableAccess", cached.function_table_access);
    }
    service = cached;
    return available;
}

// The load base of the module that holds an address: the start of the
// allocation that VirtualQuery finds for it.
DWORD WINAPI module_base(HANDLE, DWORD address) {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(address)), &region,
                     sizeof region) == 0)
        return 0;
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(region.AllocationBase));
}

// Not inlined, so that the captured state belongs to walk_stack's own frame,
// which the walk then skips.
FRAME_NEVER_INLINE void capture_here(CONTEXT& state) {
    std::memset(&state, 0, sizeof state);
    state.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    RtlCaptureContext(&state);
}

}  // namespace

int walk_stack(const FaultContext* context, std::uintptr_t* pcs, int capacity, bool& walk_failed) {
    // A missing service shows as a walk that failed before its first frame.
    walk_failed = true;
    StackWalkService service;
    if (!load_stack_walk_service(service)) return 0;

    CONTEXT state;
    bool from_fault = context != nullptr && context->state != nullptr;
    if (from_fault) {
        std::memcpy(&state, context->state, sizeof state);  // the walk changes it
    } else {
        capture_here(state);
    }
    // The frames shown begin at the given code address; without it, at the
    // fault's own state, or else at the caller of this function.
    std::uintptr_t first_pc = context == nullptr ? 0 : context->pc;

    HANDLE process = GetCurrentProcess();
    HANDLE thread = GetCurrentThread();
    if (!service.sym_initialize(process, nullptr, FALSE)) return 0;
    walk_failed = false;

    STACKFRAME frame{};
    frame.AddrPC.Offset = state.Eip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = state.Ebp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = state.Esp;
    frame.AddrStack.Mode = AddrModeFlat;

    // Walk into a list of our own first: where the shown frames begin is
    // known only once the given address has been met.
    constexpr int kWalkDepth = 128;
    std::uintptr_t walked[kWalkDepth];
    int depth = 0;
    bool could_not_continue = false;
    while (depth < kWalkDepth) {
        if (!service.stack_walk(IMAGE_FILE_MACHINE_I386, process, thread, &frame, &state, nullptr,
                                service.function_table_access, module_base, nullptr)) {
            could_not_continue = true;
            break;
        }
        if (frame.AddrPC.Offset == 0) break;
        walked[depth++] = frame.AddrPC.Offset;
        if (frame.AddrReturn.Offset == 0) break;
    }

    int first = !from_fault && depth > 1 ? 1 : 0;  // past the frame of this function
    for (int i = 0; first_pc != 0 && i < depth; ++i) {
        if (walked[i] == first_pc) {
            first = i;
            break;
        }
    }
    int count = 0;
    for (int i = first; i < depth && count < capacity; ++i) pcs[count++] = walked[i];
    walk_failed = could_not_continue && count < capacity;
    service.sym_cleanup(process);
    return count;
}

bool module_of_address(std::uintptr_t pc, char* path, std::size_t capacity, std::uintptr_t& base) {
    if (capacity == 0) return false;
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(reinterpret_cast<LPCVOID>(pc), &region, sizeof region) == 0 ||
        region.AllocationBase == nullptr)
        return false;
    HMODULE module = static_cast<HMODULE>(region.AllocationBase);
    DWORD length = GetModuleFileNameA(module, path, static_cast<DWORD>(capacity));
    if (length == 0 || length >= capacity) return false;
    base = reinterpret_cast<std::uintptr_t>(region.AllocationBase);
    return true;
}

}  // namespace frame::platform
