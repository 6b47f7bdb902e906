// The one interface between the frame and the operating system. Each platform
// supplies it in a sibling file (platform_posix.cpp, platform_win32.cpp);
// diagnostics, units, traceback layout and switches above it are shared.
// Failing calls return false (or an invalid handle) and leave the platform's
// raw error number in `error`; nothing here prints or ends the process except
// the exit calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/unit.h"

namespace frame::platform {

using Handle = PlatformHandle;
inline constexpr Handle kInvalidHandle = -1;

// ---- Files --------------------------------------------------------------

// The causes of a refused connection that the diagnostics tell apart.
enum class OpenCause : std::uint8_t {
    ok,
    not_found,          // file or a directory on its path missing        -> 29
    access_denied,      // also write-protected, and a directory name      -> 9
    too_many_open,      // no handle left                                  -> 30, no system text
    no_device,          // the drive or device named does not exist        -> 42
    already_exists,     //                                                 -> 10
    bad_name,           // invalid name, bad path, name too long           -> 43
    sharing_violation,  // another process holds the file                  -> 30 with system text
    other,              //                                                 -> 30 with system text
};

enum class Creation : std::uint8_t {
    existing_only,   // open only a file that exists
    open_or_create,  // open the file, or create it when missing
};

struct OpenResult {
    Handle handle = kInvalidHandle;
    OpenCause cause = OpenCause::other;
    std::uint32_t error = 0;  // raw platform error number when cause != ok
    bool read_only = false;   // the read-write open was refused and read-only succeeded
};

// Absolute path of `name` against the current directory, with "." and ".."
// folded. Writes a NUL-terminated path and returns its length; 0 when it does
// not fit in `capacity` bytes (NUL included) or cannot be formed.
std::size_t full_path(const char* name, char* out, std::size_t capacity);

// Opens read-write, sharing: others may read, not write. When access is denied
// or the medium is write-protected, retries once read-only (read_only set). A
// directory always fails as access_denied. Never inherited by child processes.
OpenResult open_file(const char* path, Creation creation);

// Opens or creates a file for appending writes (a diagnostic log, the error
// stream's redirection). No sharing restriction. kInvalidHandle on failure.
Handle open_append(const char* path);

// True when the handle refers to a disk file (not a terminal, pipe or device).
bool is_disk_file(Handle handle);

// True when the handle refers to a terminal.
bool is_terminal(Handle handle);

// Reads up to `wanted` bytes at the current position. delivered == 0 with true
// means end of file. Retries interruptions.
bool read(Handle handle, char* into, std::size_t wanted, std::size_t& delivered,
          std::uint32_t& error);

// Writes all `length` bytes, continuing partial writes and retrying
// interruptions. On refusal returns false; `written` is how many bytes did
// reach the file before it.
bool write_all(Handle handle, const char* bytes, std::size_t length, std::size_t& written,
               std::uint32_t& error);

// The current position, the file's size, positioning from the start, and
// positioning at the end (giving the new position). None changes the file.
bool position(Handle handle, std::int64_t& offset, std::uint32_t& error);
bool file_size(Handle handle, std::int64_t& size, std::uint32_t& error);
bool seek(Handle handle, std::int64_t offset, std::uint32_t& error);
bool seek_end(Handle handle, std::int64_t& offset, std::uint32_t& error);

// The file ends at the current position. Refused with the platform's
// access-denied number on a handle opened read-only.
bool set_end_of_file(Handle handle, std::uint32_t& error);

// Closes the handle.
bool close(Handle handle, std::uint32_t& error);

// The process's standard handles.
Handle standard_output();
Handle standard_error();

// The platform's own message text for an error number, ending with CR LF,
// NUL-terminated, cut to `capacity`; returns its length, 0 when the platform
// has no text for the number.
std::size_t error_text(std::uint32_t error, char* out, std::size_t capacity);

// ---- Process ------------------------------------------------------------

// The value of an environment variable, or nullptr when it is not set.
const char* environment(const char* name);

// Flushes the standard streams and ends the process with the status (where
// statuses are narrower than 32 bits, with its low bits).
[[noreturn]] void exit_process(std::uint32_t status);

// Round to nearest even, 53-bit precision, every exception masked, flags clear.
void setup_floating_point();

// Suppresses the platform's own error dialogs (no-op where there are none).
void suppress_error_dialogs();

// A processor fault of the main thread.
enum class FaultKind : std::uint8_t {
    access_violation,      // 157
    misalignment,          // 158
    breakpoint,            // 159
    single_step,           // 160
    array_bounds,          // 161
    integer_divide,        // 164
    integer_overflow,      // 165
    privileged,            // 166
    in_page,               // 167
    illegal_instruction,   // 168
    noncontinuable,        // 169
    stack_overflow,        // 170
    invalid_disposition,   // 171
    other,                 // 172, with the low 16 bits of `code`
};

// Where the traceback starts: the processor state at the fault (platform
// state, may be null) and the code address of the first frame to show (0:
// start where the walk is taken).
struct FaultContext {
    const void* state = nullptr;
    std::uintptr_t pc = 0;
};

struct Fault {
    FaultKind kind = FaultKind::other;
    std::uint32_t code = 0;  // the platform's own fault code
    FaultContext context;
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
// platform has none; the caller then reports the fault itself.
void raise_array_bounds_fault(std::uintptr_t check_pc);

// Called on a thread of the platform's with the event number (0 control-C,
// 1 control-BREAK, 2 window close, higher for log-off and shut-down). Returns
// false for an event it does not handle.
using ConsoleHandler = bool (*)(int event);

// Registers the console-event handler. Must run before any other thread starts.
void install_console_handler(ConsoleHandler handler);

// Ends the process after a handled console event, so that the caller sees an
// interrupted run (by the event's own signal, or with the event number).
[[noreturn]] void exit_after_console_event(int event);

// Fills `pcs` with up to `capacity` code addresses of the call frames, from
// the fault context when given (its pc the first), else from the caller of
// this function outward. Returns the count; `walk_failed` is set when the walk
// stopped because it could not continue (not at the outermost frame).
int walk_stack(const FaultContext* context, std::uintptr_t* pcs, int capacity,
               bool& walk_failed);

// The full file name of the module holding a code address and its load base.
// False when no module holds it.
bool module_of_address(std::uintptr_t pc, char* path, std::size_t capacity,
                       std::uintptr_t& base);

}  // namespace frame::platform
