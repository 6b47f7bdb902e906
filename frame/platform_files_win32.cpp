// The platform's files on 32-bit Windows: Win32 file handles, whose sharing
// modes give the sharing rule.
#include "frame/platform_files.h"

#include <cstring>

#include <windows.h>

#include "frame/platform_files_plan.h"

namespace frame::platform {

namespace {

HANDLE native(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle portable(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

OpenCause cause_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return OpenCause::not_found;
        case ERROR_TOO_MANY_OPEN_FILES: return OpenCause::too_many_open;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return OpenCause::access_denied;
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_UNIT: return OpenCause::no_device;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return OpenCause::already_exists;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE: return OpenCause::bad_name;
        case ERROR_SHARING_VIOLATION: return OpenCause::sharing_violation;
        default: return OpenCause::other;
    }
}

bool refused_for_access(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT; }

// Handles of this process are not handed to child processes.
SECURITY_ATTRIBUTES not_inherited() {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = nullptr;
    attributes.bInheritHandle = FALSE;
    return attributes;
}

// SetFilePointer with the 64-bit offset split as it wants it. A result of
// INVALID_SET_FILE_POINTER is also a valid low half, so the error decides.
bool move_file_pointer(Handle handle, std::int64_t distance, DWORD method, std::int64_t& at,
                       std::uint32_t& error) {
    LONG high = static_cast<LONG>(distance >> 32);
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(native(handle), static_cast<LONG>(distance & 0xFFFFFFFF), &high, method);
    if (low == INVALID_SET_FILE_POINTER) {
        DWORD failure = GetLastError();
        if (failure != NO_ERROR) {
            error = failure;
            return false;
        }
    }
    at = (static_cast<std::int64_t>(high) << 32) | low;
    return true;
}

// The handles that the read-only retry opened. Windows refuses SetEndOfFile
// on them as access denied; Wine calls it an invalid parameter, so the layer
// knows them itself. The program holds a handful of files at most.
constexpr int kReadOnlyHandles = 16;
HANDLE g_read_only_handles[kReadOnlyHandles] = {};

void remember_read_only(HANDLE handle) {
    for (HANDLE& slot : g_read_only_handles) {
        if (slot == nullptr) {
            slot = handle;
            return;
        }
    }
}

void forget_read_only(HANDLE handle) {
    for (HANDLE& slot : g_read_only_handles) {
        if (slot == handle) slot = nullptr;
    }
}

bool is_read_only(HANDLE handle) {
    for (HANDLE slot : g_read_only_handles) {
        if (slot == handle) return true;
    }
    return false;
}

// The handles whose writes land at the file's end. A handle that must keep
// the sharing rule cannot be opened for appending alone, so each of its
// writes names the end of the file as its offset instead.
HANDLE g_at_end_handles[kReadOnlyHandles] = {};

void set_at_end(HANDLE handle, bool at_end) {
    for (HANDLE& slot : g_at_end_handles) {
        if (slot == handle) slot = nullptr;
    }
    if (!at_end) return;
    for (HANDLE& slot : g_at_end_handles) {
        if (slot == nullptr) {
            slot = handle;
            return;
        }
    }
}

bool writes_at_end(HANDLE handle) {
    for (HANDLE slot : g_at_end_handles) {
        if (slot == handle) return true;
    }
    return false;
}

}  // namespace

std::size_t full_path(const char* name, char* out, std::size_t capacity) {
    if (name[0] == '\0' || capacity == 0) return 0;
    // The count is the length without the NUL when the path fits, and the
    // size needed (NUL included) when it does not.
    DWORD length = GetFullPathNameA(name, static_cast<DWORD>(capacity), out, nullptr);
    if (length == 0 || length >= capacity) return 0;
    return length;
}

OpenResult open_file(const char* path, Creation creation, WritePlace place) {
    SECURITY_ATTRIBUTES attributes = not_inherited();
    DWORD disposition = creation == Creation::open_or_create ? OPEN_ALWAYS : OPEN_EXISTING;
    OpenResult result;
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &attributes, disposition,
                                0, nullptr);
    if (handle == INVALID_HANDLE_VALUE && refused_for_access(GetLastError())) {
        handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, &attributes, disposition, 0, nullptr);
        result.read_only = handle != INVALID_HANDLE_VALUE;
        if (result.read_only) remember_read_only(handle);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        result.error = GetLastError();
        result.cause = cause_of(result.error);
        result.read_only = false;
        return result;
    }
    if (place == WritePlace::at_end) set_at_end(handle, true);
    result.handle = portable(handle);
    result.cause = OpenCause::ok;
    return result;
}

