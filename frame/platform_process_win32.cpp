// The platform's process on 32-bit Windows: structured exceptions for
// processor faults and the console control handler for console events.
#include "frame/platform_process.h"

#include <cstdio>
#include <cstdlib>

#include <pthread.h>
#include <windows.h>

namespace frame::platform {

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

// The status Windows gives a console program stopped by control-C.
constexpr std::uint32_t kControlCExit = 0xC000013Au;

// Marks the array-bounds fault that the subscript check raises, whose second
// argument is the check's code address.
constexpr ULONG_PTR kSubscriptCheckMark = 0x4B565343u;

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

// The platform runs the handler on a thread of its own: nothing is recorded
// for the main thread to answer.
std::atomic<int> g_recorded_console_event{-1};
void answer_recorded_console_event() {}

namespace {

// Recursive: a failure inside a connection ends the process through the exit
// handler on the same thread, and a severe diagnostic runs the exit handler
// inside its own message. The threads library's locks themselves, the ones
// the C++ library's mutexes wrap: the wrappers throw where a lock fails, and
// would link the exception run-time into the program.
pthread_mutex_t g_unit_table_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER;
pthread_mutex_t g_message_area_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER;

}  // namespace

void hold_unit_table() { pthread_mutex_lock(&g_unit_table_lock); }
void release_unit_table() { pthread_mutex_unlock(&g_unit_table_lock); }

bool hold_unit_table_for_event() {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 2;
    return pthread_mutex_timedlock(&g_unit_table_lock, &deadline) == 0;
}

void hold_message_area() { pthread_mutex_lock(&g_message_area_lock); }
void release_message_area() { pthread_mutex_unlock(&g_message_area_lock); }

void exit_after_console_event(int event) {
    // Control-C ends as Windows ends a console program stopped by it, so the
    // caller sees an interrupted run, not a success; the others keep their
    // event number.
    exit_process(event == CTRL_C_EVENT ? kControlCExit : static_cast<std::uint32_t>(event));
}

void raise_array_bounds_fault(std::uintptr_t check_pc) {
    const ULONG_PTR arguments[] = {kSubscriptCheckMark, check_pc};
    RaiseException(EXCEPTION_ARRAY_BOUNDS_EXCEEDED, 0, 2, arguments);
    // No handler continues it; should one do so anyway, the caller reports
    // it and ends as the fault would.
}

std::uint32_t array_bounds_fault_status() { return EXCEPTION_ARRAY_BOUNDS_EXCEEDED; }
}  // namespace frame::platform
