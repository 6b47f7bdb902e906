// Runs the frame probe in a child process with a chosen environment and
// directory, and collects its exit status and the bytes of its streams.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace probe {

struct Result {
    bool exited = false;
    int status = -1;  // exit status when exited
    int signal = 0;   // the signal that ended it otherwise
    std::string out;
    std::string err;
};

struct Options {
    std::vector<std::string> env;  // NAME=value, the whole environment
    std::string cwd;
    bool unprivileged = false;     // run as nobody (permission bits apply)
    int closed_stream = -1;        // a standard stream the child starts without
};

class Child {
public:
    Child(const std::vector<std::string>& args, const Options& options) {
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> argv_text;
        if (options.unprivileged) {
            argv_text = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        argv_text.push_back(FRAME_PROBE);
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_text = options.env;
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);

        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
            if (options.closed_stream >= 0) close(options.closed_stream);
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(250);
            execve(argv[0], argv.data(), envp.data());
            _exit(251);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0 && !finished_) {
            kill(pid_, SIGKILL);
            finish();
        }
    }

    // Reads the standard output until `marker` has arrived (or the stream ends).
    bool wait_for(const std::string& marker) {
        while (result_.out.find(marker) == std::string::npos) {
            if (!pump(-1)) return false;
        }
        return true;
    }

    // The standard input then stays open until the child has ended, so the
    // child cannot end by reading the end of it instead.
    void signal(int signal_number) {
        keep_input_open_ = true;
        kill(pid_, signal_number);
    }

    // Waits for the child to end while nothing reads its streams, so that a
    // child writing to them stays stuck in its write.
    void wait_for_exit_unread() {
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }

    Result finish() {
        if (stdin_ >= 0 && !keep_input_open_) {
            close(stdin_);
            stdin_ = -1;
        }
        while (pump(-1)) {
        }
        if (!reaped_) wait_for_exit_unread();
        int status = status_;
        finished_ = true;
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
        if (WIFEXITED(status)) {
            result_.exited = true;
            result_.status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result_.signal = WTERMSIG(status);
        }
        return result_;
    }

private:
    // Moves whatever is ready from the child's streams; false once both ended.
    bool pump(int timeout_ms) {
        pollfd fds[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
        int open_count = 0;
        for (auto& f : fds) open_count += f.fd >= 0;
        if (open_count == 0) return false;
        if (poll(fds, 2, timeout_ms) < 0) return errno == EINTR;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result_.out : result_.err).append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                (i == 0 ? stdout_ : stderr_) = -1;
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
    bool finished_ = false;
    bool keep_input_open_ = false;
    bool reaped_ = false;
    int status_ = 0;
    Result result_;
};

inline Result run(const std::vector<std::string>& args, const Options& options) {
    Child child(args, options);
    return child.finish();
}

// A fresh directory under /tmp that the unprivileged user may use too.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/frame_test_XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
        chmod(path_.c_str(), 0777);
    }
    ~TempDir() {
        std::string command = "rm -rf '" + path_ + "'";
        if (std::system(command.c_str()) != 0) {
        }
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Options for a probe run in `dir` with exactly the environment `env`.
inline Options in(const TempDir& dir, std::vector<std::string> env = {}) {
    Options options;
    options.cwd = dir.path();
    options.env = std::move(env);
    return options;
}

}  // namespace probe
