// Start-up, the processor check, and every way the process ends.
#include <atomic>
#include <chrono>
#include <thread>

#include "frame/process.h"

#include "frame/diagnostics.h"
#include "frame/faults.h"
#include "frame/fresh_start.h"
#include "frame/platform_files.h"
#include "frame/platform_process.h"
#include "frame/switches.h"
#include "frame/unit_table.h"

namespace frame {

namespace {

std::atomic_flag g_end_claimed = ATOMIC_FLAG_INIT;
thread_local bool t_owns_end = false;
std::atomic<bool> g_stop_in_progress{false};

}  // namespace

void claim_process_end() {
    if (t_owns_end) return;
    if (g_end_claimed.test_and_set()) {
        // Another thread is ending the process; it must not see this one go on.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    t_owns_end = true;
}

bool process_end_claimed_here() { return t_owns_end; }

void start_process_end_afresh() {
    g_end_claimed.clear();
    t_owns_end = false;
    g_stop_in_progress.store(false);
}

namespace {

// The one way out: the platform's exits are called here and nowhere else.
[[noreturn]] void leave_process(std::uint32_t status, int console_event) {
    claim_process_end();
    if (console_event >= 0) platform::exit_after_console_event(console_event);
    platform::exit_process(status);
}

}  // namespace

void end_process(std::uint32_t status) { leave_process(status, -1); }

void end_process_after_console_event(int event) { leave_process(0, event); }

void process_startup() {
    platform::setup_floating_point();
    platform::install_console_handler(handle_console_event);
    if (switch_on(EnvironmentVariable::no_error_dialogs)) platform::suppress_error_dialogs();
    platform::setup_floating_point();  // flags cleared, every exception masked
}

void process_entry(MainProgram main_program) {
    process_startup();
    platform::install_fault_guard(handle_fault);
    main_program();
    // An event that came while the program computed is answered before the
    // normal end, which it interrupts.
    platform::answer_console_event();
    run_exit_handler();
    end_process(exit_status::success);
}

void check_divide() {
    // The flawed divider gets this one quotient wrong from its fifth digit on
    // (1.333739 instead of 1.333820), so that r comes out as 256 and not 0.
    // Volatile operands: the divider is tested at run time, never by the compiler.
    volatile double a = 4195835.0;
    volatile double b = 3145727.0;
    volatile double q = a / b;
    volatile double p = q * b;
    volatile double n = 0.0 - p;
    volatile double r = n + a;
    if (r == 0.0) return;
    if (switch_on(EnvironmentVariable::run_flawed_pentium)) return;
    issue_severe(diag::fdiv_flaw);
}

void stop_program(int status) {
    platform::answer_console_event();
    if (g_stop_in_progress.exchange(true)) end_process(exit_status::success);
    claim_process_end();
    run_exit_handler();
    end_process(static_cast<std::uint32_t>(status));
}

void run_exit_handler() {
    if (!disarm_exit_handler()) return;
    disconnect_all_units(false);
}

bool write_standard_output(const char* bytes, std::size_t length) {
    std::size_t written = 0;
    std::uint32_t ignored = 0;
    return platform::write_all(platform::standard_output(), bytes, length, written, ignored) &&
           written == length;
}

void write_standard_error(const char* bytes, std::size_t length) {
    std::size_t written = 0;
    std::uint32_t ignored = 0;
    platform::write_all(platform::standard_error(), bytes, length, written, ignored);
}

}  // namespace frame
