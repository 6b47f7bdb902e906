// Directories and whole files on Win32.
#include "frame/platform_directories.h"

#include <windows.h>

namespace frame::platform {

namespace {

SECURITY_ATTRIBUTES not_inherited() {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = FALSE;
    return attributes;
}

}  // namespace

bool change_directory(const char* path, std::uint32_t& error) {
    if (SetCurrentDirectoryA(path)) return true;
    error = GetLastError();
    return false;
}

Handle create_new_file(const char* path, std::uint32_t& error) {
    SECURITY_ATTRIBUTES attributes = not_inherited();
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, &attributes, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return kInvalidHandle;
    }
    return reinterpret_cast<Handle>(handle);
}

bool replace_file(const char* from, const char* to, std::uint32_t& error) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    error = GetLastError();
    return false;
}

bool remove_file(const char* path, std::uint32_t& error) {
    if (DeleteFileA(path)) return true;
    error = GetLastError();
    return false;
}

}  // namespace frame::platform
