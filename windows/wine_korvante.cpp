// Stands in for the Linux korvante in the end-to-end tests: runs korvante.exe
// under Wine in the current directory with the environment it was given, and
// ends as Wine's process ended (the low 8 bits of the Windows exit status).
// Given arguments, it runs them under Wine instead (a Windows program and its
// arguments), in the same way.
//
// Standard output passes through untouched. Standard error passes through
// with one translation for the comparison: a path on Wine's drive Z: (the
// whole Linux file system) is written back as the Linux path it names, so
// "Z:\tmp\run\DATA.DAT" reads "/tmp/run/DATA.DAT". Nothing else is changed.
//
// Signals that stand for console events (SIGINT, SIGQUIT, SIGHUP) and SIGTERM
// are passed on to the Wine process; Wine turns SIGINT into the console's
// control-C event. A run that outlives its time limit is killed.
//
// Built for Linux with KORVANTE_EXE (the path of korvante.exe) and
// KORVANTE_WINE_PREFIXES (a folder with one Wine prefix per user id, since
// Wine runs only in a prefix its user owns) defined.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef KORVANTE_EXE
#error "KORVANTE_EXE must name korvante.exe"
#endif
#ifndef KORVANTE_WINE_PREFIXES
#error "KORVANTE_WINE_PREFIXES must name the folder of Wine prefixes"
#endif

namespace {

constexpr unsigned kTimeLimitSeconds = 120;
volatile sig_atomic_t g_child = 0;

void pass_on(int signal_number) {
    if (g_child > 0) kill(static_cast<pid_t>(g_child), signal_number);
}

void on_time_limit(int) {
    if (g_child > 0) kill(static_cast<pid_t>(g_child), SIGKILL);
}

// Rewrites Z: paths in what has been read so far; a path cut at the end of
// the buffer is kept back for the next read.
class ErrorStreamTranslator {
public:
    void feed(const char* bytes, std::size_t n) {
        pending_.append(bytes, n);
        std::size_t done = translate(false);
        flush(done);
    }
    void finish() { flush(translate(true)); }

private:
    static bool ends_path(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

    // Translates pending_ in place up to the returned length.
    std::size_t translate(bool at_end) {
        std::string out;
        std::size_t i = 0;
        while (i < pending_.size()) {
            if (pending_.compare(i, 3, "Z:\\") == 0) {
                std::size_t end = i + 2;
                while (end < pending_.size() && !ends_path(pending_[end])) ++end;
                if (end == pending_.size() && !at_end) break;  // wait for the rest
                for (std::size_t k = i + 2; k < end; ++k)
                    out.push_back(pending_[k] == '\\' ? '/' : pending_[k]);
                i = end;
                continue;
            }
            if (!at_end && pending_.size() - i < 3 && pending_[i] == 'Z') break;
            out.push_back(pending_[i++]);
        }
        translated_ += out;
        pending_.erase(0, i);
        return translated_.size();
    }

    void flush(std::size_t n) {
        std::size_t written = 0;
        while (written < n) {
            ssize_t put = write(STDERR_FILENO, translated_.data() + written, n - written);
            if (put <= 0) {
                if (put < 0 && errno == EINTR) continue;
                break;
            }
            written += static_cast<std::size_t>(put);
        }
        translated_.erase(0, n);
    }

    std::string pending_;
    std::string translated_;
};

}  // namespace

int main(int argc, char** argv) {
    int error_pipe[2];
    if (pipe2(error_pipe, O_CLOEXEC) != 0) return 125;

    const std::string prefix = std::string(KORVANTE_WINE_PREFIXES) + "/" + std::to_string(geteuid());
    const pid_t child = fork();
    if (child < 0) return 125;
    if (child == 0) {
        dup2(error_pipe[1], STDERR_FILENO);
        setenv("WINEPREFIX", (prefix + "/prefix").c_str(), 1);
        setenv("HOME", prefix.c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        if (argc > 1) {
            argv[0] = const_cast<char*>("wine");
            execv("/usr/bin/wine", argv);
        } else {
            execl("/usr/bin/wine", "wine", KORVANTE_EXE, static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    g_child = child;
    close(error_pipe[1]);

    struct sigaction action {};
    action.sa_handler = pass_on;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) sigaction(signal_number, &action, nullptr);
    action.sa_handler = on_time_limit;
    sigaction(SIGALRM, &action, nullptr);
    alarm(kTimeLimitSeconds);

    // The stream is read until the Wine process has ended, not to its end of
    // file: processes that Wine starts for itself may inherit it and live on.
    fcntl(error_pipe[0], F_SETFL, O_NONBLOCK);
    ErrorStreamTranslator translator;
    char buffer[4096];
    int status = 0;
    bool ended = false;
    for (;;) {
        if (!ended) ended = waitpid(child, &status, WNOHANG) == child;
        ssize_t n = read(error_pipe[0], buffer, sizeof buffer);
        if (n > 0) {
            translator.feed(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0 || ended) break;  // closed by all, or drained after the end
        pollfd readable{error_pipe[0], POLLIN, 0};
        poll(&readable, 1, 20);
    }
    translator.finish();
    if (!ended) {
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
