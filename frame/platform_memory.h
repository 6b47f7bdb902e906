// The files of the in-page platform (platform_*_web.cpp): a run's files are
// bytes held in memory, handed in before the run and taken back after it,
// and its standard output and standard error are collected the same way.
// There is one file system per process; a caller that wants a fresh run
// starts a fresh process (in a page: a fresh instance of the module).
#pragma once

#include <cstddef>

namespace frame::platform::memory {

// The directory the run takes as its current one: every name of the run is
// resolved against it, and the diagnostics show it. Default "/".
void set_current_directory(const char* path, std::size_t length);
const char* current_directory();

// Puts a file in the current directory, replacing one of that name.
void put_file(const char* name, std::size_t name_length, const char* bytes, std::size_t length);

// The files as the run left them, in the order they were first made: the
// name relative to the current directory, and the bytes.
std::size_t file_count();
const char* file_name(std::size_t index);
const char* file_bytes(std::size_t index);
std::size_t file_length(std::size_t index);

// What the run wrote on standard output (1) and standard error (2).
const char* stream_bytes(int stream);
std::size_t stream_length(int stream);

}  // namespace frame::platform::memory
