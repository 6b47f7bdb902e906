// The platform's process: the environment, the exit, the floating-point set-up,
// processor faults and console events. Supplied by platform_process_posix.cpp,
// platform_process_win32.cpp and platform_process_memory.cpp (the contract
// every sibling keeps is at the top of platform.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/platform_stack.h"

namespace frame::platform {

// The value of an environment variable, or nullptr when it is not set.
const char* environment(const char* name);

// Flushes the standard streams and ends the process with the status (where
// statuses are narrower than 32 bits, with its low bits). Called only by the
// frame's one way out of the process (frame::end_process, process.cpp).
[[noreturn]] void exit_process(std::uint32_t status);

// Round to nearest even, 53-bit precision, every exception masked, flags clear.
void setup_floating_point();

// Suppresses the platform's own error dialogs (no-op where there are none).
void suppress_error_dialogs();

// A processor fault of the main thread.
enum class FaultKind : std::uint8_t {
    access_violation,     // 157
    misalignment,         // 158
    breakpoint,           // 159
    single_step,          // 160
    array_bounds,         // 161
    integer_divide,       // 164
    integer_overflow,     // 165
    privileged,           // 166
    in_page,              // 167
    illegal_instruction,  // 168
    noncontinuable,       // 169
    stack_overflow,       // 170
    invalid_disposition,  // 171
    other,                // 172, with the low 16 bits of `code`
};

struct Fault {
    FaultKind kind = FaultKind::other;
    std::uint32_t code = 0;  // the platform's own fault code
    FaultContext context;    // where the traceback starts
};

// Called on a fault. If it returns, the fault is passed on: the platform's
// own handling of an unhandled fault follows (the process dies by it).
using FaultHandler = void (*)(const Fault& fault);

// Routes every processor fault of the main thread to the handler.
void install_fault_guard(FaultHandler handler);

// Raises the subscript check's fault on the platform's own fault path, where
// the platform has a fault for it: the guard's handler receives it, its
// context showing frames from `check_pc` (the failed check) outward, and when
// passed on it ends the process as any unhandled fault does. Returns where the
// platform has none (or a handler continues it); the caller then reports the
// fault itself.
void raise_array_bounds_fault(std::uintptr_t check_pc);

// The status of a process that passes the subscript check's fault on: the
// platform's own code for it, as far as its statuses keep it.
std::uint32_t array_bounds_fault_status();

// Called with the event number (0 control-C, 1 control-BREAK, 2 window close,
// higher for log-off and shut-down). Returns false for an event it does not
// handle. Win32 runs it on a thread that the platform starts for the event;
// POSIX on the main thread, from answer_console_event.
using ConsoleHandler = bool (*)(int event);

// Registers the console-event handler. On POSIX it also keeps a file-size
// limit and a reader that has gone from ending the process (the write is
// refused instead), and leaves alone the events the caller started the
// process ignoring.
void install_console_handler(ConsoleHandler handler);

// The console event recorded for the main thread to answer, negative while
// there is none (for ever where the platform runs the handler itself). Set
// by the platform only; asked inline, since every call into the frame asks.
extern std::atomic<int> g_recorded_console_event;

// answer_console_event's work once an event is recorded.
void answer_recorded_console_event();

// Hands a console event that arrived since start-up, and was not handed on
// yet, to the handler on this thread; where the handler ends the process,
// does not return. Called at every return from the platform's own blocking
// calls and at the frame's entry points, so that an event is answered at once
// while the main thread waits in a read or write and at its next call into
// the frame while it computes. Does nothing where the platform runs the
// handler itself (Win32).
inline void answer_console_event() {
    if (g_recorded_console_event.load(std::memory_order_relaxed) >= 0) [[unlikely]]
        answer_recorded_console_event();
}

// The unit table's guard against the console-event handler, where that runs
// beside the main thread (Win32). Held around every change the main thread
// makes to a unit, recursively. Where the handler runs on the main thread
// (POSIX) there is no one to keep out, and these do nothing.
void hold_unit_table();
void release_unit_table();

// The handler's hold on the unit table: gives up after a while rather than
// wait for ever on a main thread stuck in a write, and is false then. Never
// released: the process ends under it.
bool hold_unit_table_for_event();

// The message area's guard, likewise, so that a diagnostic of the handler's
// and one of the main thread's are never built in it at once. Recursive.
void hold_message_area();
void release_message_area();

// Ends the process after a handled console event, so that the caller sees an
// interrupted run (by the event's own signal, or with the event number).
// Flushes the standard streams first. Called only by the frame's one way out
// (frame::end_process_after_console_event, process.cpp).
[[noreturn]] void exit_after_console_event(int event);

}  // namespace frame::platform
