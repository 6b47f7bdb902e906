// A small program that performs one frame action chosen on its command line,
// so the tests can watch the frame end a real process: exit statuses, the
// bytes on the standard streams and what the files hold afterwards.
//
//   frame_probe <action> [arguments...]
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include "frame/diagnostics.h"
#include "frame/platform_files.h"
#include "frame/process.h"
#include "frame/unit.h"

namespace {

int g_argc = 0;
char** g_argv = nullptr;

const char* arg(int i) { return i < g_argc ? g_argv[i] : ""; }

frame::ConnectMode mode_of(const char* text) {
    if (std::strcmp(text, "existing") == 0) return frame::ConnectMode::existing;
    if (std::strcmp(text, "append") == 0) return frame::ConnectMode::append;
    return frame::ConnectMode::replace;
}

void connect(int number, const char* name, frame::ConnectMode mode) {
    frame::connect_unit(number, name, std::strlen(name), mode);
}

void put(frame::Unit& unit, const char* text) { frame::put_record(unit, text, std::strlen(text)); }

void say(const char* text) { frame::write_standard_output(text, std::strlen(text)); }

// Blocks reading the standard input, as a record read on a pipe would.
void block_on_standard_input() {
    frame::Unit input;
    input.handle = 0;
    char byte = 0;
    std::size_t delivered = 0;
    for (;;) {
        if (frame::read_bytes(input, &byte, 1, delivered) != frame::ReadOutcome::ok) break;
    }
}

void copy_to_standard_output(frame::Unit& unit) {
    char buffer[512];
    std::size_t delivered = 0;
    while (frame::read_bytes(unit, buffer, sizeof buffer, delivered) == frame::ReadOutcome::ok)
        frame::write_standard_output(buffer, delivered);
}

void say_size(frame::Unit& unit) {
    std::int64_t size = 0;
    frame::current_file_size(unit, size);
    std::string text = std::to_string(size) + "\n";
    say(text.c_str());
}

int volatile g_zero = 0;
int volatile g_one = 1;
int* volatile g_null = nullptr;

// The faults are the point here: the sanitizers must let them happen.
__attribute__((noinline, no_sanitize("undefined", "address"))) void store_through_null() { *g_null = 1; }

__attribute__((noinline, no_sanitize("undefined"))) int divide_by_zero() { return g_one / g_zero; }

// Each call keeps a frame of its own, so the stack runs into its guard area.
__attribute__((noinline, no_sanitize("address"))) int recurse(int depth) {
    volatile char frame_filler[512];
    frame_filler[0] = static_cast<char>(depth);
    if (g_zero != 0) return 0;  // never: g_zero stays 0
    return recurse(depth + 1) + frame_filler[0];
}

// Never mapped: the lowest pages of an address space are kept empty.
void* volatile g_unusable_stack = reinterpret_cast<void*>(0x1000);

// The state a stack overflow can leave: the stack pointer off every mapped
// page, and a fault at the next store to the stack.
__attribute__((noinline, no_sanitize("address"))) void fault_with_unusable_stack_pointer() {
#if defined(__x86_64__)
    __asm__ volatile("mov %0, %%rsp\n\tpushq $0" : : "r"(g_unusable_stack) : "memory");
#elif defined(__aarch64__)
    __asm__ volatile("mov sp, %0\n\tstr xzr, [sp, #-16]!" : : "r"(g_unusable_stack) : "memory");
#else
    *g_null = 1;
#endif
}

// Overwrites its own frame record (the caller's saved frame pointer and the
// return address) with an unmapped address, then faults in a callee: the walk
// meets a return address it cannot read the code of. The variable-sized
// allocation gives the function a frame pointer, so the record is where the
// frame address points.
__attribute__((noinline, no_sanitize("address"))) void fault_below_a_corrupted_frame(int size) {
    volatile char* scratch = static_cast<volatile char*>(__builtin_alloca(static_cast<std::size_t>(size)));
    scratch[0] = 0;
    void* volatile* record = static_cast<void* volatile*>(__builtin_frame_address(0));
    record[0] = g_unusable_stack;
    record[1] = g_unusable_stack;
    store_through_null();
    scratch[0] = 1;  // keeps the call from being the function's last act
}

frame::platform::FileCall file_call_of(const char* text) {
    if (std::strcmp(text, "read") == 0) return frame::platform::FileCall::read;
    if (std::strcmp(text, "write") == 0) return frame::platform::FileCall::write;
    if (std::strcmp(text, "seek") == 0) return frame::platform::FileCall::seek;
    return frame::platform::FileCall::close;
}

// The actions, each reading the arguments after its name. An action that
// returns lets the probe end as a program does, through the exit handler.

// normal <name>
void write_then_return() {
    connect(31, arg(2), frame::ConnectMode::replace);
    put(*frame::find_unit(31), "kept");
}

// stop <name> <status>
void write_then_stop() {
    connect(31, arg(2), frame::ConnectMode::replace);
    put(*frame::find_unit(31), "kept");
    frame::stop_program(std::atoi(arg(3)));
}

// diagnostic <code in hex> [insert]...: an insert that begins with a digit or
// a minus sign is a number, any other a text
void issue_a_diagnostic() {
    auto code = static_cast<frame::DiagnosticCode>(std::strtoul(arg(2), nullptr, 16));
    frame::Insert inserts[4];
    int count = 0;
    for (int i = 3; i < g_argc && count < 4; ++i) {
        const char* text = g_argv[i];
        bool number = (text[0] >= '0' && text[0] <= '9') || text[0] == '-';
        inserts[count++] = number ? frame::number_insert(std::atoll(text)) : frame::text_insert(text);
    }
    frame::issue_diagnostic(code, inserts, count);
    say("returned\n");
}

// report <error number> <name or "">: a failed operation on unit 21
void report_failed_read() {
    frame::Unit unit;
    unit.number = 21;
    unit.platform_error = static_cast<std::uint32_t>(std::strtoul(arg(2), nullptr, 10));
    std::strcpy(unit.name, arg(3));
    unit.name_length = std::strlen(unit.name);
    frame::report_io_error(frame::diag::read_error, unit, false);
}

// write <mode> <name> <record>...: the size after the records, then disconnects
void write_records() {
    connect(31, arg(3), mode_of(arg(2)));
    frame::Unit& unit = *frame::find_unit(31);
    for (int i = 4; i < g_argc; ++i) put(unit, g_argv[i]);
    say_size(unit);
    frame::disconnect_unit(31);
}

// read <name>: how the unit was connected, then the file's bytes
void copy_file_to_standard_output() {
    connect(11, arg(2), frame::ConnectMode::existing);
    frame::Unit& unit = *frame::find_unit(11);
    say(unit.read_only ? "read-only\n" : "read-write\n");
    copy_to_standard_output(unit);
    frame::disconnect_unit(11);
}

// console <record>...
void write_console_records() {
    for (int i = 2; i < g_argc; ++i) put(frame::console_output_unit(), g_argv[i]);
}

// console-then-wait <record>: one console record, then "ready" past the unit,
// then the main thread waits on the standard input
void write_console_record_then_wait() {
    put(frame::console_output_unit(), arg(2));
    say("ready\n");
    block_on_standard_input();
}

// hold <mode> <name>: connected while the standard input stays open
void hold_connection() {
    connect(10, arg(3), mode_of(arg(2)));
    say("ready\n");
    block_on_standard_input();
}

// interrupt|idle <name> <record>...: records written, then the main thread
// waits on a pipe, inside a statement on the unit (interrupt) or outside any
// (idle)
void write_records_then_wait(bool inside_a_statement) {
    connect(10, arg(2), frame::ConnectMode::append);
    frame::Unit& unit = *frame::find_unit(10);
    for (int i = 3; i < g_argc; ++i) put(unit, g_argv[i]);
    if (inside_a_statement) frame::begin_statement(unit);
    say("ready\n");
    block_on_standard_input();
}
void wait_inside_a_statement() { write_records_then_wait(true); }
void wait_outside_a_statement() { write_records_then_wait(false); }

// event-outside <record|return|read> <name> <record>: a record written, then
// the main thread waits for a signal outside the frame (as while it
// computes), then writes one more record, returns, or blocks in the
// platform's read of the standard input without looking for an event first
// (as when the signal lands just before)
void wait_for_an_event_outside_the_frame() {
    connect(10, arg(3), frame::ConnectMode::append);
    frame::Unit& unit = *frame::find_unit(10);
    put(unit, arg(4));
    say("ready\n");
    pollfd input{0, POLLIN, 0};
    while (poll(&input, 1, -1) != -1 || errno != EINTR) {}
    if (std::strcmp(arg(2), "record") == 0) put(unit, "after");
    if (std::strcmp(arg(2), "read") == 0) {
        char byte = 0;
        std::size_t delivered = 0;
        std::uint32_t error = 0;
        frame::platform::read(0, &byte, 1, delivered, error);
        put(unit, "after");
    }
}

void limit_file_size(const char* limit_text) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = std::strtoul(limit_text, nullptr, 10);
    setrlimit(RLIMIT_FSIZE, &limit);
}

