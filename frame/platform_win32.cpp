// The platform layer on 32-bit Windows: Win32 file handles, structured
// exceptions for faults, the console control handler for console events, and
// imagehlp.dll for the traceback.
#include "frame/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>
#include <imagehlp.h>

namespace frame::platform {

namespace {

// The status Windows gives a console program stopped by control-C.
constexpr std::uint32_t kControlCExit = 0xC000013Au;

// Marks the array-bounds fault that the subscript check raises, whose second
// argument is the check's code address.
constexpr ULONG_PTR kSubscriptCheckMark = 0x4B565343u;

HANDLE native(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle portable(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

OpenCause cause_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return OpenCause::not_found;
        case ERROR_TOO_MANY_OPEN_FILES:
            return OpenCause::too_many_open;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return OpenCause::access_denied;
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_UNIT:
            return OpenCause::no_device;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return OpenCause::already_exists;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return OpenCause::bad_name;
        case ERROR_SHARING_VIOLATION:
            return OpenCause::sharing_violation;
        default:
            return OpenCause::other;
    }
}

bool refused_for_access(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

// Handles of this process are not handed to child processes.
SECURITY_ATTRIBUTES not_inherited() {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = nullptr;
    attributes.bInheritHandle = FALSE;
    return attributes;
}

// SetFilePointer with the 64-bit offset split as it wants it. A result of
// INVALID_SET_FILE_POINTER is also a valid low half, so the error decides.
bool move_file_pointer(Handle handle, std::int64_t distance, DWORD method,
                       std::int64_t& at, std::uint32_t& error) {
    LONG high = static_cast<LONG>(distance >> 32);
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(native(handle), static_cast<LONG>(distance & 0xFFFFFFFF), &high,
                               method);
    if (low == INVALID_SET_FILE_POINTER) {
        DWORD failure = GetLastError();
        if (failure != NO_ERROR) {
            error = failure;
            return false;
        }
    }
    at = (static_cast<std::int64_t>(high) << 32) | low;
    return true;
}

// The handles that the read-only retry opened. Windows refuses SetEndOfFile
// on them as access denied; Wine calls it an invalid parameter, so the layer
// knows them itself. The program holds a handful of files at most.
constexpr int kReadOnlyHandles = 16;
HANDLE g_read_only_handles[kReadOnlyHandles] = {};

void remember_read_only(HANDLE handle) {
    for (HANDLE& slot : g_read_only_handles) {
        if (slot == nullptr) {
            slot = handle;
            return;
        }
    }
}

void forget_read_only(HANDLE handle) {
    for (HANDLE& slot : g_read_only_handles) {
        if (slot == handle) slot = nullptr;
    }
}

bool is_read_only(HANDLE handle) {
    for (HANDLE slot : g_read_only_handles) {
        if (slot == handle) return true;
    }
    return false;
}

}  // namespace

// ---- Files --------------------------------------------------------------

std::size_t full_path(const char* name, char* out, std::size_t capacity) {
    if (name[0] == '\0' || capacity == 0) return 0;
    // The count is the length without the NUL when the path fits, and the
    // size needed (NUL included) when it does not.
    DWORD length = GetFullPathNameA(name, static_cast<DWORD>(capacity), out, nullptr);
    if (length == 0 || length >= capacity) return 0;
    return length;
}

OpenResult open_file(const char* path, Creation creation) {
    SECURITY_ATTRIBUTES attributes = not_inherited();
    DWORD disposition = creation == Creation::open_or_create ? OPEN_ALWAYS : OPEN_EXISTING;
    OpenResult result;
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &attributes,
                                disposition, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE && refused_for_access(GetLastError())) {
        handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, &attributes, disposition, 0,
                             nullptr);
        result.read_only = handle != INVALID_HANDLE_VALUE;
        if (result.read_only) remember_read_only(handle);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        result.error = GetLastError();
        result.cause = cause_of(result.error);
        result.read_only = false;
        return result;
    }
    result.handle = portable(handle);
    result.cause = OpenCause::ok;
    return result;
}

