// Start-up, the processor check, and every way the process ends.
#include <atomic>
#include <chrono>
#include <thread>

#include "frame/process.h"

#include "frame/frame_internal.h"

namespace frame {

namespace {

std::atomic_flag g_end_claimed = ATOMIC_FLAG_INIT;
thread_local bool t_owns_end = false;
std::atomic<bool> g_stop_in_progress{false};

constexpr std::uint32_t kArrayBoundsExceeded = 0xC000008Cu;

}  // namespace

void claim_process_end() {
    if (t_owns_end) return;
    if (g_end_claimed.test_and_set()) {
        // Another thread is ending the process; it must not see this one go on.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    t_owns_end = true;
}

void end_process(std::uint32_t status) {
    claim_process_end();
    platform::exit_process(status);
}

void process_startup() {
    platform::setup_floating_point();
    platform::install_console_handler(handle_console_event);
    if (switch_on("FOR_NOERROR_DIALOGS")) platform::suppress_error_dialogs();
    platform::setup_floating_point();  // flags cleared, every exception masked
}

void process_entry(MainProgram main_program) {
    process_startup();
    platform::install_fault_guard(handle_fault);
    main_program();
    run_exit_handler();
    end_process(0);
}

void check_divide() {
    // Volatile operands: the divider is tested at run time, never by the compiler.
    volatile double a = 4195835.0;
    volatile double b = 3145727.0;
    volatile double q = a / b;
    volatile double p = q * b;
    volatile double n = 0.0 - p;
    volatile double r = n + a;
    if (r == 0.0) return;
    if (switch_on("FOR_RUN_FLAWED_PENTIUM")) return;
    issue_diagnostic(diag::fdiv_flaw);
}

void stop_program(int exit_status) {
    if (g_stop_in_progress.exchange(true)) end_process(0);
    claim_process_end();
    run_exit_handler();
    end_process(static_cast<std::uint32_t>(exit_status));
}

void run_exit_handler() {
    if (!disarm_exit_handler()) return;
    disconnect_all_units(false);
}

#if defined(_MSC_VER)
#define KORVANTE_NOINLINE __declspec(noinline)
#define KORVANTE_RETURN_ADDRESS() reinterpret_cast<std::uintptr_t>(_ReturnAddress())
extern "C" void* _ReturnAddress();
#else
#define KORVANTE_NOINLINE __attribute__((noinline))
#define KORVANTE_RETURN_ADDRESS() reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))
#endif

KORVANTE_NOINLINE void raise_array_bounds_exceeded() {
    // Does not come back where the platform has such a fault.
    platform::raise_array_bounds_fault(KORVANTE_RETURN_ADDRESS());
    // The fault's own context: the traceback starts at the failed check.
    platform::Fault fault;
    fault.kind = platform::FaultKind::array_bounds;
    fault.code = kArrayBoundsExceeded;
    fault.context.pc = KORVANTE_RETURN_ADDRESS();
    handle_fault(fault);
    // Passed on: the platform's end for an unhandled fault, with its code.
    end_process(kArrayBoundsExceeded);
}

void write_standard_output(const char* bytes, std::size_t length) {
    std::size_t written = 0;
    std::uint32_t ignored = 0;
    platform::write_all(platform::standard_output(), bytes, length, written, ignored);
}

void write_standard_error(const char* bytes, std::size_t length) {
    std::size_t written = 0;
    std::uint32_t ignored = 0;
    platform::write_all(platform::standard_error(), bytes, length, written, ignored);
}

}  // namespace frame
