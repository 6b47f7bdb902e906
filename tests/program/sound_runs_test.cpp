// Every way a run made in-process can end, again and again in one image: the
// program's normal end, its stops and severe diagnostics, a refused write at
// each place, the command line's answers, the check and the plot tool, with
// their refused closes and a unit table with no unit left for them. A run
// that ended by going back to its caller over something alive would leave its
// storage behind: the heap in use must stay where it stood after a warm-up,
// and (under the address sanitizer) nothing may leak at the process's end.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "frame/in_process.h"
#include "frame/platform_files.h"
#include "frame/platform_memory.h"
#include "frame/process.h"
#include "frame/unit.h"
#include "plot/plot_tool.h"
#include "program/korvante_main.h"
#include "program/run_facts.h"

#if defined(__SANITIZE_ADDRESS__)
#define SOUND_RUNS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOUND_RUNS_UNDER_ASAN 1
#endif
#endif

#ifdef SOUND_RUNS_UNDER_ASAN
// The sanitizer run-time's count of the bytes in use (its header is not
// installed with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

namespace memory = frame::platform::memory;

constexpr char kDirectory[] = "/run";
constexpr char kWorkedData[] = "0 1\r\n1 3\r\n2 9\r\n";
constexpr char kAbscissae[] = "1.5\r\n0.5\r\n";
// kDirectory by a name too long for a string to keep in place: the plot's
// strings of it live on the heap, where one left behind shows.
constexpr char kDirectoryByALongName[] = "/run/./././././././././.";

std::size_t heap_in_use() {
#ifdef SOUND_RUNS_UNDER_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    // Exact only with the C library's per-thread cache off, as the test is
    // run (tests/program/CMakeLists.txt): the cache's chunks count as in use.
    return mallinfo2().uordblks;
#endif
}

#ifdef SOUND_RUNS_UNDER_ASAN
// The sanitizer counts the bytes asked for: not one may stay.
constexpr std::size_t kAllocatorSlack = 0;
#else
// The C library counts whole chunks, and hands a chunk out unsplit when what
// would be left is too small to keep: the count can step by a few bytes
// with nothing lost (seen: 16 bytes once, depending on the length of the
// test program's path). A run that leaked would grow by its leak every
// round, hundreds of rounds over this.
constexpr std::size_t kAllocatorSlack = 256;
#endif

// The command line of the next run of the program's or the plot tool's.
std::vector<std::string> g_arguments;
std::vector<char*> g_argv;

void set_arguments(std::vector<std::string> arguments) {
    g_arguments = std::move(arguments);
    g_argv.clear();
    for (std::string& argument : g_arguments) g_argv.push_back(argument.data());
    g_argv.push_back(nullptr);
}

int argument_count() { return static_cast<int>(g_arguments.size()); }

// korvante with a command line, as its image's main obeys it.
void korvante_command() {
    program::obey_command_line(argument_count(), g_argv.data());
    program::korvante_main_afresh();
}

// korvante-plot, ended as the page ends it: by the frame, with its status.
void plot_tool() {
    frame::end_process(static_cast<std::uint32_t>(plot::run_plot_tool(argument_count(), g_argv.data())));
}

// Every unit of the table connected before the check or the plot asks for
// one, as by a caller that holds files of its own.
void fill_the_unit_table() {
    constexpr std::int32_t kFirstHeldUnit = 40;
    for (int k = 0; k < frame::kUnitCapacity; ++k) {
        char name[16];
        const int length = std::snprintf(name, sizeof name, "held%d.txt", k);
        frame::connect_unit(kFirstHeldUnit + k, name, static_cast<std::size_t>(length),
                            frame::ConnectMode::replace);
    }
}

void korvante_command_beside_a_full_unit_table() {
    fill_the_unit_table();
    korvante_command();
}

void plot_tool_beside_a_full_unit_table() {
    fill_the_unit_table();
    plot_tool();
}

std::string hundred_and_one_records() {
    std::string text;
    for (int k = 0; k <= program::kCapacity; ++k) text += std::to_string(k) + " 1\n";
    return text;
}

struct Setup {
    std::string data = kWorkedData;
    std::string abscissae = kAbscissae;
    bool with_data = true;
    bool with_abscissae = true;
    bool results_read_only = false;
    bool log_a_directory = false;
    bool results_of_a_run = false;  // a run made first, for the plot
    std::int64_t space = -1;        // bytes beyond the inputs; negative: no limit
    bool plan = false;
    frame::platform::FileCall planned = frame::platform::FileCall::read;
    std::vector<std::pair<const char*, const char*>> environment;
};

struct Case {
    const char* what;
    Setup setup;
    void (*body)();
    std::vector<std::string> arguments;
    std::uint32_t status;     // the whole code
    const char* error_start;  // what standard error starts with
};