Handle open_append(const char* path) {
    SECURITY_ATTRIBUTES attributes = not_inherited();
    // Append access alone: every write lands at the end, whoever else writes.
    HANDLE handle = CreateFileA(path, FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? kInvalidHandle : portable(handle);
}

bool is_disk_file(Handle handle) { return GetFileType(native(handle)) == FILE_TYPE_DISK; }

bool is_terminal(Handle handle) {
    DWORD mode = 0;
    return GetFileType(native(handle)) == FILE_TYPE_CHAR && GetConsoleMode(native(handle), &mode);
}

bool read(Handle handle, char* into, std::size_t wanted, std::size_t& delivered,
          std::uint32_t& error) {
    DWORD got = 0;
    delivered = 0;
    if (ReadFile(native(handle), into, static_cast<DWORD>(wanted), &got, nullptr)) {
        delivered = got;
        return true;
    }
    DWORD failure = GetLastError();
    // A pipe whose writer has gone, read to its end, reports this: the end.
    if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) return true;
    error = failure;
    return false;
}

bool write_all(Handle handle, const char* bytes, std::size_t length, std::size_t& written,
               std::uint32_t& error) {
    written = 0;
    while (written < length) {
        DWORD put = 0;
        if (!WriteFile(native(handle), bytes + written, static_cast<DWORD>(length - written), &put,
                       nullptr)) {
            error = GetLastError();
            return false;
        }
        if (put == 0) {
            // A write that takes nothing without an error would loop for ever.
            error = ERROR_DISK_FULL;
            return false;
        }
        written += put;
    }
    return true;
}

bool position(Handle handle, std::int64_t& offset, std::uint32_t& error) {
    return move_file_pointer(handle, 0, FILE_CURRENT, offset, error);
}

bool file_size(Handle handle, std::int64_t& size, std::uint32_t& error) {
    // Move 0 from the end gives the size; the position is put back after.
    std::int64_t at = 0;
    std::int64_t ignored = 0;
    return move_file_pointer(handle, 0, FILE_CURRENT, at, error) &&
           move_file_pointer(handle, 0, FILE_END, size, error) &&
           move_file_pointer(handle, at, FILE_BEGIN, ignored, error);
}

bool seek(Handle handle, std::int64_t offset, std::uint32_t& error) {
    std::int64_t ignored = 0;
    return move_file_pointer(handle, offset, FILE_BEGIN, ignored, error);
}

bool seek_end(Handle handle, std::int64_t& offset, std::uint32_t& error) {
    return move_file_pointer(handle, 0, FILE_END, offset, error);
}

bool set_end_of_file(Handle handle, std::uint32_t& error) {
    if (SetEndOfFile(native(handle))) return true;
    error = is_read_only(native(handle)) ? ERROR_ACCESS_DENIED : GetLastError();
    return false;
}

bool close(Handle handle, std::uint32_t& error) {
    forget_read_only(native(handle));
    if (CloseHandle(native(handle))) return true;
    error = GetLastError();
    return false;
}

Handle standard_output() { return portable(GetStdHandle(STD_OUTPUT_HANDLE)); }
Handle standard_error() { return portable(GetStdHandle(STD_ERROR_HANDLE)); }

std::size_t error_text(std::uint32_t error, char* out, std::size_t capacity) {
    if (capacity < 3) return 0;
    char text[1024];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    if (length == 0) return 0;
    // The system's texts end with CR LF; one that does not gets it here.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
    std::size_t n = length;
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
    ExitProcess(status);
}

void setup_floating_point() {
    // x87: 0x023F (53-bit precision, nearest, every exception masked), flags
    // cleared first. SSE, which the arithmetic runs on: the same.
    unsigned short control = 0x023F;
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(control));
    unsigned int sse_control = 0x1F80;
    __asm__ volatile("ldmxcsr %0" : : "m"(sse_control));
}

void suppress_error_dialogs() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

