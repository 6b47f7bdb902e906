// The platform's files: opening with the sharing rule, reading, writing,
// positioning, closing, the standard streams and the platform's own error
// texts. Supplied by platform_files_posix.cpp, platform_files_win32.cpp and
// platform_files_memory.cpp (the contract every sibling keeps is at the top
// of platform.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/platform.h"

namespace frame::platform {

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
    directory,          // the name is a directory (open_to_inspect only)  -> 9
};

enum class Creation : std::uint8_t {
    existing_only,   // open only a file that exists
    open_or_create,  // open the file, or create it when missing
};

// Where the writes of a handle land: at its own position, or at the file's
// end wherever others have made it meanwhile, each write whole (an appending
// connection, which must keep what other programs append beside it).
enum class WritePlace : std::uint8_t { at_position, at_end };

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

// What open_file(path, open_or_create) would meet, and whether the file
// would then take a write, found without creating, opening for writing,
// writing or locking anything: the check's look at the outputs a run opens.
struct OutputProspect {
    OpenCause cause = OpenCause::ok;  // what the open would end with
    bool read_only = false;           // it opens for reading only: the first write fails
    std::uint32_t error = 0;          // the platform's number for the refusal (sharing, read-only)
};
OutputProspect prospect_for_output(const char* path);  // a unit's name, as below

// What open_file(path, existing_only) would meet on an input file that
// exists: a lock another program holds that the connection's own share lock
// would meet (cause sharing_violation), else ok. Looked at, never taken.
OutputProspect prospect_for_input(const char* path);

// What takes the bytes written to an output, as far as it can be known
// without writing.
enum class WriteTaker : std::uint8_t {
    file,            // a regular file, or none yet: the run makes one
    takes_all,       // a device that takes every byte and keeps none (the null device)
    refuses,         // a device that refuses every write (a full device); `refusal` is its error
    no_reader,       // a FIFO no program reads: the first write is refused with `refusal`
    reader,          // a FIFO a program reads: each write waits for it
    reader_unseen,   // a FIFO no program holds open to read, one perhaps waiting to open it
    unknown_device,  // any other device: what it does with a write cannot be known
};

// A file's writes measured against what holds them back. The numbers are the
// platform's own, as a refused write would leave them.
struct WriteProspect {
    WriteTaker taker = WriteTaker::file;
    std::uint32_t refusal = 0;
    std::int64_t size = 0;         // the file's bytes now (0 when missing)
    std::int64_t allocated = 0;    // the bytes of storage it holds now
    bool mark_at_end = false;      // its third byte from the end is 0x1A, an end-of-file mark
    std::int64_t size_limit = -1;  // the largest size a write may give a file; -1: none
    std::uint32_t too_large = 0;   // the error of a write past size_limit
    std::int64_t room = -1;        // bytes free to this user where the file lies; -1: not known
    std::int64_t block = 1;        // the unit those bytes are given out in
    std::uint32_t no_room = 0;     // the error of a write the room cannot take
    std::uint64_t volume = 0;      // the file system: two outputs on one share its room
};
WriteProspect prospect_for_writes(const char* path);  // a unit's name

// `path` is a unit's name, the full path as the diagnostics show it; a file
// below the current directory is opened by the name relative to it, so that
// a directory above it that can no longer be searched keeps no run out.
// Opens read-write, sharing: others may read, not write. When access is denied
// or the medium is write-protected, retries once read-only (read_only set). A
// directory always fails as access_denied. Never inherited by child processes.
// A FIFO opened with open_or_create, which names a file for output, is held
// write-only, so that a write after its reader has gone is refused; one
// opened with existing_only, which names a file for input, is held read-only
// (read_only stays clear), so that it ends when its writers close it.
OpenResult open_file(const char* path, Creation creation, WritePlace place = WritePlace::at_position);

// Changes where the handle's further writes land (see WritePlace).
bool set_write_place(Handle handle, WritePlace place, std::uint32_t& error);

// Opens an existing file for reading only, sharing everything and locking
// nothing: looking at a file must never make a run that uses it fail. A
// directory fails as `directory`. Never inherited by child processes.
OpenResult open_to_inspect(const char* path);

// Opens or creates a file for appending writes (a diagnostic log, the error
// stream's redirection). No sharing restriction. kInvalidHandle on failure.
Handle open_append(const char* path);

// Creates a file for writing, or cuts an existing one to empty (an image the
// plot tool writes). No sharing restriction, never inherited.
Handle create_for_writing(const char* path, std::uint32_t& error);

// What a path names, looked at without opening it.
enum class PathKind : std::uint8_t { directory, regular_file, other };
bool path_kind(const char* path, PathKind& kind, std::uint32_t& error);

// Whether the directory of `path` holds an entry whose name is the name of
// `path` in other letter case (data.dat for DATA.DAT); its name in `found`,
// NUL-terminated, when it fits. Always false where names ignore case.
bool name_in_another_case(const char* path, char* found, std::size_t capacity);

// True when this process may read the file at `path`.
bool may_read(const char* path, std::uint32_t& error);

// True when the handle refers to a disk file (not a terminal, pipe or device).
bool is_disk_file(Handle handle);

// True when the handle refers to a terminal.
bool is_terminal(Handle handle);

// Reads up to `wanted` bytes at the current position. delivered == 0 with true
// means end of file. Retries interruptions.
bool read(Handle handle, char* into, std::size_t wanted, std::size_t& delivered, std::uint32_t& error);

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

bool close(Handle handle, std::uint32_t& error);

Handle standard_output();
Handle standard_error();

// A planned failure, for tests of what the units and the repair do when the
// platform refuses: after `passing` more calls of that kind on a file, the
// next one fails with `error` having done nothing (a refused close still lets
// go of the handle, as the platforms' own do). Calls on the standard streams
// are never failed, so the diagnostics still arrive. Only these calls arm a
// plan, and no program makes them; unarmed, a call tests one flag.
enum class FileCall : std::uint8_t {
    read,
    write,
    seek,  // positioning, and asking the position
    close,
    // The calls of platform_directories.h that a repair makes.
    open,    // open_regular_file
    create,  // create_new_file
    facts,   // keep_facts
    sync,    // sync_file, sync_directory
    link,
    rename,  // replace_file, move_to_new_name
    remove,
};
void plan_file_failure(FileCall call, std::uint32_t error, int passing = 0);

// The same, counting the calls of every kind together: the call after
// `passing` more of any kind fails.
void plan_any_file_failure(std::uint32_t error, int passing = 0);

// Whether a plan of plan_any_file_failure is still waiting for its call: the
// calls made since were fewer than it let pass.
bool any_file_failure_pending();

// A watch on the calls: `watcher` is told of each call of a kind above before
// the call does anything, so that a test may follow their order, or end the
// process at a call of its choosing as a kill would. Null: no watch.
void watch_file_calls(void (*watcher)(FileCall call));

// The platform's own message text for an error number, ending with CR LF,
// NUL-terminated, cut to `capacity`; returns its length, 0 when the platform
// has no text for the number.
std::size_t error_text(std::uint32_t error, char* out, std::size_t capacity);

}  // namespace frame::platform
