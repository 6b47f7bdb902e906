// Lines for people from the program's modes (the refusals, the repair, the
// many directories), put together from parts and written in one write, so
// that each reaches a shared stream whole. Built in plain storage: a C++
// string here would link the C++ string and exception run-time into the
// program.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace program {

// What begins every line the program writes of its own (not a diagnostic):
// its name, so that a reader of --each's output can tell whose line it is.
inline constexpr std::string_view kProgramLead = "korvante: ";

enum class Stream : unsigned char { output, error };

// Writes the parts one after the other; the caller ends the line.
void write_parts(Stream stream, std::initializer_list<std::string_view> parts);

// Prints "korvante: unexpected argument 'ARGUMENT'" and the reason on
// standard error, in one write: the command line and the many-directories
// mode refuse their arguments alike.
void refuse_argument(const char* argument, const char* refusal);

// The platform's text for an error number, without its line end; empty when
// it has none. Valid until the next call.
std::string_view system_error_text(unsigned error);

// A count (never negative) in decimal, by the integer renderer, in storage
// of its own: several may stand in one line.
class Decimal {
public:
    explicit Decimal(long long n);
    operator std::string_view() const { return {digits_, length_}; }

private:
    char digits_[24];
    std::size_t length_ = 0;
};
inline Decimal decimal(long long n) { return Decimal(n); }

}  // namespace program
