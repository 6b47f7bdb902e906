// Numbered diagnostics: the line, the traceback, the error stream and the log.
#include <atomic>
#include <cstring>

#include "frame/diagnostics.h"

#include "frame/faults.h"
#include "frame/fresh_start.h"
#include "frame/message_text.h"
#include "frame/platform_files.h"
#include "frame/platform_process.h"
#include "frame/process.h"
#include "frame/switches.h"
#include "frame/traceback.h"
#include "frame/unit_table.h"

namespace frame {

namespace {

// Text mode at most doubles the bytes (each LF becomes CR LF).
constexpr std::size_t kTextModeBuffer = 2 * kMessageArea;

char g_message[kMessageArea];
char g_text[kMessageArea];
char g_text_mode[kTextModeBuffer];

// The message area is held while a message is built and written, against a
// console-event handler running beside the main thread: by plain calls, not
// by a guard object, since a severe diagnostic ends the process holding it
// and an in-process run must leave no destructor behind when it ends there.

std::atomic<bool> g_error_stream_redirected{false};
platform::Handle g_error_stream = platform::kInvalidHandle;

// What follows the diagnostic word: the severity goes with the code, not
// with its catalogue entry, so the two info codes that print as warnings say
// so even where the catalogue carries no text for them.
const char* severity_suffix(DiagnosticCode code) {
    switch (severity(code)) {
        case 0: return "";
        case 1: {
            std::uint16_t number = message_number(code);
            return (number == 402 || number == 406) ? ": warning" : ": info";
        }
        case 2: return ": error";
        default: return ": severe";
    }
}

// Appends to a bounded area; whatever does not fit is dropped.
std::size_t append(char* area, std::size_t length, std::size_t capacity, const char* text, std::size_t n) {
    if (length >= capacity) return length;
    std::size_t room = capacity - length;
    if (n > room) n = room;
    std::memcpy(area + length, text, n);
    return length + n;
}

std::size_t append_signed(char* area, std::size_t length, std::size_t capacity, int value) {
    char digits[12];
    std::size_t n = 0;
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[sizeof digits - 1 - n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[sizeof digits - 1 - n++] = '-';
    return append(area, length, capacity, digits + sizeof digits - n, n);
}

platform::Handle error_stream() {
    // FORT0 is tried once per process, at the first diagnostic or system text.
    if (!g_error_stream_redirected.exchange(true)) {
        const char* path = environment_value(EnvironmentVariable::error_stream_file);
        if (path != nullptr && path[0] != '\0') {
            platform::Handle redirected = platform::open_append(path);
            if (redirected != platform::kInvalidHandle) g_error_stream = redirected;
        }
    }
    return g_error_stream != platform::kInvalidHandle ? g_error_stream : platform::standard_error();
}

void write_text_mode(platform::Handle handle, const char* bytes, std::size_t length) {
    platform::hold_message_area();
    std::size_t n = 0;
    for (std::size_t i = 0; i < length && n + 2 <= kTextModeBuffer; ++i) {
        if (bytes[i] == '\n') g_text_mode[n++] = '\r';
        g_text_mode[n++] = bytes[i];
    }
    std::size_t written = 0;
    std::uint32_t ignored = 0;
    platform::write_all(handle, g_text_mode, n, written, ignored);
    platform::release_message_area();
}

void write_to_diagnostic_log(const char* message, std::size_t length) {
    const char* path = environment_value(EnvironmentVariable::diagnostic_log_file);
    if (path == nullptr || path[0] == '\0') return;
    platform::Handle log = platform::open_append(path);
    if (log == platform::kInvalidHandle) return;  // nothing is logged then
    write_text_mode(log, message, length);
    std::uint32_t ignored = 0;
    platform::close(log, ignored);
}

const char* g_terminal_hint = nullptr;
bool (*g_terminal_hint_applies)(std::uint32_t) = nullptr;

void emit(const char* message, std::size_t length) {
    write_to_diagnostic_log(message, length);
    if (!switch_on(EnvironmentVariable::disable_diagnostic_display)) {
        write_text_mode(error_stream(), message, length);
    }
}

// The system text line for the unit's recorded error number, then cleared.
void write_system_text(Unit& unit) {
    char line[512];
    std::size_t length = append(line, 0, sizeof line, kDiagnosticLead.data(), kDiagnosticLead.size());
    std::size_t text = platform::error_text(unit.platform_error, line + length, sizeof line - length);
    if (text > 0) {
        length += text;
    } else {
        char fallback[128];
        Insert insert = number_insert(unit.platform_error);
        std::size_t n = format_template("FormatMessage failed for sysmem message number %i\r\n", &insert, 1,
                                        fallback, sizeof fallback);
        length = append(line, length, sizeof line, fallback, n);
    }
    unit.platform_error = 0;
    std::size_t written = 0;
    std::uint32_t ignored = 0;
    platform::write_all(error_stream(), line, length, written, ignored);
}

// The diagnostic line, "word (number): text", built in the message area;
// returns its length.
std::size_t build_line(DiagnosticCode code, const Insert* inserts, int count) {
    const char* pattern = catalogue_template(code);
    if (pattern == nullptr) pattern = "Message not found\n";
    std::size_t text_length = 0;
    if (count > 0) {
        text_length = format_template(pattern, inserts, count, g_text, sizeof g_text);
    } else {
        text_length = append(g_text, 0, sizeof g_text - 1, pattern, std::strlen(pattern));
    }
    error_stream();  // the FORT0 redirection comes before the line is built

    const char* severity_name = severity_suffix(code);
    std::size_t length = append(g_message, 0, kMessageArea, kDiagnosticWord.data(), kDiagnosticWord.size());
    length = append(g_message, length, kMessageArea, severity_name, std::strlen(severity_name));
    length = append(g_message, length, kMessageArea, " (", 2);
    length = append_signed(g_message, length, kMessageArea, static_cast<std::int16_t>(message_number(code)));
    length = append(g_message, length, kMessageArea, "): ", 3);
    return append(g_message, length, kMessageArea, g_text, text_length);
}

}  // namespace

void set_terminal_hint(const char* line, bool (*applies)(std::uint32_t number)) {
    g_terminal_hint = line;
    g_terminal_hint_applies = applies;
}

void give_terminal_hint(std::uint32_t number) {
    if (g_terminal_hint == nullptr || !g_terminal_hint_applies(number)) return;
    const platform::Handle stream = error_stream();
    if (!platform::is_terminal(stream)) return;
    // Written as it stands: a line for a person, ending as the check's lines end.
    std::size_t written = 0;
    std::uint32_t ignored = 0;
    platform::write_all(stream, g_terminal_hint, std::strlen(g_terminal_hint), written, ignored);
}

void start_diagnostics_afresh() {
    g_error_stream_redirected.store(false);
    g_error_stream = platform::kInvalidHandle;
    g_terminal_hint = nullptr;
}

void issue_diagnostic(DiagnosticCode code, const Insert* inserts, int count) {
    if (severity(code) == 3) issue_severe(code, inserts, count);
    platform::hold_message_area();
    emit(g_message, build_line(code, inserts, count));
    platform::release_message_area();
}

void issue_severe(DiagnosticCode code, const Insert* inserts, int count) {
    claim_process_end();
    // Never let go: the process ends under it.
    platform::hold_message_area();
    std::size_t length = build_line(code, inserts, count);
    if (!switch_on(EnvironmentVariable::disable_stack_trace)) {
        length = print_traceback(reported_fault_context(), g_message, length, kMessageArea);
    }
    emit(g_message, length);
    give_terminal_hint(message_number(code));
    run_exit_handler();
    end_process(code);
}

void report_io_error(DiagnosticCode code, Unit& unit, bool connecting) {
    if (unit.platform_error != 0) write_system_text(unit);
    // The inserts outlive the release of the unit's name.
    char name[kNameCapacity + 1];
    if (unit.name_length > 0) {
        std::memcpy(name, unit.name, unit.name_length + 1);
    } else {
        std::memcpy(name, "Unknown", 8);
    }
    std::int32_t number = unit.number;
    if (connecting) release_failed_connection(unit);
    Insert inserts[] = {number_insert(number), text_insert(name)};
    issue_severe(code, inserts, 2);
}

std::size_t first_report_line(DiagnosticCode code, std::int32_t unit, const char* name,
                              std::uint32_t system_error, char* out, std::size_t capacity) {
    if (capacity == 0) return 0;
    const std::size_t room = capacity - 1;
    std::size_t length = append(out, 0, room, kDiagnosticLead.data(), kDiagnosticLead.size());
    char text[1024];  // a template, or a system text, with a name of at most 256 characters
    std::size_t n = 0;
    if (system_error != 0) {
        n = platform::error_text(system_error, text, sizeof text);
        if (n == 0) {
            const Insert insert = number_insert(system_error);
            n = format_template("FormatMessage failed for sysmem message number %i", &insert, 1, text,
                                sizeof text);
        }
    } else {
        length = append(out, 0, room, kDiagnosticWord.data(), kDiagnosticWord.size());
        const char* severity_name = severity_suffix(code);
        length = append(out, length, room, severity_name, std::strlen(severity_name));
        length = append(out, length, room, " (", 2);
        length = append_signed(out, length, room, static_cast<std::int16_t>(message_number(code)));
        length = append(out, length, room, "): ", 3);
        const char* pattern = catalogue_template(code);
        const Insert inserts[] = {number_insert(unit), text_insert(name)};
        n = format_template(pattern == nullptr ? "Message not found" : pattern, inserts, 2, text,
                            sizeof text);
    }
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
    length = append(out, length, room, text, n);
    out[length] = '\0';
    return length;
}

}  // namespace frame
