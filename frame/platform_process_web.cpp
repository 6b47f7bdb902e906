// The platform's process in a page: no environment, no signals, no console
// events, no second thread. The end of a run is handed to the page, which
// takes the status and lets the run's instance go.
#include "frame/platform_process.h"

// The page's end of a run: it does not return into the run.
extern "C" [[noreturn]] __attribute__((import_module("env"), import_name("korvante_end_run"))) void
korvante_end_run(std::uint32_t status);

namespace frame::platform {

// A page has no environment: every switch is off, no variable is set.
const char* environment(const char*) { return nullptr; }

// The status as a process on POSIX would leave it, its low 8 bits.
void exit_process(std::uint32_t status) { korvante_end_run(status & 0xFFu); }

// WebAssembly rounds to nearest even and raises no floating-point exception.
void setup_floating_point() {}

void suppress_error_dialogs() {}

// A processor fault in a page stops the instance (a trap the page sees); the
// frame never gets it, so there is nothing to route.
void install_fault_guard(FaultHandler) {}

// No fault of the platform's own: the frame reports the check itself.
void raise_array_bounds_fault(std::uintptr_t) {}

std::atomic<int> g_recorded_console_event{-1};

void answer_recorded_console_event() {}

// A page has no console and so no console events.
void install_console_handler(ConsoleHandler) {}

// One thread: nothing to keep out.
void hold_unit_table() {}
void release_unit_table() {}
bool hold_unit_table_for_event() { return true; }
void hold_message_area() {}
void release_message_area() {}

void exit_after_console_event(int event) { exit_process(static_cast<std::uint32_t>(event)); }

}  // namespace frame::platform