void prepare(const Setup& setup) {
    memory::reset();
    memory::set_current_directory(kDirectory);
    if (setup.with_data) memory::put_file(program::kDataFile, setup.data);
    if (setup.with_abscissae) memory::put_file(program::kAbscissaFile, setup.abscissae);
    if (setup.log_a_directory) memory::make_directory(program::kLogFile);
    if (setup.results_read_only) memory::put_file(program::kResultsFile, "", true);
    if (setup.results_of_a_run) {
        frame::run_in_process(program::korvante_main_afresh);
        memory::clear_standard_streams();
    }
    for (const auto& [name, value] : setup.environment) memory::set_environment(name, value);
    if (setup.space >= 0) {
        const auto inputs = static_cast<std::int64_t>(setup.data.size() + setup.abscissae.size());
        memory::set_space(inputs + setup.space);
    }
    if (setup.plan) frame::platform::plan_file_failure(setup.planned, EIO);
}

Setup with(void (*change)(Setup&)) {
    Setup setup;
    change(setup);
    return setup;
}

const std::vector<Case>& cases() {
    using frame::platform::FileCall;
    static const std::vector<Case> table = {
        {"the worked example", {}, program::korvante_main_afresh, {}, 0, ""},
        {"no data file",
         with([](Setup& s) { s.with_data = false; }),
         program::korvante_main_afresh,
         {},
         0xC000001Du,
         "forrtl: severe (29): file not found, unit 11"},
        {"no abscissa file",
         with([](Setup& s) { s.with_abscissae = false; }),
         program::korvante_main_afresh,
         {},
         0xC000001Du,
         "forrtl: severe (29): file not found, unit 21"},
        {"the read error's stop",
         with([](Setup& s) { s.data = "0 1\nx\n"; }),
         program::korvante_main_afresh,
         {},
         1,
         ""},
        {"more than 100 records",
         with([](Setup& s) { s.data = hundred_and_one_records(); }),
         program::korvante_main_afresh,
         {},
         0xC00000A1u,
         "forrtl: severe (161)"},
        {"a refused read",
         with([](Setup& s) {
             s.plan = true;
             s.planned = FileCall::read;
         }),
         program::korvante_main_afresh,
         {},
         1,
         ""},
        {"a refused close",
         with([](Setup& s) {
             s.plan = true;
             s.planned = FileCall::close;
         }),
         program::korvante_main_afresh,
         {},
         0xC000001Cu,
         "forrtl: Input/output error"},
        {"the log's header cut short by a full disk",
         with([](Setup& s) { s.space = 40; }),
         program::korvante_main_afresh,
         {},
         0xC0000026u,
         "forrtl: No space left on device"},
        {"the log's header cut short, buffered",
         with([](Setup& s) {
             s.space = 40;
             s.environment = {{"FORT_BUFFERED", "TRUE"}};
         }),
         program::korvante_main_afresh,
         {},
         0xC0000026u,
         "forrtl: No space left on device"},
        {"the results cut short by a full disk",
         with([](Setup& s) { s.space = 400; }),
         program::korvante_main_afresh,
         {},
         0xC0000026u,
         "forrtl: No space left on device"},
        {"a read-only results file",
         with([](Setup& s) { s.results_read_only = true; }),
         program::korvante_main_afresh,
         {},
         0xC0000026u,
         "forrtl: Permission denied"},
        {"a log that is a directory",
         with([](Setup& s) { s.log_a_directory = true; }),
         program::korvante_main_afresh,
         {},
         0xC0000009u,
         "forrtl: severe (9)"},
        {"the console message on a file",
         with([](Setup& s) {
             s.data = "0 1\nx\n";
             s.environment = {{"FOR_PRINT", "console.txt"}};
         }),
         program::korvante_main_afresh,
         {},
         1,
         ""},
        {"--help", {}, korvante_command, {"korvante", "--help"}, 0, ""},
        {"--version", {}, korvante_command, {"korvante", "--version"}, 0, ""},
        {"an unexpected argument",
         {},
         korvante_command,
         {"korvante", "--frobnicate"},
         2,
         "korvante: unexpected"},
        {"a directory that cannot be entered",
         {},
         korvante_command,
         {"korvante", "-C", "/nowhere"},
         2,
         "korvante: cannot change"},
        {"the run by its command line", {}, korvante_command, {"korvante"}, 0, ""},
        {"the check of good inputs", {}, korvante_command, {"korvante", "--check"}, 0, ""},
        {"the check of a rejected input",
         with([](Setup& s) { s.data = "0 1\nx\n"; }),
         korvante_command,
         {"korvante", "--check"},
         1,
         ""},
        {"the check of missing inputs",
         with([](Setup& s) { s.with_data = false; }),
         korvante_command,
         {"korvante", "--check"},
         1,
         ""},
        {"the repair",
         with([](Setup& s) { s.data = "x;y\n0;1\n1;3\n"; }),
         korvante_command,
         {"korvante", "--fix"},
         0,
         ""},
        {"many directories", {}, korvante_command, {"korvante", "--each", "/run"}, 1, ""},
        {"the plot on standard output",
         with([](Setup& s) { s.results_of_a_run = true; }),
         plot_tool,
         {"korvante-plot"},
         0,
         ""},
        {"the plot into a file",
         with([](Setup& s) { s.results_of_a_run = true; }),
         plot_tool,
         {"korvante-plot", "/run", "-o", "image.svg"},
         0,
         ""},
        {"the plot's --help", {}, plot_tool, {"korvante-plot", "--help"}, 0, ""},
        {"the plot's --version", {}, plot_tool, {"korvante-plot", "--version"}, 0, ""},
        {"the plot's unknown option", {}, plot_tool, {"korvante-plot", "--frobnicate"}, 2, "korvante-plot: "},
        {"the plot's -o twice",
         {},
         plot_tool,
         {"korvante-plot", "-o", "a.svg", "-o", "b.svg"},
         2,
         "korvante-plot: "},
        {"the plot's two directories",
         {},
         plot_tool,
         {"korvante-plot", "/run", "/run"},
         2,
         "korvante-plot: "},
        {"the plot of a run never made", {}, plot_tool, {"korvante-plot"}, 1, "korvante-plot: "},
        {"the plot named like a file of the program",
         {},
         plot_tool,
         {"korvante-plot", "-o", "RESULTS.DAT"},
         2,
         "korvante-plot: "},
        {"the check's refused close",
         with([](Setup& s) {
             s.plan = true;
             s.planned = FileCall::close;
         }),
         korvante_command,
         {"korvante", "--check"},
         1,
         "DATA.DAT: error: the file cannot be closed: Input/output error"},
        {"the check beside a full unit table",
         {},
         korvante_command_beside_a_full_unit_table,
         {"korvante", "--check"},
         1,
         "DATA.DAT: error: the file cannot be opened: no unit is free for it"},
        {"the plot's refused close of a file it reads",
         with([](Setup& s) {
             s.results_of_a_run = true;
             s.plan = true;
             s.planned = FileCall::close;
         }),
         plot_tool,
         {"korvante-plot"},
         1,
         "korvante-plot: cannot read DATA.DAT in .: Input/output error"},
        {"the plot's check of the inputs, its close refused",
         with([](Setup& s) {
             s.plan = true;
             s.planned = FileCall::close;
         }),
         plot_tool,
         {"korvante-plot", kDirectoryByALongName},
         1,
         "DATA.DAT: error: the file cannot be closed: Input/output error"},
        {"the plot beside a full unit table",
         with([](Setup& s) { s.results_of_a_run = true; }),
         plot_tool_beside_a_full_unit_table,
         {"korvante-plot", kDirectoryByALongName},
         1,
         "DATA.DAT: error: the file cannot be opened: no unit is free for it"},
    };
    return table;
}