namespace {

FaultHandler g_fault_handler = nullptr;
ConsoleHandler g_console_handler = nullptr;

FaultKind kind_of(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return FaultKind::access_violation;
        case EXCEPTION_DATATYPE_MISALIGNMENT: return FaultKind::misalignment;
        case EXCEPTION_BREAKPOINT: return FaultKind::breakpoint;
        case EXCEPTION_SINGLE_STEP: return FaultKind::single_step;
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return FaultKind::array_bounds;
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return FaultKind::integer_divide;
        case EXCEPTION_INT_OVERFLOW: return FaultKind::integer_overflow;
        case EXCEPTION_PRIV_INSTRUCTION: return FaultKind::privileged;
        case EXCEPTION_IN_PAGE_ERROR: return FaultKind::in_page;
        case EXCEPTION_ILLEGAL_INSTRUCTION: return FaultKind::illegal_instruction;
        case EXCEPTION_NONCONTINUABLE_EXCEPTION: return FaultKind::noncontinuable;
        case EXCEPTION_STACK_OVERFLOW: return FaultKind::stack_overflow;
        case EXCEPTION_INVALID_DISPOSITION: return FaultKind::invalid_disposition;
        default: return FaultKind::other;
    }
}

// Reached for every fault that no frame handled. Returning CONTINUE_SEARCH
// passes the fault on: the process ends with the fault's own code.
LONG WINAPI on_unhandled_fault(EXCEPTION_POINTERS* pointers) {
    Fault fault;
    fault.code = pointers->ExceptionRecord->ExceptionCode;
    fault.kind = kind_of(fault.code);
    fault.context.state = pointers->ContextRecord;
    fault.context.pc = pointers->ContextRecord->Eip;
    // The subscript check's own fault is shown from the failed check outward.
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    if (record.ExceptionCode == EXCEPTION_ARRAY_BOUNDS_EXCEEDED && record.NumberParameters == 2 &&
        record.ExceptionInformation[0] == kSubscriptCheckMark && record.ExceptionInformation[1] != 0)
        fault.context.pc = record.ExceptionInformation[1];
    if (g_fault_handler != nullptr) g_fault_handler(fault);
    return EXCEPTION_CONTINUE_SEARCH;
}

BOOL WINAPI on_console_event(DWORD event) {
    if (g_console_handler == nullptr) return FALSE;
    return g_console_handler(static_cast<int>(event)) ? TRUE : FALSE;
}

}  // namespace

void install_fault_guard(FaultHandler handler) {
    g_fault_handler = handler;
    // Room on the stack for the diagnostic after a stack overflow.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    SetUnhandledExceptionFilter(on_unhandled_fault);
}

void install_console_handler(ConsoleHandler handler) {
    g_console_handler = handler;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void exit_after_console_event(int event) {
    // Control-C ends as Windows ends a console program stopped by it, so the
    // caller sees an interrupted run, not a success; the others keep their
    // event number.
    exit_process(event == CTRL_C_EVENT ? kControlCExit : static_cast<std::uint32_t>(event));
}

void raise_array_bounds_fault(std::uintptr_t check_pc) {
    const ULONG_PTR arguments[] = {kSubscriptCheckMark, check_pc};
    RaiseException(EXCEPTION_ARRAY_BOUNDS_EXCEEDED, 0, 2, arguments);
    // No handler continues it; should one do so anyway, end as the fault would.
    ExitProcess(EXCEPTION_ARRAY_BOUNDS_EXCEEDED);
}

// ---- Traceback ----------------------------------------------------------

namespace {

using StackWalkFunction = BOOL(WINAPI*)(DWORD, HANDLE, HANDLE, LPSTACKFRAME, PVOID,
                                        PREAD_PROCESS_MEMORY_ROUTINE,
                                        PFUNCTION_TABLE_ACCESS_ROUTINE,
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
        available = library != nullptr &&
                    find_service(library, "StackWalk", cached.stack_walk) &&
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
__attribute__((noinline)) void capture_here(CONTEXT& state) {
    std::memset(&state, 0, sizeof state);
    state.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    RtlCaptureContext(&state);
}

}  // namespace

int walk_stack(const FaultContext* context, std::uintptr_t* pcs, int capacity,
               bool& walk_failed) {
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
        if (!service.stack_walk(IMAGE_FILE_MACHINE_I386, process, thread, &frame, &state,
                                nullptr, service.function_table_access, module_base,
                                nullptr)) {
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

bool module_of_address(std::uintptr_t pc, char* path, std::size_t capacity,
                       std::uintptr_t& base) {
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