bool set_write_place(Handle handle, WritePlace place, std::uint32_t&) {
    set_at_end(native(handle), place == WritePlace::at_end);
    return true;
}

OpenResult open_to_inspect(const char* path) {
    SECURITY_ATTRIBUTES attributes = not_inherited();
    OpenResult result;
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &attributes, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        result.error = GetLastError();
        result.cause = cause_of(result.error);
        // A directory is refused as access denied; the check names it.
        const DWORD kind = GetFileAttributesA(path);
        if (kind != INVALID_FILE_ATTRIBUTES && (kind & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            result.cause = OpenCause::directory;
        }
        return result;
    }
    remember_read_only(handle);
    result.handle = portable(handle);
    result.cause = OpenCause::ok;
    result.read_only = true;
    return result;
}

namespace {

// Whether an open of the existing file with this access and sharing meets
// another handle's: closed at once, so that nothing is left held.
bool sharing_refuses(const char* path, DWORD access, DWORD share) {
    SECURITY_ATTRIBUTES security = not_inherited();
    HANDLE handle =
        CreateFileA(path, access, share, &security, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Whether a run's connection, which asks for reading and writing (reading
// alone when the file is read-only) and shares reading only, meets another
// handle. Two looks ask the two halves of that: whether another handle keeps
// writers out (the first look shares everything, so it keeps out no one),
// and whether another handle writes (the second keeps other writers out for
// as long as one open and close take).
bool connection_meets_a_handle(const char* path, bool read_only) {
    const DWORD everyone = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const DWORD access = read_only ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    return sharing_refuses(path, access, everyone) || sharing_refuses(path, GENERIC_READ, FILE_SHARE_READ);
}

}  // namespace

OutputProspect prospect_for_output(const char* path) {
    OutputProspect prospect;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A missing file is created; a missing directory on its path is not.
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) prospect.cause = cause_of(error);
        return prospect;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        prospect.cause = OpenCause::access_denied;
        return prospect;
    }
    // The read-write open is refused, and the read-only one taken when this
    // user may read the file: then the first write fails. An open for reading
    // that others may share in every way asks the second question.
    prospect.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (prospect.read_only) prospect.error = ERROR_ACCESS_DENIED;
    SECURITY_ATTRIBUTES security = not_inherited();
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &security, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        prospect.cause = cause_of(GetLastError());
    } else {
        CloseHandle(handle);
        if (connection_meets_a_handle(path, prospect.read_only))
            prospect.cause = OpenCause::sharing_violation;
    }
    if (prospect.cause == OpenCause::sharing_violation) prospect.error = ERROR_SHARING_VIOLATION;
    return prospect;
}

OutputProspect prospect_for_input(const char* path) {
    OutputProspect prospect;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return prospect;
    prospect.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (connection_meets_a_handle(path, prospect.read_only)) {
        prospect.cause = OpenCause::sharing_violation;
        prospect.error = ERROR_SHARING_VIOLATION;
    }
    return prospect;
}

namespace {

// The directory part of `path` (up to its last separator), NUL-terminated.
void directory_of(const char* path, char* out, std::size_t capacity) {
    const char* slash = std::strrchr(path, '\\');
    const char* other = std::strrchr(path, '/');
    if (other != nullptr && (slash == nullptr || other > slash)) slash = other;
    std::size_t n = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
    if (n + 1 > capacity) n = 0;
    std::memcpy(out, path, n);
    out[n] = '\0';
}

}  // namespace

