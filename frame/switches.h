// Environment variables: every one the frame reads, by name and meaning, in
// one table, and the rule that turns a switch on. Each is read when the step
// that uses it runs; every reader goes through the table. A new variable is
// a line in the enumeration and its row in the table (the man page's
// ENVIRONMENT section lists the same, which a test keeps in step).
#pragma once

#include <cstddef>
#include <cstdint>

namespace frame {

enum class EnvironmentVariable : std::uint8_t {
    disable_stack_trace,
    enable_verbose_stack_trace,
    disable_diagnostic_display,
    diagnostic_log_file,
    error_stream_file,
    ignore_exceptions,
    run_flawed_pentium,
    no_error_dialogs,
    buffered_units,
    print_file,
};

enum class VariableKind : std::uint8_t {
    on_off,     // a switch: on or off by switch_value_on
    file_name,  // names a file; unset or empty: none
};

struct VariableFacts {
    EnvironmentVariable variable;
    const char* name;
    VariableKind kind;
    const char* meaning;
};

inline constexpr VariableFacts kEnvironmentVariables[] = {
    {EnvironmentVariable::disable_stack_trace, "FOR_DISABLE_STACK_TRACE", VariableKind::on_off,
     "no traceback after a severe diagnostic"},
    {EnvironmentVariable::enable_verbose_stack_trace, "FOR_ENABLE_VERBOSE_STACK_TRACE", VariableKind::on_off,
     "a long traceback: full module path, absolute address and offset per frame"},
    {EnvironmentVariable::disable_diagnostic_display, "FOR_DISABLE_DIAGNOSTIC_DISPLAY", VariableKind::on_off,
     "diagnostics are not shown on standard error"},
    {EnvironmentVariable::diagnostic_log_file, "FOR_DIAGNOSTIC_LOG_FILE", VariableKind::file_name,
     "every diagnostic with its traceback is appended to this file"},
    {EnvironmentVariable::error_stream_file, "FORT0", VariableKind::file_name,
     "at the first diagnostic, standard error is reopened appending to this file"},
    {EnvironmentVariable::ignore_exceptions, "FOR_IGNORE_EXCEPTIONS", VariableKind::on_off,
     "processor faults are passed on without a diagnostic"},
    {EnvironmentVariable::run_flawed_pentium, "FOR_RUN_FLAWED_PENTIUM", VariableKind::on_off,
     "the start-up divider check never stops the program"},
    {EnvironmentVariable::no_error_dialogs, "FOR_NOERROR_DIALOGS", VariableKind::on_off,
     "no error dialogs (Windows)"},
    {EnvironmentVariable::buffered_units, "FORT_BUFFERED", VariableKind::on_off,
     "output records collect in a block instead of reaching the file one by one"},
    {EnvironmentVariable::print_file, "FOR_PRINT", VariableKind::file_name,
     "the console message goes to this file instead of standard output"},
};

// The table holds every variable once, in the order of the enumeration.
constexpr bool environment_table_complete() {
    constexpr std::size_t kRows = sizeof kEnvironmentVariables / sizeof kEnvironmentVariables[0];
    if (kRows != static_cast<std::size_t>(EnvironmentVariable::print_file) + 1) return false;
    for (std::size_t i = 0; i < kRows; ++i) {
        if (static_cast<std::size_t>(kEnvironmentVariables[i].variable) != i) return false;
    }
    return true;
}
static_assert(environment_table_complete(), "every environment variable has its row, in order");

constexpr const VariableFacts& facts_of(EnvironmentVariable variable) {
    return kEnvironmentVariables[static_cast<std::size_t>(variable)];
}

// On when set and its value begins with t, T, y or Y, or is all decimal digits
// with a nonzero value.
bool switch_value_on(const char* value);

namespace switches_detail {
const char* environment_value(const char* name);
}  // namespace switches_detail

// The variable's value as the environment holds it now; nullptr when unset.
// Inline, so that the name is the table's literal itself and the table takes
// no storage in the program.
inline const char* environment_value(EnvironmentVariable variable) {
    return switches_detail::environment_value(facts_of(variable).name);
}

// Whether a switch is on now.
inline bool switch_on(EnvironmentVariable variable) { return switch_value_on(environment_value(variable)); }

}  // namespace frame
