// What the frame's own pieces share with each other and nobody else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/diagnostics.h"
#include "frame/platform.h"
#include "frame/unit.h"

namespace frame {

// An environment switch: on when set and its value begins with t, T, y or Y,
// or is all decimal digits with a nonzero value.
bool switch_value_on(const char* value);
bool switch_on(const char* name);

// The unit table's lock, held around connection, disconnection and the
// hand-off of a record, so that the console-event thread never tears a unit
// from under the main thread. Recursive: a failure inside a connection ends
// the process through the exit handler on the same thread.
void lock_units();
void unlock_units();
// The event thread's way in: gives up after a while rather than wait for ever
// on a main thread stuck in a write; false then.
bool try_lock_units_for_event();

// The exit handler's disconnection of every unit; `skip_held` leaves a unit
// that a statement holds to the process end (its collected output is passed on).
void disconnect_all_units(bool skip_held);

// report_io_error's release of a unit whose connection failed: it returns to
// the unconnected state, its name, buffers and handle dropped.
void release_failed_connection(Unit& unit);

// Marks the exit handler armed (every successful connection does).
void arm_exit_handler();

// The error stream after the FORT0 redirection (applied once, at first use).
platform::Handle error_stream();

// Writes bytes as a text-mode stream does: every LF goes out as CR LF.
void write_text_mode(platform::Handle handle, const char* bytes, std::size_t length);

// Severe diagnostic path for faults and its context for the traceback.
void handle_fault(const platform::Fault& fault);
bool handle_console_event(int event);

// Appends the traceback to `area` (holding `length` of `capacity`); returns
// the new length. Never writes past the area.
std::size_t print_traceback(const platform::FaultContext* context, char* area,
                            std::size_t length, std::size_t capacity);

// The catalogue: the template for a code, or nullptr when none.
const char* catalogue_template(DiagnosticCode code);

// Formats `pattern` with the inserts into out (capacity includes the NUL);
// returns the length written. Never writes past the capacity.
std::size_t format_template(const char* pattern, const Insert* inserts, int count, char* out,
                            std::size_t capacity);

// Ends the process: claims the end for this thread (another thread that is
// already ending the process wins; this one then waits for it) and exits.
[[noreturn]] void end_process(std::uint32_t status);
// Claims the end for this thread without exiting yet. When another thread
// already ends the process, this one waits for it and never returns.
void claim_process_end();

// Clears the exit-handler-armed flag; true when it was set.
bool disarm_exit_handler();

}  // namespace frame
