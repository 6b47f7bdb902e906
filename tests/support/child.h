// One child process per run of a program under test: its arguments,
// directory, environment and the faults a test sets up, and what it left on
// its streams and how it ended.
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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace support {

struct Outcome {
    bool exited = false;
    int status = -1;  // the exit status (the low 8 bits) when it exited, else -1
    int signal = 0;   // the signal that ended it otherwise
    std::string out;
    std::string err;
};

struct Limit {
    int resource;  // RLIMIT_...
    rlim_t value;  // both the soft and the hard limit
};

enum class Input {
    null,  // /dev/null: the child never reads the test runner's input
    pipe,  // a pipe the test holds until it closes it (or the child has ended)
};

enum class Capture {
    pipes,  // read while the child runs; a child that writes more than a pipe holds waits for the reader
    files,  // files in a scratch directory, read once the child has ended: for programs whose
            // helper processes may inherit the streams and outlive them (Wine's)
};

// The user without privileges that permission bits apply to (we run as root).
inline constexpr uid_t kUnprivilegedUser = 65534;

struct Launch {
    std::vector<std::string> argv;  // the program, then its arguments
    fs::path directory;             // the child's current directory; empty: the test's own
    std::vector<std::string> env;   // NAME=value, set over the inherited environment
    // Inherit nothing but `env`. Otherwise the test's environment is passed on
    // less the run-time switches (FOR...), so a developer's own FORT_BUFFERED
    // never reaches a test.
    bool clean_environment = false;
    // Run as the unprivileged user; the program is run from a copy it can reach,
    // wherever the build tree lives.
    bool unprivileged = false;
    Input input = Input::null;
    Capture capture = Capture::pipes;
    int closed_stream = -1;            // a standard stream the child starts without
    std::vector<Limit> limits;         // set just before the program starts
    bool remove_directory = false;     // the current directory is removed before the program starts
    int start_gate = -1;               // the child waits until this pipe's write end is closed everywhere
    int start_gate_writer = -1;        // that write end, which the child must not hold
    std::vector<int> ignored_signals;  // inherited as ignored (nohup, a background job)
    int standard_output = -1;          // the child's standard output instead of a captured one
};

// Why this test process cannot run a program as the unprivileged user with
// permission bits holding; empty when it can.
inline std::string why_privileges_cannot_be_dropped() {
    if (::geteuid() != 0)
        return "needs root, to run the program under test as user 65534 (permission bits do not stop root)";
    // That user must be able to pass through every directory above the scratch root.
    for (fs::path at = ScratchRoot::path().parent_path(); !at.empty(); at = at.parent_path()) {
        struct stat info {};
        if (::stat(at.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
            return "user 65534 cannot reach " + at.string() +
                   ", the temporary directory; set TMPDIR to one it can";
        if (at == at.root_path()) break;
    }
    return {};
}

// Skips the current test, saying why, when the suite cannot drop privileges.
#define KORVANTE_SKIP_UNLESS_PRIVILEGES_CAN_BE_DROPPED()                                \
    if (const std::string korvante_why = ::support::why_privileges_cannot_be_dropped(); \
        !korvante_why.empty())                                                          \
    GTEST_SKIP() << korvante_why

// Copies of programs (and whatever else they read) in a scratch directory that
// the unprivileged user can reach: the build tree may sit in a directory only
// its owner may enter.
class ReachableCopies {
public:
    ReachableCopies() { ::chmod(directory_.path().c_str(), 0755); }
    // The copy of `original`, under the same file name (a traceback names it).
    fs::path add(const fs::path& original) {
        const fs::path copy = directory_ / original.filename().string();
        std::error_code error;
        fs::copy_file(original, copy, fs::copy_options::overwrite_existing, error);
        if (error) throw SetupError("cannot copy " + original.string() + ": " + error.message());
        ::chmod(copy.c_str(), 0755);
        return copy;
    }

private:
    ScratchDirectory directory_;
};

// The environment a child starts with.
inline std::vector<std::string> child_environment(const Launch& launch) {
    std::vector<std::string> env;
    if (!launch.clean_environment) {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("FOR", 0) == 0) continue;
            const std::string name = text.substr(0, text.find('=') + 1);
            bool replaced = false;
            for (const std::string& set : launch.env) replaced = replaced || set.rfind(name, 0) == 0;
            if (!replaced) env.push_back(text);
        }
    }
    env.insert(env.end(), launch.env.begin(), launch.env.end());
    return env;
}

// The emulator that runs this build's programs on a machine of another kind
// (a cross build's CMAKE_CROSSCOMPILING_EMULATOR, its words separated by
// blanks), or none: the programs run as they are.
inline std::vector<std::string> emulator_command() {
    std::vector<std::string> words;
#ifdef KORVANTE_TEST_EMULATOR
    const std::string text = KORVANTE_TEST_EMULATOR;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
#endif
    return words;
}

// Whether a file is a program for the machine this test was built for: the
// emulator runs those, the machine itself the rest (the shell, setpriv).
inline bool program_of_this_build(const std::string& path) {
#if defined(__aarch64__)
    constexpr Elf64_Half kMachine = EM_AARCH64;
#elif defined(__x86_64__)
    constexpr Elf64_Half kMachine = EM_X86_64;
#else
    constexpr Elf64_Half kMachine = EM_NONE;
#endif
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    Elf64_Ehdr header{};
    const bool read = ::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    ::close(fd);
    return read && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_machine == kMachine;
}

// The command that starts `program` of this build with its arguments: under
// an emulator, the emulator's words first.
inline std::vector<std::string> command_of(std::vector<std::string> args) {
    const std::vector<std::string> emulator = emulator_command();
    if (!emulator.empty() && !args.empty() && program_of_this_build(args[0]))
        args.insert(args.begin(), emulator.begin(), emulator.end());
    return args;
}

// Skips the rest of the current test when the programs run under an
// emulator, saying why the emulator cannot give what it checks.
#define KORVANTE_SKIP_UNDER_EMULATION(why) \
    if (!::support::emulator_command().empty()) GTEST_SKIP() << "under user-mode emulation: " << why

// Whether a program of this build, started by a process of this build with
// a plain exec, runs: always on its own machine; under user-mode emulation
// only where the kernel hands such images to the emulator itself. The exec's
// error comes back through a pipe that the exec closes when it succeeds.
inline bool plain_exec_runs(const std::string& program) {
    if (emulator_command().empty()) return true;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw SetupError("cannot make a pipe: " + system_text());
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--version"), nullptr};
        ::execv(argv[0], argv);
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    const bool failed = ::read(report[0], &error, sizeof error) == static_cast<ssize_t>(sizeof error);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return !failed;
}

// Skips the rest of the current test when `program` cannot be started by a
// plain exec from a program of this build, as --each starts its runs.
#define KORVANTE_SKIP_UNLESS_PLAIN_EXEC_RUNS(program)                                               \
    if (!::support::plain_exec_runs(program))                                                       \
    GTEST_SKIP() << "under user-mode emulation with no handler for this machine's programs in the " \
                    "kernel, a program cannot start another of its kind"

// A started child. Its destructor kills and reaps a child still running.
class Child {
public:
    explicit Child(const Launch& launch) {
        std::vector<std::string> args = launch.argv;
        if (args.empty()) throw SetupError("a child needs a program");
        if (launch.unprivileged) {
            copies_ = std::make_unique<ReachableCopies>();
            args[0] = copies_->add(args[0]).string();
        }
        args = command_of(std::move(args));
        if (launch.unprivileged) {
            const std::vector<std::string> setpriv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                      "--clear-groups"};
            args.insert(args.begin(), setpriv.begin(), setpriv.end());
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = child_environment(launch);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
        if (launch.input == Input::pipe && ::pipe2(in, O_CLOEXEC) != 0)
            throw SetupError("cannot make a pipe: " + system_text());
        if (launch.capture == Capture::pipes) {
            if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
                throw SetupError("cannot make a pipe: " + system_text());
        } else {
            streams_ = std::make_unique<ScratchDirectory>();
            out_path_ = *streams_ / "stdout";
            err_path_ = *streams_ / "stderr";
            out[1] = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            err[1] = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (out[1] < 0 || err[1] < 0) throw SetupError("cannot make the stream files: " + system_text());
        }
        const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

        pid_ = ::fork();
        if (pid_ < 0) throw SetupError("cannot fork: " + system_text());
        if (pid_ == 0)
            start(launch, argv.data(), envp.data(), launch.input == Input::pipe ? in[0] : null_fd, out[1],
                  err[1]);

        ::close(null_fd);
        if (in[0] >= 0) ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        input_ = in[1];
        out_ = out[0];
        err_ = err[0];
        if (launch.standard_output >= 0 && out_ >= 0) {
            ::close(out_);  // nothing to collect there
            out_ = -1;
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            reap();
        }
        for (int fd : {input_, out_, err_})
            if (fd >= 0) ::close(fd);
    }

    pid_t pid() const { return pid_; }

    // Reads the standard output until `marker` has arrived; false if the
    // stream ends first (or, with files, the child ends without it).
    bool wait_for_output(const std::string& marker) {
        if (out_ < 0 && !out_path_.empty()) {
            for (int tries = 0; tries < 600; ++tries) {
                if (read_file(out_path_).find(marker) != std::string::npos) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return false;
        }
        while (outcome_.out.find(marker) == std::string::npos) {
            if (!pump()) return false;
        }
        return true;
    }

    // What the child wrote to its standard output so far.
    std::string output_so_far() {
        if (!out_path_.empty()) return read_file(out_path_);
        return outcome_.out;
    }

    void close_input() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }

    // Sends a signal; the input stays open until the child has ended, so that
    // it cannot end by reading the end of its input instead.
    void signal(int signal_number) {
        keep_input_open_ = true;
        ::kill(pid_, signal_number);
    }

    // Waits for the child to end while nothing reads its streams, so that a
    // child writing to a full pipe stays stuck in its write.
    void wait_for_exit_unread() { reap(); }

    // Closes the input (unless a signal was sent), collects both streams to
    // their end and the way the child ended.
    Outcome finish() {
        if (!keep_input_open_) close_input();
        while (pump()) {}
        reap();
        close_input();
        if (!out_path_.empty()) {
            outcome_.out = read_file(out_path_);
            outcome_.err = read_file(err_path_);
        }
        if (WIFEXITED(wait_status_)) {
            outcome_.exited = true;
            outcome_.status = WEXITSTATUS(wait_status_);
        } else if (WIFSIGNALED(wait_status_)) {
            outcome_.signal = WTERMSIG(wait_status_);
            drop_emulator_report(outcome_.err);
        }
        return outcome_;
    }

private:
    // In the child: streams, signals, limits and directory, then the program.
    [[noreturn]] static void start(const Launch& launch, char** argv, char** envp, int in, int out, int err) {
        ::dup2(in, 0);
        ::dup2(launch.standard_output >= 0 ? launch.standard_output : out, 1);
        ::dup2(err, 2);
        // The signals as a fresh session has them, whatever the test runner set.
        for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
        for (int s : launch.ignored_signals) ::signal(s, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (launch.start_gate >= 0) {
            ::close(launch.start_gate_writer);
            char ignored;
            while (::read(launch.start_gate, &ignored, 1) > 0) {}
        }
        // Only the three standard streams, whatever the test runner left open.
        ::close_range(3, ~0u, 0);
        if (launch.closed_stream >= 0) ::close(launch.closed_stream);
        // A signal's death leaves no core file in the directory under test.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (!launch.directory.empty() && ::chdir(launch.directory.c_str()) != 0) ::_exit(125);
        if (launch.remove_directory && ::rmdir(launch.directory.c_str()) != 0) ::_exit(125);
        for (const Limit& limit : launch.limits) {
            // A write over the file size limit is refused, not a death.
            if (limit.resource == RLIMIT_FSIZE) ::signal(SIGXFSZ, SIG_IGN);
            const rlimit value{limit.value, limit.value};
            ::setrlimit(limit.resource, &value);
        }
        ::execve(argv[0], argv, envp);
        ::_exit(127);
    }

    // The emulator tells of a program's death by a signal with a line of its
    // own on the error stream, which the machine itself would not write.
    static void drop_emulator_report(std::string& err) {
        if (emulator_command().empty()) return;
        constexpr char kReport[] = "qemu: uncaught target signal ";
        const std::size_t at = err.rfind(kReport);
        if (at != std::string::npos && (at == 0 || err[at - 1] == '\n') &&
            err.find('\n', at) == err.size() - 1)
            err.erase(at);
    }

    // Moves whatever is ready from the child's pipes; false once both ended.
    bool pump() {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (out_ < 0 && err_ < 0) return false;
        if (::poll(fds, 2, -1) < 0) return errno == EINTR;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char block[4096];
            const ssize_t n = ::read(fds[i].fd, block, sizeof block);
            if (n > 0) {
                (i == 0 ? outcome_.out : outcome_.err).append(block, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                (i == 0 ? out_ : err_) = -1;
            }
        }
        return true;
    }

    void reap() {
        if (reaped_) return;
        while (::waitpid(pid_, &wait_status_, 0) < 0 && errno == EINTR) {}
        reaped_ = true;
    }

    std::unique_ptr<ReachableCopies> copies_;
    std::unique_ptr<ScratchDirectory> streams_;
    fs::path out_path_, err_path_;
    pid_t pid_ = -1;
    int input_ = -1, out_ = -1, err_ = -1;
    bool keep_input_open_ = false;
    bool reaped_ = false;
    int wait_status_ = 0;
    Outcome outcome_;
};

inline Outcome run(const Launch& launch) {
    Child child(launch);
    return child.finish();
}

}  // namespace support
