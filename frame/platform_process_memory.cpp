// The platform's process in memory: no signals, no threads, no locks. The
// environment is the run's own, and the end of the process is a jump back to
// run_to_end, which returns its status, so that one image makes run after run.
#include <cfenv>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "frame/platform_memory.h"
#include "frame/platform_process.h"

namespace frame::platform {

namespace {

std::map<std::string, std::string, std::less<>>& environment_table() {
    static std::map<std::string, std::string, std::less<>> table;
    return table;
}

// Where exit_process goes back to while a run is under way.
std::jmp_buf g_run_end;
bool g_run_under_way = false;
std::uint32_t g_end_status = 0;

}  // namespace

const char* environment(const char* name) {
    const auto found = environment_table().find(std::string_view(name));
    return found == environment_table().end() ? nullptr : found->second.c_str();
}

void exit_process(std::uint32_t status) {
    std::fflush(nullptr);
    // Outside a run there is nothing to go back to: the process itself ends.
    if (!g_run_under_way) std::_Exit(static_cast<int>(status & 0xFFu));
    g_end_status = status;
    std::longjmp(g_run_end, 1);
}

void setup_floating_point() {
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
}

void suppress_error_dialogs() {}

// No processor fault reaches the program as an event: there is nothing to guard.
void install_fault_guard(FaultHandler) {}

// No fault stands for a failed subscript check: the caller reports it.
void raise_array_bounds_fault(std::uintptr_t) {}

// The original platform's code for the fault, whole, as every status a run
// returns here is (its low 8 bits, 140, are the POSIX program's).
std::uint32_t array_bounds_fault_status() { return 0xC000008Cu; }

// No console sends events: nothing is ever recorded.
std::atomic<int> g_recorded_console_event{-1};
void install_console_handler(ConsoleHandler) {}
void answer_recorded_console_event() {}

// Nothing runs beside the main thread.
void hold_unit_table() {}
void release_unit_table() {}
bool hold_unit_table_for_event() { return true; }
void hold_message_area() {}
void release_message_area() {}

void exit_after_console_event(int event) { exit_process(static_cast<std::uint32_t>(event)); }

namespace memory {

void reset() {
    reset_files();
    environment_table().clear();
}

void set_environment(std::string_view name, const char* value) {
    if (value == nullptr) {
        const auto found = environment_table().find(name);
        if (found != environment_table().end()) environment_table().erase(found);
        return;
    }
    environment_table()[std::string(name)] = value;
}

std::uint32_t run_to_end(void (*body)()) {
    // Volatile: read again after the jump back, which restores no register.
    volatile std::uint32_t status = 0;
    g_run_under_way = true;
    if (setjmp(g_run_end) == 0) {
        body();
    } else {
        status = g_end_status;
    }
    g_run_under_way = false;
    let_go_of_every_handle();
    return status;
}

}  // namespace memory

}  // namespace frame::platform