// file-size-limit <limit> <name> <record>...
void write_records_past_a_size_limit() {
    limit_file_size(arg(2));
    connect(31, arg(3), frame::ConnectMode::replace);
    frame::Unit& unit = *frame::find_unit(31);
    for (int i = 4; i < g_argc; ++i) put(unit, g_argv[i]);
    frame::disconnect_unit(31);
}

// beside <limit> <name> <item>...: records on an appending unit under a file
// size limit (0: none); an item "+text" is instead another program's line,
// appended as a shell's >> does (its own descriptor, one write), so that it
// comes between the unit's records
void write_records_beside_another_program() {
    if (std::strcmp(arg(2), "0") != 0) limit_file_size(arg(2));
    connect(10, arg(3), frame::ConnectMode::append);
    frame::Unit& unit = *frame::find_unit(10);
    for (int i = 4; i < g_argc; ++i) {
        if (g_argv[i][0] != '+') {
            put(unit, g_argv[i]);
            continue;
        }
        const std::string line = std::string(g_argv[i] + 1) + "\r\n";
        const int fd = open(arg(3), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(251);
        close(fd);
    }
    frame::disconnect_unit(10);
}

// console-size-limit <limit> <name> <record>...: standard output is the named
// file, opened where it starts and not emptied (as a caller's "1<>name"
// leaves it), when the console records are written
void write_console_records_past_a_size_limit() {
    int fd = open(arg(3), O_WRONLY);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(252);
    close(fd);
    limit_file_size(arg(2));
    for (int i = 4; i < g_argc; ++i) put(frame::console_output_unit(), g_argv[i]);
}

// null <name>
void write_then_store_through_null() {
    connect(31, arg(2), frame::ConnectMode::replace);
    put(*frame::find_unit(31), "kept");
    store_through_null();
}

void say_a_quotient_by_zero() { say(std::to_string(divide_by_zero()).c_str()); }
void overflow_the_stack() { say(std::to_string(recurse(0)).c_str()); }
void fault_in_a_corrupted_frame() { fault_below_a_corrupted_frame(16 + g_zero); }
void execute_an_illegal_instruction() {
#if defined(__aarch64__)
    __asm__ volatile("udf #0");  // the compiler's trap is a breakpoint here
#endif
    __builtin_trap();
}
void raise_a_breakpoint() { std::raise(SIGTRAP); }

// few-handles <name>: no descriptor left beyond the standard three
void connect_without_handles() {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 3;
    setrlimit(RLIMIT_NOFILE, &limit);
    connect(10, arg(2), frame::ConnectMode::append);
}

// flood: console records for ever, once the caller has seen "ready"
void flood_the_console() {
    say("ready\n");
    std::string record(1000, 'f');
    for (;;) put(frame::console_output_unit(), record.c_str());
}

// bounds <name>: the subscript check's fault, raised here
void connect_then_exceed_bounds() {
    connect(11, arg(2), frame::ConnectMode::replace);
    frame::raise_array_bounds_exceeded();
}

void say_floating_point_state() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned short x87 = 0;
    unsigned sse = 0;
    __asm__ volatile("fnstcw %0" : "=m"(x87));
    __asm__ volatile("stmxcsr %0" : "=m"(sse));
    char text[64];
    // Bit 6 of the x87 word is reserved; processors read it back as set.
    std::snprintf(text, sizeof text, "x87=%04X sse=%04X\n", x87 & ~0x40u, sse);
    say(text);
#elif defined(__aarch64__)
    std::uint64_t control = 0, status = 0;
    __asm__ volatile("mrs %0, fpcr\n\tmrs %1, fpsr" : "=r"(control), "=r"(status));
    char text[64];
    std::snprintf(text, sizeof text, "fpcr=%08llX fpsr=%08llX\n", static_cast<unsigned long long>(control),
                  static_cast<unsigned long long>(status));
    say(text);
#else
    say("unknown processor\n");
#endif
}

