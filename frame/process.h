// Start-up, the ways the process ends, and the faults the program raises.
#pragma once

#include <cstddef>

namespace frame {

using MainProgram = void (*)();

// The process entry: start-up, the main program inside the fault guard, the
// exit handler, exit status 0.
[[noreturn]] void process_entry(MainProgram main_program);

// Floating-point environment, console-event handler, error-dialog switch.
void process_startup();

// The start-up processor check; ends the program with 201 on a flawed divider.
void check_divide();

// The stop without code. `exit_status` is 0 for the plain stop; the main
// program's read-error stop passes 1.
[[noreturn]] void stop_program(int exit_status = 0);

// Disconnects every connected unit, once per armed period.
void run_exit_handler();

// The subscript check's fault: reported through the fault path as severe 161
// (or passed on when FOR_IGNORE_EXCEPTIONS is on), with a traceback that
// starts at the caller.
[[noreturn]] void raise_array_bounds_exceeded();

// Writes bytes as they stand to the process's standard output or standard
// error (no text-mode translation); for messages outside the diagnostics,
// such as the command-line help.
void write_standard_output(const char* bytes, std::size_t length);
void write_standard_error(const char* bytes, std::size_t length);

}  // namespace frame
