// A Windows process for the end-to-end cases that need one:
//   wine_helper hold FILE            holds FILE open for writing (others may
//                                    read) until its standard input ends
//   wine_helper status OUT PROGRAM   runs PROGRAM in the current folder with
//                                    this process's streams and writes its full
//                                    32-bit exit status to OUT as 8 hex digits
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

namespace {

int hold(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char byte;
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {}
    CloseHandle(file);
    return 0;
}

int status(const char* out, const char* program) {
    std::string command = std::string("\"") + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return 2;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::FILE* file = std::fopen(out, "wb");
    if (file == nullptr) return 2;
    std::fprintf(file, "%08lX", static_cast<unsigned long>(code));
    std::fclose(file);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) return hold(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "status") == 0) return status(argv[2], argv[3]);
    std::fputs("usage: wine_helper hold FILE | status OUT PROGRAM\n", stderr);
    return 2;
}