// Windows has no file-size limit for a process; the room is what the volume
// gives this user, in clusters.
WriteProspect prospect_for_writes(const char* path) {
    WriteProspect prospect;
    prospect.no_room = ERROR_DISK_FULL;
    WIN32_FILE_ATTRIBUTE_DATA facts{};
    const bool exists = GetFileAttributesExA(path, GetFileExInfoStandard, &facts) != 0;
    if (exists) {
        prospect.size = (static_cast<std::int64_t>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
        SECURITY_ATTRIBUTES security = not_inherited();
        HANDLE handle =
            CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &security,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            std::int64_t at = 0;
            std::uint32_t ignored = 0;
            char last = 0;
            DWORD got = 0;
            prospect.mark_at_end =
                prospect.size >= 3 &&
                move_file_pointer(portable(handle), prospect.size - 3, FILE_BEGIN, at, ignored) &&
                ReadFile(handle, &last, 1, &got, nullptr) && got == 1 && last == '\x1A';
            CloseHandle(handle);
        }
    }
    char directory[MAX_PATH + 1];
    directory_of(path, directory, sizeof directory);
    char volume[MAX_PATH + 1];
    DWORD sectors = 0;
    DWORD bytes_per_sector = 0;
    DWORD free_clusters = 0;
    DWORD clusters = 0;
    ULARGE_INTEGER available{};
    if (!GetVolumePathNameA(directory[0] != '\0' ? directory : ".", volume, sizeof volume) ||
        !GetDiskFreeSpaceA(volume, &sectors, &bytes_per_sector, &free_clusters, &clusters) ||
        !GetDiskFreeSpaceExA(volume, &available, nullptr, nullptr))
        return prospect;
    prospect.block = static_cast<std::int64_t>(sectors) * bytes_per_sector;
    if (prospect.block <= 0) prospect.block = 1;
    prospect.allocated = (prospect.size + prospect.block - 1) / prospect.block * prospect.block;
    prospect.room = static_cast<std::int64_t>(available.QuadPart);
    // Volumes are told apart by their root's name.
    std::uint64_t name_hash = 1469598103934665603ull;
    for (const char* c = volume; *c != '\0'; ++c)
        name_hash = (name_hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    prospect.volume = name_hash;
    return prospect;
}

Handle open_append(const char* path) {
    SECURITY_ATTRIBUTES attributes = not_inherited();
    // Append access alone: every write lands at the end, whoever else writes.
    HANDLE handle = CreateFileA(path, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &attributes, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? kInvalidHandle : portable(handle);
}

bool is_disk_file(Handle handle) { return GetFileType(native(handle)) == FILE_TYPE_DISK; }

bool is_terminal(Handle handle) {
    DWORD mode = 0;
    return GetFileType(native(handle)) == FILE_TYPE_CHAR && GetConsoleMode(native(handle), &mode);
}

namespace {

// A planned failure for this call on the handle.
bool planned_failure(FileCall call, Handle handle, std::uint32_t& error) {
    const HANDLE h = native(handle);
    const bool standard = h == GetStdHandle(STD_INPUT_HANDLE) || h == GetStdHandle(STD_OUTPUT_HANDLE) ||
                          h == GetStdHandle(STD_ERROR_HANDLE);
    return planned_file_failure(call, standard, error);
}

}  // namespace

bool read(Handle handle, char* into, std::size_t wanted, std::size_t& delivered, std::uint32_t& error) {
    DWORD got = 0;
    delivered = 0;
    if (planned_failure(FileCall::read, handle, error)) return false;
    if (ReadFile(native(handle), into, static_cast<DWORD>(wanted), &got, nullptr)) {
        delivered = got;
        return true;
    }
    DWORD failure = GetLastError();
    // A pipe whose writer has gone, read to its end, reports this: the end.
    if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) return true;
    error = failure;
    return false;
}

bool write_all(Handle handle, const char* bytes, std::size_t length, std::size_t& written,
               std::uint32_t& error) {
    written = 0;
    if (planned_failure(FileCall::write, handle, error)) return false;
    const bool at_end = writes_at_end(native(handle));
    while (written < length) {
        DWORD put = 0;
        // Both offset halves all ones: the write lands at the end of the file.
        OVERLAPPED end_of_file{};
        end_of_file.Offset = 0xFFFFFFFF;
        end_of_file.OffsetHigh = 0xFFFFFFFF;
        if (!WriteFile(native(handle), bytes + written, static_cast<DWORD>(length - written), &put,
                       at_end ? &end_of_file : nullptr)) {
            error = GetLastError();
            return false;
        }
        if (put == 0) {
            // A write that takes nothing without an error would loop for ever.
            error = ERROR_DISK_FULL;
            return false;
        }
        written += put;
    }
    return true;
}

bool position(Handle handle, std::int64_t& offset, std::uint32_t& error) {
    if (planned_failure(FileCall::seek, handle, error)) return false;
    return move_file_pointer(handle, 0, FILE_CURRENT, offset, error);
}

bool file_size(Handle handle, std::int64_t& size, std::uint32_t& error) {
    // Move 0 from the end gives the size; the position is put back after.
    std::int64_t at = 0;
    std::int64_t ignored = 0;
    return move_file_pointer(handle, 0, FILE_CURRENT, at, error) &&
           move_file_pointer(handle, 0, FILE_END, size, error) &&
           move_file_pointer(handle, at, FILE_BEGIN, ignored, error);
}

bool seek(Handle handle, std::int64_t offset, std::uint32_t& error) {
    if (planned_failure(FileCall::seek, handle, error)) return false;
    std::int64_t ignored = 0;
    return move_file_pointer(handle, offset, FILE_BEGIN, ignored, error);
}

bool seek_end(Handle handle, std::int64_t& offset, std::uint32_t& error) {
    if (planned_failure(FileCall::seek, handle, error)) return false;
    return move_file_pointer(handle, 0, FILE_END, offset, error);
}

bool set_end_of_file(Handle handle, std::uint32_t& error) {
    if (SetEndOfFile(native(handle))) return true;
    error = is_read_only(native(handle)) ? ERROR_ACCESS_DENIED : GetLastError();
    return false;
}

bool close(Handle handle, std::uint32_t& error) {
    forget_read_only(native(handle));
    set_at_end(native(handle), false);
    if (planned_failure(FileCall::close, handle, error)) {
        CloseHandle(native(handle));
        return false;
    }
    if (CloseHandle(native(handle))) return true;
    error = GetLastError();
    return false;
}

Handle standard_output() { return portable(GetStdHandle(STD_OUTPUT_HANDLE)); }
Handle standard_error() { return portable(GetStdHandle(STD_ERROR_HANDLE)); }

std::size_t error_text(std::uint32_t error, char* out, std::size_t capacity) {
    if (capacity < 3) return 0;
    char text[1024];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                  0, text, sizeof text, nullptr);
    if (length == 0) return 0;
    // The system's texts end with CR LF; one that does not gets it here.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
    std::size_t n = length;
    if (n > capacity - 3) n = capacity - 3;
    std::memcpy(out, text, n);
    out[n] = '\r';
    out[n + 1] = '\n';
    out[n + 2] = '\0';
    return n + 2;
}

Handle create_for_writing(const char* path, std::uint32_t& error) {
    SECURITY_ATTRIBUTES attributes = not_inherited();
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) error = GetLastError();
    return handle == INVALID_HANDLE_VALUE ? kInvalidHandle : portable(handle);
}

bool path_kind(const char* path, PathKind& kind, std::uint32_t& error) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = GetLastError();
        return false;
    }
    kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::directory
           : (attributes & FILE_ATTRIBUTE_DEVICE) != 0  ? PathKind::other
                                                        : PathKind::regular_file;
    return true;
}

// Names ignore letter case here: a name in other case opens as it is.
bool name_in_another_case(const char*, char*, std::size_t) { return false; }

bool may_read(const char* path, std::uint32_t& error) {
    // Windows has no access test by path: an open for reading that others
    // may share in every way asks the same question.
    SECURITY_ATTRIBUTES attributes = not_inherited();
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &attributes, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    CloseHandle(handle);
    return true;
}

}  // namespace frame::platform
