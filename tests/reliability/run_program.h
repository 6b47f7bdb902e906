// Runs the real korvante binary in a child process with the faults a test
// injects (resource limits, an unprivileged user, a deleted working
// directory, signals), and collects its exit status, its streams and the
// files it left.
#pragma once

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace reliability {

namespace fs = std::filesystem;

struct Outcome {
    bool exited = false;
    int status = -1;  // the exit status when it exited
    int signal = 0;   // the signal that ended it otherwise
    std::string out;
    std::string err;
};

struct Faults {
    std::vector<std::string> env;    // NAME=value added to the environment
    rlim_t file_size_limit = RLIM_INFINITY;  // RLIMIT_FSIZE, with SIGXFSZ ignored
    rlim_t address_space_limit = RLIM_INFINITY;  // RLIMIT_AS: memory that cannot be had
    int open_files_limit = 0;        // RLIMIT_NOFILE set before main (0: none)
    bool unprivileged = false;       // run as nobody: permission bits apply
    bool remove_directory = false;   // the working directory is removed before the program starts
    int start_gate = -1;             // when set, the child waits until this pipe is closed, then starts
    int start_gate_writer = -1;      // the gate's other end, which the child must not hold
};

inline std::string read_file(const fs::path& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char block[65536];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// Whether an executable names a program interpreter (the dynamic loader). A
// static image opens nothing before main, so a descriptor limit can be set
// before it starts; a dynamic one needs descriptors to load its libraries.
inline bool loads_through_an_interpreter(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    Elf64_Ehdr header{};
    bool interpreter = false;
    if (::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)) {
        for (int i = 0; i < header.e_phnum && !interpreter; ++i) {
            Elf64_Phdr segment{};
            const off_t at = static_cast<off_t>(header.e_phoff + static_cast<Elf64_Off>(i) * header.e_phentsize);
            if (::pread(fd, &segment, sizeof segment, at) != static_cast<ssize_t>(sizeof segment)) break;
            interpreter = segment.p_type == PT_INTERP;
        }
    }
    ::close(fd);
    return interpreter;
}

// A fresh directory under /tmp that the unprivileged user may use too.
class ScratchDirectory {
public:
    ScratchDirectory() {
        char name[] = "/tmp/korvante-reliability-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        path_ = name;
        ::chmod(name, 0777);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::all, ignored);
        fs::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// A started run: its pid and the read ends of its output pipes.
class Child {
public:
    Child(const fs::path& directory, const Faults& faults) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) std::abort();
        std::vector<std::string> args;
        if (faults.unprivileged) args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        args.push_back(KORVANTE_BINARY);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> added = faults.env;
        const bool limit_before_start = faults.open_files_limit > 0 && !loads_through_an_interpreter(KORVANTE_BINARY);
        if (faults.open_files_limit > 0 && !limit_before_start) {
            added.push_back(std::string("LD_PRELOAD=") + OPEN_FILES_LIMIT_LIBRARY);
            added.push_back("KORVANTE_TEST_OPEN_FILES=" + std::to_string(faults.open_files_limit));
            // The limit library comes before the sanitizer run-time in a sanitizer build.
            const char* asan = std::getenv("ASAN_OPTIONS");
            added.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
        }
        // The inherited environment, less what the faults set anew.
        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const std::string& a : added) replaced = replaced || a.rfind(name, 0) == 0;
            if (!replaced) env_text.push_back(entry);
        }
        env_text.insert(env_text.end(), added.begin(), added.end());
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);

        pid_ = fork();
        if (pid_ < 0) std::abort();
        if (pid_ == 0) {
            const int null_fd = ::open("/dev/null", O_RDONLY);
            dup2(null_fd, 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            // The signals as a fresh session has them, whatever the test runner set.
            for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (faults.start_gate >= 0) {
                ::close(faults.start_gate_writer);
                char ignored;
                while (::read(faults.start_gate, &ignored, 1) > 0) {
                }
            }
            // Only the three standard streams, whatever the test runner left open.
            ::close_range(3, ~0u, 0);
            if (chdir(directory.c_str()) != 0) _exit(125);
            if (faults.remove_directory && rmdir(directory.c_str()) != 0) _exit(125);
            if (faults.file_size_limit != RLIM_INFINITY) {
                signal(SIGXFSZ, SIG_IGN);  // a refused write, not a death
                rlimit limit{faults.file_size_limit, faults.file_size_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (faults.address_space_limit != RLIM_INFINITY) {
                rlimit limit{faults.address_space_limit, faults.address_space_limit};
                setrlimit(RLIMIT_AS, &limit);
            }
            if (limit_before_start) {
                rlimit limit{static_cast<rlim_t>(faults.open_files_limit),
                             static_cast<rlim_t>(faults.open_files_limit)};
                setrlimit(RLIMIT_NOFILE, &limit);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }

    pid_t pid() const { return pid_; }

    // Collects both streams until the child closes them, then its status.
    Outcome wait() {
        Outcome result;
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        int open_streams = 2;
        char block[4096];
        while (open_streams > 0) {
            if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                const ssize_t n = ::read(fds[i].fd, block, sizeof block);
                if (n > 0) {
                    (i == 0 ? result.out : result.err).append(block, static_cast<std::size_t>(n));
                } else {
                    fds[i].fd = -1;
                    --open_streams;
                }
            }
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        result.exited = WIFEXITED(status);
        result.status = result.exited ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return result;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

inline Outcome run(const fs::path& directory, const Faults& faults = {}) {
    Child child(directory, faults);
    return child.wait();
}

// The first line of the error stream (without its line end).
inline std::string first_line(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// The error-stream line of a severe diagnostic, as a text-mode stream writes it.
inline std::string severe_line(int number, const std::string& text) {
    return "forrtl: severe (" + std::to_string(number) + "): " + text + "\r\r\n";
}

// Waits until the process has `path` open (it has connected the unit), up
// to a few seconds; false if it never does.
inline bool wait_until_open(pid_t pid, const fs::path& path) {
    const fs::path fd_dir = "/proc/" + std::to_string(pid) + "/fd";
    for (int attempt = 0; attempt < 500; ++attempt) {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(fd_dir, ignored)) {
            std::error_code unreadable;
            if (fs::read_symlink(entry.path(), unreadable) == path) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace reliability
