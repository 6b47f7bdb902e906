// The platform's process on POSIX (Linux): signals for processor faults and
// for console events, the latter recorded by their handler and answered on
// the main thread.
#include "frame/platform_process.h"

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace frame::platform {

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
#elif defined(__aarch64__)
    // FPCR all zero: round to nearest, no flush-to-zero (single, double or
    // half), NaNs propagate rather than become the default NaN, IEEE half
    // precision, every trap disabled. FPSR zero: no flags raised. Double and
    // single arithmetic then round exactly as the SSE unit does.
    __asm__ volatile("msr fpcr, %0\n\tmsr fpsr, %0" : : "r"(std::uint64_t{0}));
#else
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__GLIBC__)
    ::fedisableexcept(FE_ALL_EXCEPT);  // a C library extension, not in std
#endif
#endif
}

void suppress_error_dialogs() {}

std::atomic<int> g_recorded_console_event{-1};

namespace {

FaultHandler g_fault_handler = nullptr;
ConsoleHandler g_console_handler = nullptr;

alignas(16) char g_alternate_stack[64 * 1024];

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
    return address != 0 && sp != 0 && (address > sp ? address - sp : sp - address) <= kGuardReach;
}

FaultKind kind_of(int signal_number, const siginfo_t* info, const void* state) {
    switch (signal_number) {
        case SIGSEGV: {
            auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
            return near_stack_pointer(address, context_sp(state)) ? FaultKind::stack_overflow
                                                                  : FaultKind::access_violation;
        }
        case SIGBUS: return info->si_code == BUS_ADRALN ? FaultKind::misalignment : FaultKind::other;
        case SIGTRAP: return info->si_code == TRAP_TRACE ? FaultKind::single_step : FaultKind::breakpoint;
        case SIGFPE:
            if (info->si_code == FPE_INTDIV) return FaultKind::integer_divide;
            if (info->si_code == FPE_INTOVF) return FaultKind::integer_overflow;
            return FaultKind::other;
        case SIGILL:
            return (info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG)
                       ? FaultKind::privileged
                       : FaultKind::illegal_instruction;
        default: return FaultKind::other;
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

constexpr int kConsoleSignals[] = {SIGINT, SIGQUIT, SIGHUP};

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

// The console event that a signal recorded (g_recorded_console_event), until
// the main thread takes it. After that no signal records another: the
// process is ending.
constexpr int kNoEvent = -1;
constexpr int kEventTaken = -2;
std::atomic<int>& g_console_event = g_recorded_console_event;
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// A signal that lands after the main thread last looked and before it enters
// a blocking call would find it blocked, with nothing left to wake it. Once an
// event is recorded, a timer interrupts every blocking call until the event is
// taken, so that the main thread sees it within one period whatever it waits on.
constexpr suseconds_t kWakeUpPeriod = 10 * 1000;  // microseconds

void on_wake_up(int) {}

void set_wake_up_timer(suseconds_t period) {
    itimerval timer{};
    timer.it_interval.tv_usec = period;
    timer.it_value.tv_usec = period;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

// Only async-signal-safe calls: a store, sigaction and the timer's system call.
void on_console_signal(int signal_number) {
    const int saved_errno = errno;
    int expected = kNoEvent;
    if (g_console_event.compare_exchange_strong(expected, event_of(signal_number))) {
        struct sigaction nudge {};
        nudge.sa_handler = on_wake_up;  // no SA_RESTART: the blocking call returns
        sigemptyset(&nudge.sa_mask);
        sigaction(SIGALRM, &nudge, nullptr);
        set_wake_up_timer(kWakeUpPeriod);
    }
    errno = saved_errno;
}

// A disposition inherited as ignored (nohup, a background job of a shell
// without job control) stays ignored. The handler is installed first and the
// inherited disposition put back when it was "ignore", with one call for
// each signal in the usual case; an event that landed in between is dropped.
void take_console_signal(int signal_number) {
    struct sigaction action {};
    action.sa_handler = on_console_signal;  // no SA_RESTART: blocking calls return
    sigemptyset(&action.sa_mask);
    struct sigaction inherited {};
    if (sigaction(signal_number, &action, &inherited) != 0) return;
    if ((inherited.sa_flags & SA_SIGINFO) == 0 && inherited.sa_handler == SIG_IGN) {
        sigaction(signal_number, &inherited, nullptr);
        int landed = event_of(signal_number);
        if (g_console_event.compare_exchange_strong(landed, kNoEvent)) set_wake_up_timer(0);
    }
}

}  // namespace

// No signal stands for a failed subscript check: the caller reports it.
void raise_array_bounds_fault(std::uintptr_t) {}

// A process that passes the fault on ends with 140: the low 8 bits, all that
// a POSIX status keeps, of the code the original platform ends it with
// (0xC000008C), so that scripts see the status they saw there.
std::uint32_t array_bounds_fault_status() { return 0x8Cu; }

void install_fault_guard(FaultHandler handler) {
    g_fault_handler = handler;
    stack_t alternate{};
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
    // A write past the file-size limit, or to a pipe whose reader has gone,
    // is a refused write (38 after the system text), as on the original
    // platform, which has no signal for either.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    for (int signal_number : kConsoleSignals) take_console_signal(signal_number);
    // Taken whatever mask the caller left: the event must reach the handler.
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : kConsoleSignals) sigaddset(&set, signal_number);
    sigaddset(&set, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void answer_recorded_console_event() {
    int event = g_console_event.load(std::memory_order_relaxed);
    if (event < 0) return;
    if (!g_console_event.compare_exchange_strong(event, kEventTaken)) return;
    set_wake_up_timer(0);  // the main thread is here: nothing left to wake
    if (g_console_handler != nullptr) g_console_handler(event);
}

// The handler runs on the main thread, between two of its calls into the
// frame or at a return from the platform: nothing runs beside it.
void hold_unit_table() {}
void release_unit_table() {}
bool hold_unit_table_for_event() { return true; }
void hold_message_area() {}
void release_message_area() {}

void exit_after_console_event(int event) {
    // Die by the event's own signal, so the caller sees an interrupted run.
    int signal_number = signal_of(event);
    std::fflush(nullptr);
    std::signal(signal_number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    raise(signal_number);  // pending here should the signal be blocked (inside a fault)
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // Unblocked, the signal ends the process here; should something keep it
    // from doing so, the status a shell gives a process killed by it.
    _exit(128 + signal_number);
}

}  // namespace frame::platform
