// Child processes on Win32: CreateProcessA with an anonymous pipe per child,
// looked at with PeekNamedPipe while the processes are waited on.
#include "frame/platform_children.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace frame::platform {

namespace {

// Starts children with CreateProcessA and follows each by the two handles in its ChildProcess:
// `id` is the process handle, `output` the read end of its pipe. start_child turns the argument
// list into one quoted command line and gives the child the pipe's write end and the null device.
// wait_for_output alternates between peeking at the pipes and a short wait on the processes.
// reap_child closes both handles even when it fails, so a child must not be used after it.
HANDLE native(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// Appends `argument` to `line` quoted as the C run-time splits a command
// line: backslashes are doubled only before a quotation mark.
void append_quoted(char*& at, const char* argument) {
    *at++ = '"';
    for (const char* c = argument;; ++c) {
        std::size_t backslashes = 0;
        while (*c == '\\') {
            ++c;
            ++backslashes;
        }
        const std::size_t copies = *c == '\0' || *c == '"' ? 2 * backslashes : backslashes;
        for (std::size_t i = 0; i < copies; ++i) *at++ = '\\';
        if (*c == '\0') break;
        if (*c == '"') *at++ = '\\';
        *at++ = *c;
    }
    *at++ = '"';
}

char* command_line_of(const char* const* arguments) {
    // At worst every character is doubled and two quotation marks and a space are added, hence 2 *
    // length + 3; the 1 is for the final NUL. The two characters \" take six when quoted and seven
    // with the space, which is exactly 2 * 2 + 3. The caller frees the result.
    std::size_t length = 1;
    for (const char* const* a = arguments; *a != nullptr; ++a) length += 2 * std::strlen(*a) + 3;
    auto* line = static_cast<char*>(std::malloc(length));
    if (line == nullptr) return nullptr;
    char* at = line;
    for (const char* const* a = arguments; *a != nullptr; ++a) {
        if (a != arguments) *at++ = ' ';
        append_quoted(at, *a);
    }
    *at = '\0';
    return line;
}

}  // namespace

int processor_count() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors < 1 ? 1 : static_cast<int>(info.dwNumberOfProcessors);
}

std::size_t own_program(char* out, std::size_t capacity) {
    const DWORD length = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(capacity));
    // A path that was cut short returns `capacity` itself, while one that fits returns its length
    // without the NUL, so equality already means it did not fit.
    if (length == 0 || length >= capacity) return 0;
    return length;
}

bool start_child(const char* program, const char* const* arguments, ChildProcess& child,
                 std::uint32_t& error) {
    HANDLE reading = nullptr;
    HANDLE writing = nullptr;
    if (!CreatePipe(&reading, &writing, nullptr, 0)) {
        error = GetLastError();
        return false;
    }
    // Only this child's end is inheritable, and only while it starts: the
    // mode starts its children one at a time, so none holds another's pipe.
    HANDLE inherited = nullptr;
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nothing = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                 OPEN_EXISTING, 0, nullptr);
    // The child gets this inheritable duplicate. The original write end is closed at once and the
    // duplicate after the start, because a write end left open here would hide the end of the
    // child's output.
    const bool duplicated = DuplicateHandle(GetCurrentProcess(), writing, GetCurrentProcess(), &inherited, 0,
                                            TRUE, DUPLICATE_SAME_ACCESS) != 0;
    CloseHandle(writing);
    char* line = command_line_of(arguments);
    bool started = false;
    PROCESS_INFORMATION process{};
    if (duplicated && line != nullptr && nothing != INVALID_HANDLE_VALUE) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nothing;
        startup.hStdOutput = inherited;
        startup.hStdError = inherited;
        started = CreateProcessA(program, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                 &process) != 0;
    }
    // Taken before the cleanup below, whose calls may replace the last error. If no code was left,
    // a failure is given ERROR_NOT_ENOUGH_MEMORY, so a false return carries a nonzero error.
    error = started ? 0 : GetLastError();
    std::free(line);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (duplicated) CloseHandle(inherited);
    if (!started) {
        CloseHandle(reading);
        if (error == 0) error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    CloseHandle(process.hThread);
    child.id = reinterpret_cast<std::intptr_t>(process.hProcess);
    child.output = reinterpret_cast<Handle>(reading);
    return true;
}

int wait_for_output(const ChildProcess* children, int count, std::uint32_t& error) {
    for (;;) {
        for (int i = 0; i < count; ++i) {
            DWORD available = 0;
            if (!PeekNamedPipe(native(children[i].output), nullptr, 0, nullptr, &available, nullptr) ||
                available > 0)
                return i;  // bytes to read, or the writer has gone: the read tells which
        }
        // Nothing yet: wait on the processes a little, then look again.
        HANDLE processes[MAXIMUM_WAIT_OBJECTS];
        // WaitForMultipleObjects accepts no more handles than this. Children beyond the limit are
        // still peeked at in each round, since the wait is only a pause of at most 5 ms and its
        // timeout is not an error.
        const int n = count < MAXIMUM_WAIT_OBJECTS ? count : MAXIMUM_WAIT_OBJECTS;
        for (int i = 0; i < n; ++i) processes[i] = reinterpret_cast<HANDLE>(children[i].id);
        if (WaitForMultipleObjects(static_cast<DWORD>(n), processes, FALSE, 5) == WAIT_FAILED) {
            error = GetLastError();
            return -1;
        }
    }
}

bool reap_child(ChildProcess& child, ChildEnd& end, std::uint32_t& error) {
    CloseHandle(native(child.output));
    child.output = kInvalidHandle;
    HANDLE process = reinterpret_cast<HANDLE>(child.id);
    DWORD code = 0;
    // A child may close its output before it ends, so the exit code is asked for only after the
    // wait; a process still running would give STILL_ACTIVE.
    if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED || !GetExitCodeProcess(process, &code)) {
        error = GetLastError();
        CloseHandle(process);
        return false;
    }
    CloseHandle(process);
    // No ending by a signal is told apart here: a process ended by an unhandled exception has that
    // exception's code as its status.
    end.exited = true;
    end.status = code;
    return true;
}

}  // namespace frame::platform
