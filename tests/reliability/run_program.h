// Runs the real korvante binary in a child process with the faults a test
// injects (resource limits, an unprivileged user, a deleted working
// directory, signals), and collects its exit status, its streams and the
// files it left.
#pragma once

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace reliability {

namespace fs = std::filesystem;

using support::Outcome;
using support::read_file;
using support::write_file;

struct Faults {
    std::vector<std::string> env;                // NAME=value added to the environment
    rlim_t file_size_limit = RLIM_INFINITY;      // RLIMIT_FSIZE, with SIGXFSZ ignored
    rlim_t address_space_limit = RLIM_INFINITY;  // RLIMIT_AS: memory that cannot be had
    int open_files_limit = 0;                    // RLIMIT_NOFILE set before main (0: none)
    bool unprivileged = false;                   // run as nobody: permission bits apply
    bool remove_directory = false;               // the working directory is removed before the program starts
    int start_gate = -1;               // when set, the child waits until this pipe is closed, then starts
    int start_gate_writer = -1;        // the gate's other end, which the child must not hold
    std::string shell_prefix;          // run as sh -c '<prefix> exec korvante' (a shell's ulimit)
    std::vector<int> ignored_signals;  // inherited as ignored, as nohup or a background job leaves them
    int standard_output = -1;          // the child's standard output, instead of a pipe read here
};

// Whether an executable names a program interpreter (the dynamic loader). A
// static image opens nothing before main, so a descriptor limit can be set
// before it starts; a dynamic one needs descriptors to load its libraries.
inline bool loads_through_an_interpreter(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw support::SetupError(std::string("cannot open ") + path + ": " + support::system_text());
    Elf64_Ehdr header{};
    bool interpreter = false;
    if (::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)) {
        for (int i = 0; i < header.e_phnum && !interpreter; ++i) {
            Elf64_Phdr segment{};
            const off_t at =
                static_cast<off_t>(header.e_phoff + static_cast<Elf64_Off>(i) * header.e_phentsize);
            if (::pread(fd, &segment, sizeof segment, at) != static_cast<ssize_t>(sizeof segment)) break;
            interpreter = segment.p_type == PT_INTERP;
        }
    }
    ::close(fd);
    return interpreter;
}

// A scratch directory that the unprivileged user may use too.
class ScratchDirectory : public support::ScratchDirectory {
public:
    ScratchDirectory()
        : support::ScratchDirectory(support::Access::everyone) {}
};

inline support::Launch launch_of(const fs::path& directory, const Faults& faults) {
    support::Launch launch;
    launch.argv = {KORVANTE_BINARY};
    if (!faults.shell_prefix.empty()) {
        launch.argv = {"/bin/sh", "-c", faults.shell_prefix + " exec \"$0\" \"$@\""};
        for (const std::string& word : support::command_of({KORVANTE_BINARY})) launch.argv.push_back(word);
    }
    launch.ignored_signals = faults.ignored_signals;
    launch.standard_output = faults.standard_output;
    launch.directory = directory;
    launch.env = faults.env;
    launch.unprivileged = faults.unprivileged;
    launch.remove_directory = faults.remove_directory;
    launch.start_gate = faults.start_gate;
    launch.start_gate_writer = faults.start_gate_writer;
    if (faults.file_size_limit != RLIM_INFINITY)
        launch.limits.push_back({RLIMIT_FSIZE, faults.file_size_limit});
    if (faults.address_space_limit != RLIM_INFINITY)
        launch.limits.push_back({RLIMIT_AS, faults.address_space_limit});
    if (faults.open_files_limit > 0) {
        if (!loads_through_an_interpreter(KORVANTE_BINARY)) {
            launch.limits.push_back({RLIMIT_NOFILE, static_cast<rlim_t>(faults.open_files_limit)});
        } else {
            launch.env.push_back(std::string("LD_PRELOAD=") + OPEN_FILES_LIMIT_LIBRARY);
            launch.env.push_back("KORVANTE_TEST_OPEN_FILES=" + std::to_string(faults.open_files_limit));
            // The limit library comes before the sanitizer run-time in a sanitizer build.
            const char* asan = std::getenv("ASAN_OPTIONS");
            launch.env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                                 ":verify_asan_link_order=0");
        }
    }
    return launch;
}

// A started run: its pid, and its streams collected when it is waited for.
class Child : public support::Child {
public:
    Child(const fs::path& directory, const Faults& faults)
        : support::Child(launch_of(directory, faults)) {}
    Outcome wait() { return finish(); }
};

inline Outcome run(const fs::path& directory, const Faults& faults = {}) {
    return support::run(launch_of(directory, faults));
}

// The first line of the error stream (without its line end).
inline std::string first_line(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// The error-stream line of a severe diagnostic, as a text-mode stream writes it.
inline std::string severe_line(int number, const std::string& text) {
    return "forrtl: severe (" + std::to_string(number) + "): " + text + "\r\r\n";
}

// Waits until the program has `path` open (it has connected the unit), up
// to a few seconds; false if it never does. Until it starts the program the
// forked child still holds copies of the test's own descriptors (a FIFO's
// writer among them): seen there, the test would go on while the run had
// not opened the file, and a FIFO closed by the test in that time loses its
// bytes. So only a child already running the program is looked at (one
// whose command line names the program: under an emulator the image is the
// emulator's, the program its argument); it closed every inherited
// descriptor before its exec.
inline bool runs_the_program(const fs::path& process) {
    const std::string command = read_file(process / "cmdline");
    for (std::size_t at = 0; at < command.size();) {
        const std::size_t end = std::min(command.find('\0', at), command.size());
        if (command.compare(at, end - at, KORVANTE_BINARY) == 0) return true;
        at = end + 1;
    }
    return false;
}

inline bool wait_until_open(pid_t pid, const fs::path& path) {
    const fs::path process = "/proc/" + std::to_string(pid);
    for (int attempt = 0; attempt < 500; ++attempt) {
        std::error_code ignored;
        if (runs_the_program(process)) {
            for (const auto& entry : fs::directory_iterator(process / "fd", ignored)) {
                std::error_code unreadable;
                if (fs::read_symlink(entry.path(), unreadable) == path) return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits up to `seconds` for the child to end, without reaping it; kills it
// when it has not, so that a hang fails the test instead of stalling it.
inline bool ends_within(pid_t pid, int seconds) {
    for (int attempt = 0; attempt < seconds * 100; ++attempt) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    return false;
}

}  // namespace reliability
