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

// Creates `path` for writing; refused when anything of that name exists
// already, so that a file kept aside is never written over. Never inherited.
Handle create_new_file(const char* path, std::uint32_t& error);

// Puts the file `from` in the place of `to` in one step: `to` names either
// its old contents or the new ones, never neither.
bool replace_file(const char* from, const char* to, std::uint32_t& error);

bool remove_file(const char* path, std::uint32_t& error);

}  // namespace frame::platform
