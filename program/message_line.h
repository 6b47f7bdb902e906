// Lines for people from the program's modes (the refusals, the repair, the
// many directories), put together from parts and written in one write, so
// that each reaches a shared stream whole. Built in plain storage: a C++
// string here would link the C++ string and exception run-time into the
// program.
#pragma once

#include <initializer_list>
#include <string_view>

namespace program {

enum class Stream : unsigned char { output, error };

// Writes the parts one after the other; the caller ends the line.
void write_parts(Stream stream, std::initializer_list<std::string_view> parts);

// The platform's text for an error number, without its line end; empty when
// it has none. Valid until the next call.
std::string_view system_error_text(unsigned error);

// A count (never negative) in decimal, by the integer renderer. Valid until the next call.
std::string_view decimal(long long n);

}  // namespace program
