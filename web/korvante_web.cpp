// The module's entry points over the in-memory platform: the page hands in
// the run's files, makes one run (the program, its --check, its --fix or the
// plot tool), and takes back the files, the two streams and the status. The page
// makes each call in an instance of the module of its own, so nothing of one
// call reaches the next.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_mode.h"
#include "command_line/command_line.h"
#include "frame/in_process.h"
#include "frame/platform_memory.h"
#include "frame/process.h"
#include "plot/plot_tool.h"
#include "program/korvante_main.h"

namespace memory = frame::platform::memory;

namespace {

// The files as the call left them, kept for the page to read.
std::vector<std::string> g_names;
std::vector<std::string> g_bytes;
std::string g_directory = "/";

// korvante with one option, as a console would start it.
void obey(char* option) {
    char name[] = "korvante";
    char* argv[] = {name, option, nullptr};
    program::obey_command_line(2, argv);
}

void check_the_files() {
    char check[] = "--check";
    obey(check);
}

void fix_the_files() {
    char fix[] = "--fix";
    obey(fix);
}

void plot_the_run() {
    // The directory named, so that the picture's title is the page's name for it.
    char name[] = "korvante-plot";
    char* argv[] = {name, g_directory.data(), nullptr};
    frame::end_process(static_cast<std::uint32_t>(plot::run_plot_tool(2, argv)));
}

// A name relative to the current directory, as the page gave it.
std::string relative(const std::string& name) {
    const std::string prefix = g_directory == "/" ? g_directory : g_directory + "/";
    return name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
}

}  // namespace

#define KORVANTE_WEB_EXPORT(name) extern "C" __attribute__((export_name(#name), used))

// Storage for bytes the page hands in; the page frees it after the hand-off.
KORVANTE_WEB_EXPORT(korvante_web_allocate) void* korvante_web_allocate(std::size_t length) {
    return std::malloc(length == 0 ? 1 : length);
}

KORVANTE_WEB_EXPORT(korvante_web_free) void korvante_web_free(void* bytes) { std::free(bytes); }

KORVANTE_WEB_EXPORT(korvante_web_set_directory)
void korvante_web_set_directory(const char* path, std::size_t length) {
    g_directory.assign(path, length);
    memory::set_current_directory(g_directory);
}

KORVANTE_WEB_EXPORT(korvante_web_put_file)
void korvante_web_put_file(const char* name, std::size_t name_length, const char* bytes, std::size_t length) {
    memory::put_file(std::string_view(name, name_length), std::string_view(bytes, length));
}

// The check's notes name the page's Fix button where they would name the
// command: the caller shows one beside them.
KORVANTE_WEB_EXPORT(korvante_web_offer_fix_button) void korvante_web_offer_fix_button() {
    program::offer_the_fix(program::FixOffered::as_button);
}

// 0 the run, 1 korvante --check, 2 korvante-plot on the run's files, 3
// korvante --fix. The status is what a POSIX process shows, the low 8 bits
// of the code.
KORVANTE_WEB_EXPORT(korvante_web_start) std::uint32_t korvante_web_start(int mode) {
    std::uint32_t status = 0;
    if (mode == 1) {
        status = memory::run_to_end(check_the_files);
    } else if (mode == 2) {
        status = memory::run_to_end(plot_the_run);
    } else if (mode == 3) {
        status = memory::run_to_end(fix_the_files);
    } else {
        status = frame::run_in_process(program::korvante_main_afresh);
    }
    for (const std::string& name : memory::file_names()) {
        g_names.push_back(relative(name));
        memory::file_bytes(name, g_bytes.emplace_back());
    }
    return status & 0xFFu;
}

KORVANTE_WEB_EXPORT(korvante_web_file_count) std::size_t korvante_web_file_count() { return g_names.size(); }
KORVANTE_WEB_EXPORT(korvante_web_file_name) const char* korvante_web_file_name(std::size_t index) {
    return g_names[index].c_str();
}
KORVANTE_WEB_EXPORT(korvante_web_file_bytes) const char* korvante_web_file_bytes(std::size_t index) {
    return g_bytes[index].data();
}
KORVANTE_WEB_EXPORT(korvante_web_file_length) std::size_t korvante_web_file_length(std::size_t index) {
    return g_bytes[index].size();
}

namespace {
const std::string& stream(int number) {
    return number == 2 ? memory::standard_error() : memory::standard_output();
}
}  // namespace
KORVANTE_WEB_EXPORT(korvante_web_stream_bytes) const char* korvante_web_stream_bytes(int number) {
    return stream(number).data();
}
KORVANTE_WEB_EXPORT(korvante_web_stream_length) std::size_t korvante_web_stream_length(int number) {
    return stream(number).size();
}
