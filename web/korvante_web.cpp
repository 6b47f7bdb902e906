// The module's entry points: the page hands in the run's files, makes one
// run (the program, its --check or the plot tool), and takes back the files,
// the two streams and the status. A run that ends the process ends in the
// page's korvante_end_run; one that returns gives its status here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "frame/platform_memory.h"
#include "frame/process.h"
#include "plot/plot_tool.h"
#include "program/command_line.h"
#include "program/korvante_main.h"

namespace memory = frame::platform::memory;

#define KORVANTE_WEB_EXPORT(name) extern "C" __attribute__((export_name(#name), used))

// Storage for bytes the page hands in; the page frees it after the hand-off.
KORVANTE_WEB_EXPORT(korvante_web_allocate) void* korvante_web_allocate(std::size_t length) {
    return std::malloc(length == 0 ? 1 : length);
}

KORVANTE_WEB_EXPORT(korvante_web_free) void korvante_web_free(void* bytes) { std::free(bytes); }

KORVANTE_WEB_EXPORT(korvante_web_set_directory) void korvante_web_set_directory(const char* path,
                                                                               std::size_t length) {
    memory::set_current_directory(path, length);
}

KORVANTE_WEB_EXPORT(korvante_web_put_file) void korvante_web_put_file(const char* name,
                                                                     std::size_t name_length,
                                                                     const char* bytes, std::size_t length) {
    memory::put_file(name, name_length, bytes, length);
}

// 0 the run, 1 korvante --check, 2 korvante-plot on the run's files.
KORVANTE_WEB_EXPORT(korvante_web_start) int korvante_web_start(int mode) {
    if (mode == 1) {
        char name[] = "korvante";
        char check[] = "--check";
        char* argv[] = {name, check, nullptr};
        program::obey_command_line(2, argv);
        return 0;
    }
    if (mode == 2) {
        // The directory named, so that the picture's title is the page's name for it.
        char name[] = "korvante-plot";
        char* argv[] = {name, const_cast<char*>(memory::current_directory()), nullptr};
        return plot::run_plot_tool(2, argv);
    }
    frame::process_entry(KORVANTE_MAIN);
}

KORVANTE_WEB_EXPORT(korvante_web_file_count) std::size_t korvante_web_file_count() {
    return memory::file_count();
}
KORVANTE_WEB_EXPORT(korvante_web_file_name) const char* korvante_web_file_name(std::size_t index) {
    return memory::file_name(index);
}
KORVANTE_WEB_EXPORT(korvante_web_file_bytes) const char* korvante_web_file_bytes(std::size_t index) {
    return memory::file_bytes(index);
}
KORVANTE_WEB_EXPORT(korvante_web_file_length) std::size_t korvante_web_file_length(std::size_t index) {
    return memory::file_length(index);
}
KORVANTE_WEB_EXPORT(korvante_web_stream_bytes) const char* korvante_web_stream_bytes(int stream) {
    return memory::stream_bytes(stream);
}
KORVANTE_WEB_EXPORT(korvante_web_stream_length) std::size_t korvante_web_stream_length(int stream) {
    return memory::stream_length(stream);
}
