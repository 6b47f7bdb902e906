// The platform's files in a page: every file is bytes in memory (see
// platform_memory.h). Nothing else shares them, so there is no sharing rule
// to keep and no lock to take; a handle is an index into the open files.
#include <cstring>
#include <string>
#include <vector>

#include "frame/platform_files.h"
#include "frame/platform_files_plan.h"
#include "frame/platform_memory.h"

namespace frame::platform {

namespace {

// Error numbers of this platform, with texts of its own.
constexpr std::uint32_t kNotFoundError = 2;
constexpr std::uint32_t kAccessDeniedError = 13;
constexpr std::uint32_t kBadHandleError = 9;

constexpr Handle kStandardOutput = 1;
constexpr Handle kStandardError = 2;
// Handles 1 and 2 are taken by the two output streams, so slot 0 of the open table is handle 3.
constexpr Handle kFirstFileHandle = 3;

struct File {
    // Absolute and already folded by append_components. Lookups compare it letter by letter, so a
    // path in any other form finds nothing.
    std::string path;  // full path
    std::vector<char> bytes;
};

// One slot of the open table. Two opens of the same file get two slots with positions of their own
// over the same bytes.
struct OpenFile {
    bool open = false;
    // An index into FileSystem::files, not a pointer, because adding a file can move the vector's
    // elements. No file is erased here, so the index stays good.
    std::size_t file = 0;
    // Never negative, since seek refuses such offsets; the casts to size_t rely on that. It may
    // lie beyond the end of the bytes.
    std::int64_t position = 0;
    bool read_only = false;
};

struct FileSystem {
    // Starts with '/' and has no '/' at its end except for the root itself. is_directory and
    // file_name count on this form.
    std::string directory = "/";
    std::vector<File> files;
    std::vector<OpenFile> open_files;
    // Element 0 collects standard output and element 1 standard error. Writes append here and
    // never touch the open table.
    std::vector<char> streams[2];
};

// Built on the first call, so it is ready even for a caller that runs during static
// initialization.
FileSystem& file_system() {
    static FileSystem the_file_system;
    return the_file_system;
}

// Appends `name` to `path`, folding "." and ".." by the letters alone.
void append_components(std::string& path, const char* name) {
    const char* p = name;
    while (*p != '\0') {
        const char* end = p;
        while (*end != '\0' && *end != '/') ++end;
        const std::string part(p, static_cast<std::size_t>(end - p));
        if (part == "..") {
            const std::size_t slash = path.rfind('/');
            // Cuts the last component but keeps the root's slash: "/a/b" becomes "/a", "/a"
            // becomes "/", and ".." at "/" stays at "/".
            path.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
        } else if (!part.empty() && part != ".") {
            // The root already ends in '/', so a second one is not added: "/" with "a" gives "/a",
            // and "/a" with "b" gives "/a/b".
            if (path.back() != '/') path += '/';
            path += part;
        }
        // Steps over one '/'. Doubled, leading and trailing slashes yield empty parts, which are
        // skipped, so "a//b/" adds just "a" and "b".
        p = *end == '/' ? end + 1 : end;
    }
}

// With the directory "/work", "x" gives "/work/x", "../x" gives "/x", and "/x" ignores the
// directory.
std::string absolute(const char* name) {
    std::string path = name[0] == '/' ? std::string("/") : file_system().directory;
    append_components(path, name);
    return path;
}

// The pointer holds until a file is added to the vector.
File* file_at(const std::string& path) {
    for (File& file : file_system().files) {
        if (file.path == path) return &file;
    }
    return nullptr;
}

// The current directory and the directories above it are the only ones.
bool is_directory(const std::string& path) {
    const std::string& directory = file_system().directory;
    if (path == "/" || path == directory) return true;
    // The slash test rejects a mere prefix of a name: with the directory "/work/in", "/work"
    // passes, while "/wo" fails because 'r' follows it.
    return directory.compare(0, path.size(), path) == 0 && directory[path.size()] == '/';
}

bool parent_exists(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A slash at index 0 means the parent is the root, which substr(0, 0) would turn into an empty
    // string.
    return is_directory(slash == 0 ? std::string("/") : path.substr(0, slash));
}

OpenFile* open_at(Handle handle) {
    auto& open_files = file_system().open_files;
    const auto index = static_cast<std::size_t>(handle - kFirstFileHandle);
    // The first test must come before the index is used, since a handle below 3 wraps to a huge
    // value in the subtraction.
    if (handle < kFirstFileHandle || index >= open_files.size() || !open_files[index].open) return nullptr;
    return &open_files[index];
}

// Takes the lowest closed slot before growing the table, so a closed handle's number comes back:
// with 3 and 5 open and 4 closed, the next open returns 4. Growth can move the slots, so an
// OpenFile pointer must not be kept across this call.
Handle open_handle(std::size_t file, bool read_only) {
    auto& open_files = file_system().open_files;
    std::size_t index = 0;
    while (index < open_files.size() && open_files[index].open) ++index;
    if (index == open_files.size()) open_files.emplace_back();
    open_files[index] = {true, file, 0, read_only};
    return static_cast<Handle>(index) + kFirstFileHandle;
}

std::vector<char>* stream_of(Handle handle) {
    if (handle == kStandardOutput) return &file_system().streams[0];
    if (handle == kStandardError) return &file_system().streams[1];
    return nullptr;
}

bool planned_failure(FileCall call, Handle handle, std::uint32_t& error) {
    return planned_file_failure(call, stream_of(handle) != nullptr, error);
}

// Finds or makes the file at `path`; false when it cannot be there.
bool find_or_create(const std::string& path, bool create, std::size_t& index, OpenCause& cause,
                    std::uint32_t& error) {
    cause = OpenCause::ok;
    // Must precede the search and the creation: with "/work" as the directory, its parent "/"
    // exists, and a file of the directory's own name would otherwise be made.
    if (is_directory(path)) {
        cause = OpenCause::access_denied;
        error = kAccessDeniedError;
        return false;
    }
    auto& files = file_system().files;
    // Searches with the caller's `index` itself, so on a match it already holds the answer.
    for (index = 0; index < files.size(); ++index) {
        if (files[index].path == path) return true;
    }
    if (!create || !parent_exists(path)) {
        cause = OpenCause::not_found;
        error = kNotFoundError;
        return false;
    }
    files.push_back(File{path, {}});
    index = files.size() - 1;
    return true;
}

// `path` must already be full, as absolute or full_path gives it; it is not resolved here. On
// failure the handle keeps its initial value, and the cause and error tell why.
OpenResult open_as(const char* path, bool create, bool read_only) {
    OpenResult result;
    std::size_t index = 0;
    if (!find_or_create(path, create, index, result.cause, result.error)) return result;
    result.handle = open_handle(index, read_only);
    return result;
}

}  // namespace

std::size_t full_path(const char* name, char* out, std::size_t capacity) {
    if (name[0] == '\0') return 0;
    const std::string path = absolute(name);
    // The NUL needs room too: "/a" takes a capacity of 3. A path that does not fit returns 0, the
    // same as an empty name, and leaves `out` untouched.
    if (path.size() + 1 > capacity) return 0;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return path.size();
}

OpenResult open_file(const char* path, Creation creation) {
    return open_as(path, creation == Creation::open_or_create, false);
}

OpenResult open_to_inspect(const char* path) {
    // Asked ahead of open_as, which would report a directory as access_denied instead of the
    // separate cause given here.
    if (is_directory(path)) {
        OpenResult result;
        result.cause = OpenCause::directory;
        result.error = kAccessDeniedError;
        return result;
    }
    return open_as(path, false, true);
}

Handle open_append(const char* path) {
    const OpenResult opened = open_as(absolute(path).c_str(), true, false);
    if (opened.handle == kInvalidHandle) return kInvalidHandle;
    OpenFile* open = open_at(opened.handle);
    // The end is looked up once, at the open. Later writes go on from this handle's own position.
    open->position = static_cast<std::int64_t>(file_system().files[open->file].bytes.size());
    return opened.handle;
}

Handle create_for_writing(const char* path, std::uint32_t& error) {
    const OpenResult opened = open_as(absolute(path).c_str(), true, false);
    error = opened.error;
    // Empties a file that was already there. Other handles open on it keep their positions and see
    // the emptied bytes.
    if (opened.handle != kInvalidHandle) file_system().files[open_at(opened.handle)->file].bytes.clear();
    return opened.handle;
}

bool path_kind(const char* path, PathKind& kind, std::uint32_t& error) {
    const std::string full = absolute(path);
    if (is_directory(full)) {
        kind = PathKind::directory;
        return true;
    }
    if (file_at(full) != nullptr) {
        kind = PathKind::regular_file;
        return true;
    }
    error = kNotFoundError;
    return false;
}

bool may_read(const char* path, std::uint32_t& error) {
    // Any file present may be read; a directory is no entry in the file list, so it reports not
    // found.
    if (file_at(absolute(path)) != nullptr) return true;
    error = kNotFoundError;
    return false;
}

// The standard streams have no slot in the open table, so this is false for them.
bool is_disk_file(Handle handle) { return open_at(handle) != nullptr; }

bool is_terminal(Handle) { return false; }

bool read(Handle handle, char* into, std::size_t wanted, std::size_t& delivered, std::uint32_t& error) {
    delivered = 0;
    // Runs before the handle is looked up, so a planned failure wins over a bad handle.
    // `delivered` is already 0 by then.
    if (planned_failure(FileCall::read, handle, error)) return false;
    OpenFile* open = open_at(handle);
    if (open == nullptr) {
        error = kBadHandleError;
        return false;
    }
    const std::vector<char>& bytes = file_system().files[open->file].bytes;
    const auto at = static_cast<std::size_t>(open->position);
    // At or past the end the read succeeds with nothing delivered; that is how a caller sees the
    // end of the file.
    if (at >= bytes.size()) return true;
    // With 10 bytes, position 8 and 5 wanted, 2 are delivered. Subtracting is sound because `at`
    // is below the size here.
    delivered = bytes.size() - at < wanted ? bytes.size() - at : wanted;
    std::memcpy(into, bytes.data() + at, delivered);
    open->position += static_cast<std::int64_t>(delivered);
    return true;
}

bool write_all(Handle handle, const char* bytes, std::size_t length, std::size_t& written,
               std::uint32_t& error) {
    written = 0;
    if (planned_failure(FileCall::write, handle, error)) return false;
    // Stream handles must be caught before open_at, which knows no handle below 3 and would make
    // them bad handles.
    if (std::vector<char>* stream = stream_of(handle)) {
        stream->insert(stream->end(), bytes, bytes + length);
        written = length;
        return true;
    }
    OpenFile* open = open_at(handle);
    if (open == nullptr || open->read_only) {
        error = open == nullptr ? kBadHandleError : kAccessDeniedError;
        return false;
    }
    std::vector<char>& contents = file_system().files[open->file].bytes;
    const auto at = static_cast<std::size_t>(open->position);
    // Grows the file to hold the write and fills a gap with zeros: 4 bytes, position 10 and length
    // 3 give 13 bytes, of which 4 to 9 are zero. Without a need to grow, the bytes are overwritten
    // in place and the tail stays.
    if (contents.size() < at + length) contents.resize(at + length);
    std::memcpy(contents.data() + at, bytes, length);
    open->position += static_cast<std::int64_t>(length);
    written = length;
    return true;
}

bool position(Handle handle, std::int64_t& offset, std::uint32_t& error) {
    if (planned_failure(FileCall::seek, handle, error)) return false;
    const OpenFile* open = open_at(handle);
    if (open == nullptr) {
        error = kBadHandleError;
        return false;
    }
    offset = open->position;
    return true;
}

bool file_size(Handle handle, std::int64_t& size, std::uint32_t& error) {
    const OpenFile* open = open_at(handle);
    if (open == nullptr) {
        error = kBadHandleError;
        return false;
    }
    size = static_cast<std::int64_t>(file_system().files[open->file].bytes.size());
    return true;
}

bool seek(Handle handle, std::int64_t offset, std::uint32_t& error) {
    if (planned_failure(FileCall::seek, handle, error)) return false;
    OpenFile* open = open_at(handle);
    if (open == nullptr || offset < 0) {
        error = kBadHandleError;
        return false;
    }
    // An offset past the end is accepted and leaves the file's size alone; a later write or
    // set_end_of_file does the growing.
    open->position = offset;
    return true;
}

// `offset` receives the size before the move, so it is set even when seek then reports a planned
// failure.
bool seek_end(Handle handle, std::int64_t& offset, std::uint32_t& error) {
    if (!file_size(handle, offset, error)) return false;
    return seek(handle, offset, error);
}

bool set_end_of_file(Handle handle, std::uint32_t& error) {
    OpenFile* open = open_at(handle);
    if (open == nullptr || open->read_only) {
        error = open == nullptr ? kBadHandleError : kAccessDeniedError;
        return false;
    }
    // Cuts the file at this handle's position or extends it there with zeros. Other handles'
    // positions are not adjusted.
    file_system().files[open->file].bytes.resize(static_cast<std::size_t>(open->position));
    return true;
}

bool close(Handle handle, std::uint32_t& error) {
    // Handles 1 and 2 are not in the table, so closing a standard stream reports a bad handle.
    OpenFile* open = open_at(handle);
    if (open == nullptr) {
        error = kBadHandleError;
        return false;
    }
    // A refused close still lets go of the handle.
    open->open = false;
    return !planned_failure(FileCall::close, handle, error);
}

Handle standard_output() { return kStandardOutput; }
Handle standard_error() { return kStandardError; }

std::size_t error_text(std::uint32_t error, char* out, std::size_t capacity) {
    const char* text = error == kNotFoundError       ? "No such file or directory\r\n"
                       : error == kAccessDeniedError ? "Permission denied\r\n"
                       : error == kBadHandleError    ? "Bad file descriptor\r\n"
                                                     : nullptr;
    if (text == nullptr || capacity == 0) return 0;
    std::size_t length = std::strlen(text);
    // Cuts the text to leave room for the NUL, which the returned length leaves out: a capacity of
    // 5 gives "No s" and 4.
    if (length > capacity - 1) length = capacity - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return length;
}

namespace memory {

void set_current_directory(const char* path, std::size_t length) {
    std::string directory = "/";
    // Folded from the root whatever the old directory was, so "work/" and "/work" both give
    // "/work". Files keep the full paths they had.
    append_components(directory, std::string(path, length).c_str());
    file_system().directory = directory;
}

// The pointer holds until the directory is next set.
const char* current_directory() { return file_system().directory.c_str(); }

// Replaces the bytes of a file already at that path. No parent directory is asked for here, unlike
// in find_or_create.
void put_file(const char* name, std::size_t name_length, const char* bytes, std::size_t length) {
    const std::string path = absolute(std::string(name, name_length).c_str());
    File* file = file_at(path);
    if (file == nullptr) {
        file_system().files.push_back(File{path, {}});
        file = &file_system().files.back();
    }
    file->bytes.assign(bytes, bytes + length);
}

std::size_t file_count() { return file_system().files.size(); }

const char* file_name(std::size_t index) {
    const std::string& path = file_system().files[index].path;
    const std::string& directory = file_system().directory;
    // Length of the directory plus its slash: 6 for "/work", so "/work/a.txt" is named "a.txt".
    // The root is its own slash, hence 1.
    const std::size_t prefix = directory == "/" ? 1 : directory.size() + 1;
    // "/workshop/a" also begins with "/work", but has 's' where the slash must be, so it keeps its
    // full path.
    const bool inside = path.size() > prefix && path.compare(0, directory.size(), directory) == 0 &&
                        path[prefix - 1] == '/';
    return path.c_str() + (inside ? prefix : 0);
}

// `index` must be below file_count(); it is not checked. The pointer holds until the file's bytes
// change size.
const char* file_bytes(std::size_t index) { return file_system().files[index].bytes.data(); }
std::size_t file_length(std::size_t index) { return file_system().files[index].bytes.size(); }

// 2 selects standard error, and any other number standard output.
const char* stream_bytes(int stream) { return file_system().streams[stream == 2 ? 1 : 0].data(); }
std::size_t stream_length(int stream) { return file_system().streams[stream == 2 ? 1 : 0].size(); }

}  // namespace memory

}  // namespace frame::platform