// One run of every case, each outcome as the case says.
void run_every_case(int round) {
    for (const Case& c : cases()) {
        prepare(c.setup);
        set_arguments(c.arguments);
        const std::uint32_t status = frame::run_in_process(c.body);
        const std::string& error = memory::standard_error();
        if (status != c.status || error.rfind(c.error_start, 0) != 0) {
            ADD_FAILURE() << c.what << " (round " << round << "): status " << std::hex << status
                          << ", standard error: " << error;
        }
    }
    memory::reset();
}

int rounds() {
    const char* asked = std::getenv("KORVANTE_SOUND_ROUNDS");
    return asked != nullptr ? std::atoi(asked) : 1000;
}

TEST(SoundRuns, EveryWayARunEndsLeavesTheHeapAsItWas) {
    constexpr int kWarmUp = 3;
    for (int round = 0; round < kWarmUp; ++round) run_every_case(round);
    ASSERT_FALSE(HasFailure());
    const std::size_t settled = heap_in_use();
    std::size_t highest = settled;
    const int total = rounds();
    for (int round = kWarmUp; round < total && !HasFailure(); ++round) {
        run_every_case(round);
        const std::size_t now = heap_in_use();
        if (now > highest) highest = now;
    }
    EXPECT_LE(highest, settled + kAllocatorSlack)
        << "the heap grew by " << highest - settled << " bytes over " << total - kWarmUp << " rounds of "
        << cases().size() << " runs";
}

}  // namespace
