// Start-up, the ways the process ends, and the faults the program raises.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/exit_status.h"

namespace frame {

using MainProgram = void (*)();

// The process entry: start-up, the main program inside the fault guard, the
// exit handler, exit status 0.
[[noreturn]] void process_entry(MainProgram main_program);

// Floating-point environment, console-event handler, error-dialog switch.
void process_startup();

// The start-up processor check; ends the program with 201 on a flawed divider.
void check_divide();

// The stop without code. `status` is success for the plain stop; the main
// program's read-error stop passes rejected_input (frame/exit_status.h).
[[noreturn]] void stop_program(int status = exit_status::success);

// Ends the process with the status and nothing else: no unit is disconnected.
// The status is one of frame/exit_status.h, or the code of a severe
// diagnostic or of a fault passed on.
// The frame's own paths end here once their work is done, and so does an
// answer given before any run (the command line's help, a usage refusal of
// the program or of the plot tool). The first thread to come ends the
// process; another one waits for that end. With end_process_after_console_event
// the only way out of the process: nothing else calls the platform's exits.
[[noreturn]] void end_process(std::uint32_t status);

// The same end after a handled console event, the way the platform ends an
// interrupted process (by the event's own signal, or with the event number).
[[noreturn]] void end_process_after_console_event(int event);

// Claims the end for this thread without exiting yet, before the last words
// of a severe diagnostic or a console event: when another thread already
// ends the process, this one waits for it and never returns.
void claim_process_end();

// True when this thread has claimed the end (a severe diagnostic, a stop or
// a console event under way): a console event answered then gives way to it.
bool process_end_claimed_here();

// Disconnects every connected unit, once per armed period.
void run_exit_handler();

// The subscript check's fault: reported through the fault path as severe 161
// (or passed on when FOR_IGNORE_EXCEPTIONS is on), with a traceback that
// starts at the caller.
[[noreturn]] void raise_array_bounds_exceeded();

// Writes bytes as they stand to the process's standard output or standard
// error (no text-mode translation); for messages outside the diagnostics,
// such as the command-line help. True when every byte was written.
bool write_standard_output(const char* bytes, std::size_t length);
void write_standard_error(const char* bytes, std::size_t length);

}  // namespace frame
