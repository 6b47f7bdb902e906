// Directories and whole files on Win32.
#include "frame/platform_directories.h"

#include <windows.h>

#include "frame/platform_files_plan.h"

namespace frame::platform {

namespace {

// Carries out the repair's file steps with Win32 calls and turns their outcomes into RepairOpen,
// FileFacts and NameHolder. The steps that open, create, flush, link, move or remove ask `planned`
// first and, when it reports a failure, return it without touching the file system. Otherwise
// `failed` passes on the system's error, and `refuse` closes a handle already opened and names the
// cause. A handle that is returned belongs to the caller and is not inherited by child processes.
SECURITY_ATTRIBUTES not_inherited() {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = FALSE;
    return attributes;
}

bool planned(FileCall call, std::uint32_t& error) { return planned_file_failure(call, false, error); }

// Must come directly after the call that failed, since another system call between them may
// replace the last error.
bool failed(std::uint32_t& error) {
    error = GetLastError();
    return false;
}

// A caller that reports the system's error stores it before coming here, because CloseHandle may
// replace it.
Handle refuse(RepairOpen why, RepairOpen& cause, HANDLE handle = INVALID_HANDLE_VALUE) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    cause = why;
    return kInvalidHandle;
}

}  // namespace

bool change_directory(const char* path, std::uint32_t& error) {
    if (SetCurrentDirectoryA(path)) return true;
    return failed(error);
}

Handle open_regular_file(const char* path, FileFacts& facts, RepairOpen& cause, std::uint32_t& error) {
    if (planned(FileCall::open, error)) return refuse(RepairOpen::other, cause);
    SECURITY_ATTRIBUTES attributes = not_inherited();
    // The reparse point itself is opened, never what it points at.
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &attributes, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened, and the error does not
        // say that it is one, so the attributes are asked. `error` is stored first because that
        // query may replace the last error.
        error = GetLastError();
        const DWORD kind = GetFileAttributesA(path);
        if (kind != INVALID_FILE_ATTRIBUTES && (kind & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return refuse(RepairOpen::directory, cause);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return refuse(RepairOpen::not_found, cause);
        return refuse(RepairOpen::other, cause);
    }
    // Consoles, pipes and devices such as NUL can open without an error; they are turned away
    // here, before anything is read from them.
    if (GetFileType(handle) != FILE_TYPE_DISK) return refuse(RepairOpen::not_regular, cause, handle);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        error = GetLastError();
        return refuse(RepairOpen::other, cause, handle);
    }
    // The handle is the reparse point's own, so a link is seen here as itself. Every other kind of
    // reparse point that gets this far is reported as a symlink too.
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return refuse(RepairOpen::symlink, cause, handle);
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return refuse(RepairOpen::directory, cause, handle);
    facts = {};
    // The mode is made up from the read-only attribute alone, and owner and group stay 0;
    // keep_facts reads none of the three on this platform.
    facts.mode = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // A high half of 1 and a low half of 5 give 4294967301 bytes.
    facts.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                                           information.nFileSizeLow);
    cause = RepairOpen::ok;
    return reinterpret_cast<Handle>(handle);
}

Handle create_new_file(const char* path, std::uint32_t& error) {
    if (planned(FileCall::create, error)) return kInvalidHandle;
    SECURITY_ATTRIBUTES attributes = not_inherited();
    // Others may read the file while this handle is open but not rename or delete it, so it must
    // be closed before replace_file, move_to_new_name or remove_file is called on it.
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, &attributes, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return kInvalidHandle;
    }
    return reinterpret_cast<Handle>(handle);
}

// A new file takes the permissions its directory hands down, as the one it
// replaces did; its owner is whoever makes it. The read-only attribute is
// the original's all the same once the repair is in place.
bool keep_facts(Handle, const FileFacts&, std::uint32_t& error) { return !planned(FileCall::facts, error); }

bool sync_file(Handle handle, std::uint32_t& error) {
    if (planned(FileCall::sync, error)) return false;
    // The flush needs a handle with write access, such as create_new_file returns; one from
    // open_regular_file is refused.
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(handle))) return true;
    return failed(error);
}

// A directory's names cannot be flushed on their own here: every rename is
// made with MOVEFILE_WRITE_THROUGH, which returns once it is on the medium.
bool sync_directory(const char*, std::uint32_t& error) { return !planned(FileCall::sync, error); }

bool link_file(const char* from, const char* to, std::uint32_t& error) {
    if (planned(FileCall::link, error)) return false;
    // The new name comes first here, the reverse of link_file's own order.
    if (CreateHardLinkA(to, from, nullptr)) return true;
    return failed(error);
}

bool link_unsupported(std::uint32_t error) {
    // A name already taken gives ERROR_ALREADY_EXISTS, which is not in this list and so counts as
    // an ordinary failure.
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_ACCESS_DENIED ||
           error == ERROR_NOT_SAME_DEVICE || error == ERROR_TOO_MANY_LINKS;
}

bool replace_file(const char* from, const char* to, std::uint32_t& error) {
    if (planned(FileCall::rename, error)) return false;
    // MOVEFILE_COPY_ALLOWED is not given, so a move to another volume fails instead of becoming a
    // copy and a delete.
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    return failed(error);
}

bool move_to_new_name(const char* from, const char* to, std::uint32_t& error) {
    if (planned(FileCall::rename, error)) return false;
    // Leaving out MOVEFILE_REPLACE_EXISTING is what makes an existing `to` an error.
    if (MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH)) return true;
    return failed(error);
}

bool remove_file(const char* path, std::uint32_t& error) {
    if (planned(FileCall::remove, error)) return false;
    if (DeleteFileA(path)) return true;
    return failed(error);
}

// One user owns every file here.
NameHolder name_holder(const char* path, std::uint32_t) {
    const DWORD kind = GetFileAttributesA(path);
    if (kind == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Only these two errors show that the name is free; any other, such as a denied access,
        // counts as held.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? NameHolder::nothing
                                                                              : NameHolder::something_else;
    }
    constexpr DWORD kNotAFile =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    // A read-only or hidden file still counts as a regular one, since only the three kinds above
    // are ruled out.
    return (kind & kNotAFile) == 0 ? NameHolder::own_regular_file : NameHolder::something_else;
}

}  // namespace frame::platform
