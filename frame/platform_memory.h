// The in-memory platform's own controls, beside the contract it supplies
// (platform_files_memory.cpp, platform_process_memory.cpp,
// platform_stack_memory.cpp): a small file system held in memory, the
// environment, the standard streams' bytes, and the run to the process's end.
// Only a build whose sibling is MEMORY has them.
//
// Names are absolute or relative to the current directory, whose name is
// all the file system knows of it; the root and the current directory always
// exist. Error numbers are the C library's errno values, as on POSIX.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace frame::platform::memory {

// Back to an empty file system in the current directory "/": no files, no
// environment, empty standard streams, no space limit, no planned failure,
// no handle open. Everything a run could leave behind goes.
void reset();

// Sets the current directory's name (absolute), making it if missing.
void set_current_directory(std::string_view absolute_name);

// Makes a directory and the directories on its path.
void make_directory(std::string_view name);

// Puts a file with these bytes, making the directories on its path. A
// read-only file opens for reading only and refuses to be written or cut.
void put_file(std::string_view name, std::string_view bytes, bool read_only = false);

// A file's bytes; false when no file has that name.
bool file_bytes(std::string_view name, std::string& bytes);
bool has_file(std::string_view name);

// The absolute names of every file, in order.
std::vector<std::string> file_names();

// An environment variable of the run (nothing of the host's environment is
// seen); a null value unsets it.
void set_environment(std::string_view name, const char* value);

// The bytes every file together may hold: a write past them takes what fits
// and is refused as a full disk (ENOSPC). Negative: no limit.
void set_space(std::int64_t bytes);

// What was written to the standard streams since reset() or the last
// clear_standard_streams(); a run that keeps the files of the one before
// (a log that grows run after run) clears them alone.
const std::string& standard_output();
const std::string& standard_error();
void clear_standard_streams();

// Runs `body` until the process would end: the status exit_process was given
// (the whole 32-bit code; the low 8 bits are what a POSIX process shows), or
// 0 when `body` returns. One run at a time; the file system stays as the run
// left it, but for the handles it held, which go with its process.
std::uint32_t run_to_end(void (*body)());

// The parts of reset() and run_to_end() that the files' sibling keeps.
void reset_files();
void let_go_of_every_handle();

}  // namespace frame::platform::memory
