// The platform's directories and whole files: changing the current directory
// before a run (korvante -C), and the new files and replacements of the
// repair (korvante --fix). Supplied by platform_directories_posix.cpp,
// platform_directories_win32.cpp, and for the in-memory platform by
// platform_files_memory.cpp, beside the file system it changes.
#pragma once

#include <cstdint>

#include "frame/platform.h"

namespace frame::platform {

// Makes `path` the current directory. Must come before any name is resolved:
// the files' layer asks for the current directory once.
bool change_directory(const char* path, std::uint32_t& error);

// Why a file to be repaired was not opened.
enum class RepairOpen : std::uint8_t {
    ok,
    not_found,
    directory,
    symlink,      // never followed: the repair would land in another place than the name
    not_regular,  // a device, a FIFO, a socket: never read, since it may never end
    other,        // the platform's error in `error`
};

// What a repair keeps of the file it replaces: owner, group and permission
// bits, and the size, which lets the reading take its storage at once.
struct FileFacts {
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0;
    std::int64_t size = 0;
};

// Opens a regular file for reading, without following a symlink and without
// waiting on a FIFO, and describes it; kInvalidHandle with the cause (and
// the platform's error for `other`) otherwise. Read and closed by the calls
// of platform_files.h. Never inherited.
Handle open_regular_file(const char* path, FileFacts& facts, RepairOpen& cause, std::uint32_t& error);

// Creates `path` for writing, readable and writable by this user alone until
// keep_facts gives it another file's; refused when anything of that name
// exists already, so that a file kept aside is never written over. Never
// inherited.
Handle create_new_file(const char* path, std::uint32_t& error);

// Gives the file of `handle` the owner, group and permission bits of `facts`
// (where the platform has them).
bool keep_facts(Handle handle, const FileFacts& facts, std::uint32_t& error);

// Flushes a file's bytes and size to the medium.
bool sync_file(Handle handle, std::uint32_t& error);

// Flushes the names the directory `path` holds to the medium, so that a
// rename or link made in it outlasts a power loss.
bool sync_directory(const char* path, std::uint32_t& error);

// Gives the file `from` the further name `to`, in one step, complete at once;
// refused when anything holds `to`, and where the file system has no such
// names (then a copy must do).
bool link_file(const char* from, const char* to, std::uint32_t& error);

// Whether link_file's `error` says the file system cannot give a file a
// second name here, rather than that a name is taken or the call failed.
bool link_unsupported(std::uint32_t error);

// Puts the file `from` in the place of `to` in one step: `to` names either
// its old contents or the new ones, never neither.
bool replace_file(const char* from, const char* to, std::uint32_t& error);

// Moves `from` to the name `to` in one step, refused when anything holds `to`.
bool move_to_new_name(const char* from, const char* to, std::uint32_t& error);

bool remove_file(const char* path, std::uint32_t& error);

// What holds a name, the name itself looked at (a symlink is not followed).
enum class NameHolder : std::uint8_t {
    nothing,
    own_regular_file,  // a regular file of this user's, or of `owner`'s
    something_else,    // anything else, or a name that cannot be looked at
};
NameHolder name_holder(const char* path, std::uint32_t owner);

}  // namespace frame::platform
