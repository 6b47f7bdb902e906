// A small program that performs one frame action chosen on its command line,
// so the tests can watch the frame end a real process: exit statuses, the
// bytes on the standard streams and what the files hold afterwards.
//
//   frame_probe <action> [arguments...]
#include <cerrno>
#include <csignal>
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
    volatile char* scratch = static_cast<volatile char*>(__builtin_alloca(size));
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

void run_action() {
    if (std::strcmp(arg(1), "fail") == 0) {
        // fail <call> <error number> <calls passing> <action> ...: the action,
        // with that file call planned to fail
        frame::platform::plan_file_failure(file_call_of(arg(2)),
                                           static_cast<std::uint32_t>(std::atoi(arg(3))), std::atoi(arg(4)));
        g_argv += 4;
        g_argc -= 4;
    }
    std::string action = arg(1);
    if (action == "normal") {
        connect(31, arg(2), frame::ConnectMode::replace);
        put(*frame::find_unit(31), "kept");
        return;  // the exit handler disconnects
    }
    if (action == "stop") {
        connect(31, arg(2), frame::ConnectMode::replace);
        put(*frame::find_unit(31), "kept");
        frame::stop_program(std::atoi(arg(3)));
    }
    if (action == "diagnostic") {
        // diagnostic <code in hex> [insert]...: an insert that begins with a
        // digit or a minus sign is a number, any other a text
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
        return;
    }
    if (action == "report") {
        // report <error number> <name or ""> : a failed operation on unit 21
        frame::Unit unit;
        unit.number = 21;
        unit.platform_error = static_cast<std::uint32_t>(std::strtoul(arg(2), nullptr, 10));
        std::strcpy(unit.name, arg(3));
        unit.name_length = std::strlen(unit.name);
        frame::report_io_error(frame::diag::read_error, unit, false);
    }
    if (action == "write") {
        // write <mode> <name> <record>... : then disconnects
        connect(31, arg(3), mode_of(arg(2)));
        frame::Unit& unit = *frame::find_unit(31);
        for (int i = 4; i < g_argc; ++i) put(unit, g_argv[i]);
        say_size(unit);
        frame::disconnect_unit(31);
        return;
    }
    if (action == "read") {
        connect(11, arg(2), frame::ConnectMode::existing);
        frame::Unit& unit = *frame::find_unit(11);
        say(unit.read_only ? "read-only\n" : "read-write\n");
        copy_to_standard_output(unit);
        frame::disconnect_unit(11);
        return;
    }
    if (action == "console") {
        for (int i = 2; i < g_argc; ++i) put(frame::console_output_unit(), g_argv[i]);
        return;
    }
    if (action == "console-then-wait") {
        // console-then-wait <record>: one console record, then "ready" past
        // the unit, then the main thread waits on the standard input
        put(frame::console_output_unit(), arg(2));
        say("ready\n");
        block_on_standard_input();
        return;
    }
    if (action == "hold") {
        // hold <mode> <name>: connected while the standard input stays open
        connect(10, arg(3), mode_of(arg(2)));
        say("ready\n");
        block_on_standard_input();
        return;
    }
    if (action == "interrupt" || action == "idle") {
        // interrupt|idle <name> <record>...: records written, then the main
        // thread waits on a pipe, inside a statement on the unit (interrupt)
        // or outside any (idle)
        connect(10, arg(2), frame::ConnectMode::append);
        frame::Unit& unit = *frame::find_unit(10);
        for (int i = 3; i < g_argc; ++i) put(unit, g_argv[i]);
        if (action == "interrupt") frame::begin_statement(unit);
        say("ready\n");
        block_on_standard_input();
        return;
    }
    if (action == "event-outside") {
        // event-outside <record|return|read> <name> <record>: a record
        // written, then the main thread waits for a signal outside the frame
        // (as while it computes), then writes one more record, returns, or
        // blocks in the platform's read of the standard input without
        // looking for an event first (as when the signal lands just before)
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
        return;
    }
    if (action == "file-size-limit") {
        // file-size-limit <limit> <name> <record>...
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = std::strtoul(arg(2), nullptr, 10);
        setrlimit(RLIMIT_FSIZE, &limit);
        connect(31, arg(3), frame::ConnectMode::replace);
        frame::Unit& unit = *frame::find_unit(31);
        for (int i = 4; i < g_argc; ++i) put(unit, g_argv[i]);
        frame::disconnect_unit(31);
        return;
    }
    if (action == "console-size-limit") {
        // console-size-limit <limit> <name> <record>...: standard output is
        // the named file, opened where it starts and not emptied (as a
        // caller's "1<>name" leaves it), when the console records are written
        int fd = open(arg(3), O_WRONLY);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(252);
        close(fd);
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = std::strtoul(arg(2), nullptr, 10);
        setrlimit(RLIMIT_FSIZE, &limit);
        for (int i = 4; i < g_argc; ++i) put(frame::console_output_unit(), g_argv[i]);
        return;
    }
    if (action == "null") {
        connect(31, arg(2), frame::ConnectMode::replace);
        put(*frame::find_unit(31), "kept");
        store_through_null();
        return;
    }
    if (action == "divide-by-zero") {
        say(std::to_string(divide_by_zero()).c_str());
        return;
    }
    if (action == "stack-overflow") {
        say(std::to_string(recurse(0)).c_str());
        return;
    }
    if (action == "unusable-stack-pointer") {
        fault_with_unusable_stack_pointer();
        return;
    }
    if (action == "corrupted-frame") {
        fault_below_a_corrupted_frame(16 + g_zero);
        return;
    }
    if (action == "illegal-instruction") {
#if defined(__aarch64__)
        __asm__ volatile("udf #0");  // the compiler's trap is a breakpoint here
#endif
        __builtin_trap();
    }
    if (action == "few-handles") {
        // few-handles <name>: no descriptor left beyond the standard three
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 3;
        setrlimit(RLIMIT_NOFILE, &limit);
        connect(10, arg(2), frame::ConnectMode::append);
        return;
    }
    if (action == "flood") {
        // flood: console records for ever, once the caller has seen "ready"
        say("ready\n");
        std::string record(1000, 'f');
        for (;;) put(frame::console_output_unit(), record.c_str());
    }
    if (action == "breakpoint") {
        std::raise(SIGTRAP);
        return;
    }
    if (action == "bounds") {
        connect(11, arg(2), frame::ConnectMode::replace);
        frame::raise_array_bounds_exceeded();
    }
    if (action == "fp-state") {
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
        std::snprintf(text, sizeof text, "fpcr=%08llX fpsr=%08llX\n",
                      static_cast<unsigned long long>(control), static_cast<unsigned long long>(status));
        say(text);
#else
        say("unknown processor\n");
#endif
        return;
    }
    if (action == "check-divide") {
        frame::check_divide();
        say("sound\n");
        return;
    }
    say("unknown action\n");
}

}  // namespace

// The floating-point environment at its worst before the start-up, so that
// what fp-state shows is the start-up's work and not the loader's defaults:
// flush-to-zero, rounding toward zero, flags raised.
static void spoil_floating_point() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned sse = 0xFFFFu;       // every mask, FTZ, DAZ, round toward zero, every flag
    unsigned short x87 = 0x0F7F;  // 64-bit precision, round toward zero
    __asm__ volatile("ldmxcsr %0\n\tfldcw %1" : : "m"(sse), "m"(x87));
#elif defined(__aarch64__)
    // FPCR: default NaN, flush-to-zero, round toward zero; FPSR: every flag.
    __asm__ volatile("msr fpcr, %0\n\tmsr fpsr, %1"
                     :
                     : "r"(std::uint64_t{0x03C00000}), "r"(std::uint64_t{0x9F}));
#endif
}

int main(int argc, char** argv) {
    g_argc = argc;
    g_argv = argv;
    if (argc > 1 && std::strcmp(argv[1], "fp-state") == 0) spoil_floating_point();
    frame::process_entry(run_action);
}
