// Child processes on POSIX: posix_spawn, a pipe per child, poll.
#include "frame/platform_children.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Takes each child through three steps: start_child spawns it with both output streams on one
// pipe, wait_for_output tells which pipe can be read, and reap_child closes that pipe and collects
// the exit status. The caller's ChildProcess carries the state between them, holding the pid and
// the pipe's read end. A step that fails leaves an error number in `error`.
extern char** environ;

namespace frame::platform {

namespace {

std::uint32_t last_error() { return static_cast<std::uint32_t>(errno); }

// A pipe whose ends no child inherits unless it is handed over on purpose.
bool private_pipe(int ends[2]) {
    if (::pipe(ends) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        // Without the flag, a child started later would hold a copy of this pipe's write end, and
        // the reader would not see the end of output until that child was gone too.
        if (::fcntl(ends[i], F_SETFD, FD_CLOEXEC) != 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            return false;
        }
    }
    return true;
}

}  // namespace

int processor_count() {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online < 1 ? 1 : online > 4096 ? 4096 : static_cast<int>(online);
}

std::size_t own_program(char* out, std::size_t capacity) {
    if (capacity < 2) return 0;
    const ssize_t length = ::readlink("/proc/self/exe", out, capacity - 1);
    // readlink cuts a long path without an error and writes no NUL, so a result that fills the
    // space counts as too long: with a capacity of 10, a path of 8 bytes is accepted and one of 9
    // refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= capacity - 1) return 0;
    out[length] = '\0';
    return static_cast<std::size_t>(length);
}

bool start_child(const char* program, const char* const* arguments, ChildProcess& child,
                 std::uint32_t& error) {
    int ends[2];
    if (!private_pipe(ends)) {
        error = last_error();
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    pid_t pid = -1;
    const int failure =
        ::posix_spawn(&pid, program, &actions, nullptr, const_cast<char* const*>(arguments), environ);
    // The parent's write end is closed next, whether or not the spawn worked; while it stayed
    // open, the pipe would never report its end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (failure != 0) {
        ::close(ends[0]);
        error = static_cast<std::uint32_t>(failure);
        return false;
    }
    child.id = pid;
    child.output = ends[0];
    return true;
}

int wait_for_output(const ChildProcess* children, int count, std::uint32_t& error) {
    // A few at a time: the mode runs at most as many children as it was told.
    constexpr int kMostPolled = 1024;
    pollfd polled[kMostPolled];
    const int n = count < kMostPolled ? count : kMostPolled;
    for (int i = 0; i < n; ++i) polled[i] = {static_cast<int>(children[i].output), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(polled, static_cast<nfds_t>(n), -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            error = last_error();
            return -1;
        }
        // Any event counts, not POLLIN alone: a child that has closed its output may show only
        // POLLHUP, and the read that follows finds the end.
        for (int i = 0; i < n; ++i) {
            if (polled[i].revents != 0) return i;
        }
    }
}

bool reap_child(ChildProcess& child, ChildEnd& end, std::uint32_t& error) {
    ::close(static_cast<int>(child.output));
    child.output = kInvalidHandle;
    int status = 0;
    pid_t reaped = -1;
    do {
        reaped = ::waitpid(static_cast<pid_t>(child.id), &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped < 0) {
        error = last_error();
        return false;
    }
    // The status is read by the macro that fits the ending: exit(3) gives true and 3, a kill by
    // SIGKILL gives false and 9.
    end.exited = WIFEXITED(status);
    end.status = static_cast<std::uint32_t>(end.exited ? WEXITSTATUS(status) : WTERMSIG(status));
    return true;
}

}  // namespace frame::platform