// The floating-point environment at its worst before the start-up, so that
// what fp-state shows is the start-up's work and not the loader's defaults:
// flush-to-zero, rounding toward zero, flags raised.
void spoil_floating_point() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned sse = 0xFFBFu;       // every mask, flush-to-zero, round toward zero, every flag
    unsigned short x87 = 0x0F7F;  // 64-bit precision, round toward zero
    __asm__ volatile("ldmxcsr %0\n\tfldcw %1" : : "m"(sse), "m"(x87));
#elif defined(__aarch64__)
    // FPCR: default NaN, flush-to-zero, round toward zero; FPSR: every flag.
    __asm__ volatile("msr fpcr, %0\n\tmsr fpsr, %1"
                     :
                     : "r"(std::uint64_t{0x03C00000}), "r"(std::uint64_t{0x9F}));
#endif
}

void check_the_divide() {
    frame::check_divide();
    say("sound\n");
}

struct Action {
    const char* name;
    void (*run)();
};

constexpr Action kActions[] = {
    {"normal", write_then_return},
    {"stop", write_then_stop},
    {"diagnostic", issue_a_diagnostic},
    {"report", report_failed_read},
    {"write", write_records},
    {"read", copy_file_to_standard_output},
    {"console", write_console_records},
    {"console-then-wait", write_console_record_then_wait},
    {"hold", hold_connection},
    {"interrupt", wait_inside_a_statement},
    {"idle", wait_outside_a_statement},
    {"event-outside", wait_for_an_event_outside_the_frame},
    {"file-size-limit", write_records_past_a_size_limit},
    {"beside", write_records_beside_another_program},
    {"console-size-limit", write_console_records_past_a_size_limit},
    {"null", write_then_store_through_null},
    {"divide-by-zero", say_a_quotient_by_zero},
    {"stack-overflow", overflow_the_stack},
    {"unusable-stack-pointer", fault_with_unusable_stack_pointer},
    {"corrupted-frame", fault_in_a_corrupted_frame},
    {"illegal-instruction", execute_an_illegal_instruction},
    {"few-handles", connect_without_handles},
    {"flood", flood_the_console},
    {"breakpoint", raise_a_breakpoint},
    {"bounds", connect_then_exceed_bounds},
    {"fp-state", say_floating_point_state},
    {"check-divide", check_the_divide},
};

void run_action() {
    if (std::strcmp(arg(1), "fail") == 0) {
        // fail <call> <error number> <calls passing> <action> ...: the action,
        // with that file call planned to fail
        frame::platform::plan_file_failure(file_call_of(arg(2)),
                                           static_cast<std::uint32_t>(std::atoi(arg(3))), std::atoi(arg(4)));
        g_argv += 4;
        g_argc -= 4;
    }
    for (const Action& action : kActions) {
        if (std::strcmp(arg(1), action.name) == 0) return action.run();
    }
    say("unknown action\n");
}

}  // namespace

int main(int argc, char** argv) {
    g_argc = argc;
    g_argv = argv;
    if (argc > 1 && std::strcmp(argv[1], "fp-state") == 0) spoil_floating_point();
    frame::process_entry(run_action);
}
