// The platform's files held in memory: a name to bytes, a position per
// handle, the sharing rule among the handles of the one process, and the
// standard streams collected as bytes. The answers are those of the POSIX
// sibling for the same calls on a disk file, errno numbers included.
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/platform_directories.h"
#include "frame/platform_errno.h"
#include "frame/platform_files.h"
#include "frame/platform_files_plan.h"
#include "frame/platform_memory.h"

namespace frame::platform {

namespace {

// Neither standard stream has a slot in the handle table: open_handle gives null for them, so
// calls that accept them test standard_stream separately.
constexpr Handle kStandardOutput = 1;
constexpr Handle kStandardError = 2;
// Handles of files count from here, clear of the standard streams' numbers.
constexpr Handle kFirstFileHandle = 3;

// The two counts go up in new_handle and down in let_go. open_file and the two prospects on
// sharing read them.
struct MemoryFile {
    std::string bytes;
    bool read_only = false;
    int write_holders = 0;  // read-write connections, which others may only read beside
    int read_holders = 0;   // read-only connections, which no writer may join
};

// What a handle adds to its file's counts. Handles with `none` are left out of the sharing rule:
// they hold nobody off, and the calls that make them do not look at the holders.
enum class Share : std::uint8_t { none, read, write };

// A handle knows its file by absolute path, not by pointer, so the calls look the file up afresh.
// A slot with in_use false is free for new_handle to fill.
struct OpenHandle {
    bool in_use = false;
    std::string path;
    std::int64_t position = 0;
    bool writable = false;
    bool appending = false;
    Share share = Share::none;
};

struct FileSystem {
    // Keys are absolute, folded paths as absolute() makes them. Map nodes stay where they are, so
    // a MemoryFile pointer survives the adding of other files.
    std::map<std::string, MemoryFile, std::less<>> files;
    // Each directory is listed itself, with all those above it; path_refusal relies on that.
    std::set<std::string, std::less<>> directories{"/"};
    std::string current_directory = "/";
    // A handle's number is its slot plus kFirstFileHandle. The vector may move when it grows, so
    // no OpenHandle pointer may be kept across new_handle.
    std::vector<OpenHandle> handles;
    std::string standard_output;
    std::string standard_error;
    // The limit on the bytes of all files together; negative means no limit.
    std::int64_t space = -1;
};

// One state serves the whole process, built at the first call. Holding it in a single value lets
// reset_files restore everything by one assignment.
FileSystem& file_system() {
    static FileSystem state;
    return state;
}

std::string absolute(std::string_view name) {
    // A string_view need not end with NUL, and join_and_fold is given C strings, hence the copy.
    const std::string text(name);
    const std::string& directory = file_system().current_directory;
    char out[4096 + 512];
    const std::size_t length =
        join_and_fold(directory.c_str(), directory.size(), text.c_str(), out, sizeof out);
    return std::string(out, length);
}

// "/a/b" gives "/a", and "/a" gives "/". The root is its own parent, so a loop that climbs with
// this must stop at "/" itself.
std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

void make_directories(const std::string& path) {
    // Climbs until insert reports a directory already there, whose parents must then be there too.
    // With "/a" known, "/a/b/c" adds "/a/b/c" and "/a/b", then stops at "/a".
    for (std::string at = path; file_system().directories.insert(at).second && at != "/";) at = parent_of(at);
}

MemoryFile* file_at(const std::string& path) {
    auto found = file_system().files.find(path);
    return found == file_system().files.end() ? nullptr : &found->second;
}

bool is_directory(const std::string& path) { return file_system().directories.count(path) != 0; }

// Null for a number below 3, past the table, or of a closed slot. A closed number becomes valid
// again once new_handle reuses its slot.
OpenHandle* open_handle(Handle handle) {
    const Handle index = handle - kFirstFileHandle;
    std::vector<OpenHandle>& handles = file_system().handles;
    if (index < 0 || index >= static_cast<Handle>(handles.size())) return nullptr;
    OpenHandle& open = handles[static_cast<std::size_t>(index)];
    return open.in_use ? &open : nullptr;
}

// Takes the lowest free slot: with 3 and 4 open, closing 3 makes the next handle 3 again. A file
// must already exist at `path`, since the pointer from file_at is used untested; callers reach or
// create it first.
Handle new_handle(const std::string& path, bool writable, bool appending, Share share) {
    std::vector<OpenHandle>& handles = file_system().handles;
    std::size_t index = 0;
    while (index < handles.size() && handles[index].in_use) ++index;
    if (index == handles.size()) handles.emplace_back();
    handles[index] = OpenHandle{true, path, 0, writable, appending, share};
    MemoryFile& file = *file_at(path);
    if (share == Share::write) ++file.write_holders;
    if (share == Share::read) ++file.read_holders;
    return kFirstFileHandle + static_cast<Handle>(index);
}

// Undoes exactly what new_handle counted, then clears the slot for reuse. When the path no longer
// names a file, as after remove_file, there is no count to lower.
void let_go(OpenHandle& open) {
    if (MemoryFile* file = file_at(open.path)) {
        if (open.share == Share::write) --file->write_holders;
        if (open.share == Share::read) --file->read_holders;
    }
    open = OpenHandle{};
}

// The form for calls that return an OpenResult; the handle keeps its default, kInvalidHandle. The
// overload below serves the calls that return bool or a handle.
OpenResult refused(OpenCause cause, int error_number) {
    OpenResult result;
    result.cause = cause;
    result.error = static_cast<std::uint32_t>(error_number);
    return result;
}

OpenResult opened(Handle handle, bool read_only) {
    OpenResult result;
    result.handle = handle;
    result.cause = OpenCause::ok;
    result.read_only = read_only;
    return result;
}

// Why a file at `path` cannot be reached or made: ENOENT for a missing
// directory on the path, ENOTDIR for a file in a directory's place, 0 when
// its directory is there.
int path_refusal(const std::string& path) {
    // Looks for a file in a directory's place all the way up to the root, before asking whether
    // the directory exists. With a file "/a/f", the path "/a/f/x/y" thus gives ENOTDIR rather than
    // ENOENT. `path` itself is not examined; that is left to the caller.
    for (std::string at = parent_of(path);; at = parent_of(at)) {
        if (file_at(at) != nullptr) return ENOTDIR;
        if (at == "/") break;
    }
    // One lookup is enough, because a listed directory has all its parents listed.
    return is_directory(parent_of(path)) ? 0 : ENOENT;
}

// True, with the platform's error number in `error`, when `error_number`
// refuses the call.
bool refused(int error_number, std::uint32_t& error) {
    // Leaves `error` untouched when there is no refusal. Callers also end with `return
    // !refused(...)`: 0 then yields true, and EBADF yields false with the number set.
    if (error_number == 0) return false;
    error = static_cast<std::uint32_t>(error_number);
    return true;
}

// The file at `path`, made empty when missing and `create`; the errno of
// the refusal otherwise.
MemoryFile* reach(const std::string& path, bool create, int& error_number) {
    // A null result comes with a nonzero error_number, and a file with 0, so a caller may test
    // either one.
    error_number = path_refusal(path);
    if (error_number != 0) return nullptr;
    if (is_directory(path)) {
        error_number = EISDIR;
        return nullptr;
    }
    MemoryFile* file = file_at(path);
    if (file == nullptr && !create) error_number = ENOENT;
    if (file == nullptr && create) file = &file_system().files[path];
    return file;
}

bool standard_stream(Handle handle) { return handle == kStandardOutput || handle == kStandardError; }

// Callers ask this before they touch bytes or position, so a planned failure leaves both as they
// were. The stream test is passed along because calls on the standard streams are not to be
// failed.
bool planned_failure(FileCall call, Handle handle, std::uint32_t& error) {
    return planned_file_failure(call, standard_stream(handle), error);
}

// Summed afresh at each call, so no running total has to be kept in step with writes, cuts,
// removals and copies.
std::int64_t bytes_held() {
    std::int64_t total = 0;
    for (const auto& [path, file] : file_system().files)
        total += static_cast<std::int64_t>(file.bytes.size());
    return total;
}

// How many of `length` bytes at `at` the space limit lets the file take.
std::size_t room_for(const MemoryFile& file, std::int64_t at, std::size_t length) {
    // Example: limit 100, 90 bytes held in all, this file 20 long, 30 bytes to write at 15. The
    // end would be 45, a growth of 25, with 10 free. So 20 + 10 - 15 = 15 bytes fit: 5 written
    // over and 10 new.
    const std::int64_t space = file_system().space;
    if (space < 0) return length;
    const auto end = at + static_cast<std::int64_t>(length);
    const auto size = static_cast<std::int64_t>(file.bytes.size());
    const std::int64_t growth = end > size ? end - size : 0;
    const std::int64_t free = space - bytes_held();
    // Bytes written over take no room, even where the limit is under what is held.
    if (growth == 0 || growth <= free) return length;
    // A gap between the file's end and `at` uses room as well: with size 20, 10 free and `at` 35,
    // the result is -5, so nothing fits. Negative free space, from a limit set below what is held,
    // counts as none.
    const std::int64_t fits = size + (free > 0 ? free : 0) - at;
    return fits > 0 ? static_cast<std::size_t>(fits) : 0;
}

}  // namespace

std::size_t full_path(const char* name, char* out, std::size_t capacity) {
    const std::string& directory = file_system().current_directory;
    return join_and_fold(directory.c_str(), directory.size(), name, out, capacity);
}

OpenResult open_file(const char* path, Creation creation, WritePlace place) {
    const std::string name = absolute(path);
    int error_number = 0;
    MemoryFile* file = reach(name, creation == Creation::open_or_create, error_number);
    if (file == nullptr) {
        // A directory always fails as access denied, as the read-only retry would.
        return refused(error_number == EISDIR                              ? OpenCause::access_denied
                       : error_number == ENOENT || error_number == ENOTDIR ? OpenCause::not_found
                                                                           : OpenCause::other,
                       error_number);
    }
    // A read-only file is opened as a reader, so several connections may hold it together, while a
    // writer holds off every later open_file. The flag can change under open handles, through
    // keep_facts or put_file; a file turned writable is still refused while its readers remain.
    const bool read_only = file->read_only;
    if (file->write_holders > 0 || (!read_only && file->read_holders > 0))
        return refused(OpenCause::sharing_violation, static_cast<int>(kSharingViolationError));
    return opened(
        new_handle(name, !read_only, place == WritePlace::at_end, read_only ? Share::read : Share::write),
        read_only);
}

bool set_write_place(Handle handle, WritePlace place, std::uint32_t& error) {
    OpenHandle* open = open_handle(handle);
    if (open == nullptr) {
        // The standard streams are only ever added to.
        if (standard_stream(handle)) return true;
        error = EBADF;
        return false;
    }
    // Takes effect at the next write_all. After a return to at_position, writing goes on from
    // where the last write or positioning left the handle.
    open->appending = place == WritePlace::at_end;
    return true;
}

// Looks at no holder counts and adds to none, so it succeeds beside a writer and never causes a
// sharing violation. Both ENOENT and ENOTDIR are reported as not_found, with the number kept in
// `error`.
OpenResult open_to_inspect(const char* path) {
    const std::string name = absolute(path);
    int error_number = 0;
    if (reach(name, false, error_number) == nullptr)
        return refused(error_number == EISDIR ? OpenCause::directory : OpenCause::not_found, error_number);
    return opened(new_handle(name, false, false, Share::none), true);
}

Handle open_append(const char* path) {
    const std::string name = absolute(path);
    int error_number = 0;
    MemoryFile* file = reach(name, true, error_number);
    // With no error parameter, a missing directory, a directory's name and a read-only file all
    // come back as the same invalid handle.
    if (file == nullptr || file->read_only) return kInvalidHandle;
    return new_handle(name, true, true, Share::none);
}

Handle create_for_writing(const char* path, std::uint32_t& error) {
    const std::string name = absolute(path);
    int error_number = 0;
    MemoryFile* file = reach(name, true, error_number);
    // reach has set 0 for an existing file, so the write protection must be added here. Past the
    // next test `file` cannot be null, since a null from reach carries a nonzero number.
    if (file != nullptr && file->read_only) error_number = EACCES;
    if (refused(error_number, error)) return kInvalidHandle;
    // The cut happens at once, even with other handles open on the file. Their positions stay, and
    // a read beyond the new end reports end of file.
    file->bytes.clear();
    return new_handle(name, true, false, Share::none);
}

bool path_kind(const char* path, PathKind& kind, std::uint32_t& error) {
    const std::string name = absolute(path);
    if (is_directory(name)) {
        kind = PathKind::directory;
        return true;
    }
    // The path is tested as well as the name: a file that has another file in the place of one of
    // its directories counts as unreachable, as it does in reach.
    if (file_at(name) != nullptr && path_refusal(name) == 0) {
        kind = PathKind::regular_file;
        return true;
    }
    const int refusal = path_refusal(name);
    error = static_cast<std::uint32_t>(refusal != 0 ? refusal : ENOENT);
    return false;
}

// read_only bars writing alone, so whatever exists and can be reached may be read.
bool may_read(const char* path, std::uint32_t& error) {
    PathKind kind = PathKind::other;
    return path_kind(path, kind, error);
}

// What a held file does to a run's connection, by the rule open_file keeps:
// a writer holds off everyone, a reader holds off a connection that writes.
void held_as_open_file_holds(const MemoryFile& file, OutputProspect& prospect) {
    // The sharing refusal is set last and so replaces EACCES when both apply. A read-only file
    // nobody holds keeps cause ok with EACCES in `error`: the open would succeed and the first
    // write fail.
    prospect.read_only = file.read_only;
    if (file.read_only) prospect.error = EACCES;
    if (file.write_holders > 0 || (!file.read_only && file.read_holders > 0)) {
        prospect.cause = OpenCause::sharing_violation;
        prospect.error = kSharingViolationError;
    }
}

// What open_file(path, open_or_create) would meet, by the same rules, with
// nothing made or held.
OutputProspect prospect_for_output(const char* path) {
    const std::string name = absolute(path);
    OutputProspect prospect;
    const int refusal = path_refusal(name);
    if (refusal != 0) {
        prospect.cause = OpenCause::not_found;
        return prospect;
    }
    if (is_directory(name)) {
        prospect.cause = OpenCause::access_denied;
        return prospect;
    }
    const MemoryFile* file = file_at(name);
    // A missing file in an existing directory is no refusal, since open_or_create would make it;
    // the defaults already say so.
    if (file == nullptr) return prospect;
    held_as_open_file_holds(*file, prospect);
    return prospect;
}

// A held file refuses a run's connection of an input by the rule open_file keeps.
OutputProspect prospect_for_input(const char* path) {
    OutputProspect prospect;
    const MemoryFile* file = file_at(absolute(path));
    if (file == nullptr) return prospect;
    held_as_open_file_holds(*file, prospect);
    return prospect;
}

// Files here are bytes: no devices, no FIFOs, no size limit; the room is what
// the space limit leaves, given out byte by byte.
WriteProspect prospect_for_writes(const char* path) {
    WriteProspect prospect;
    // Set even without a limit; `room` then stays -1, not known. The taker, the size limit and the
    // block of one byte keep their declared defaults.
    prospect.no_room = ENOSPC;
    if (const MemoryFile* file = file_at(absolute(path))) {
        prospect.size = static_cast<std::int64_t>(file->bytes.size());
        prospect.allocated = prospect.size;
        // For the four bytes 'A', 0x1A, CR, LF the index is 4 - 3 = 1, which is the mark. The
        // length test comes first because the unsigned subtraction would wrap on a shorter file.
        prospect.mark_at_end = file->bytes.size() >= 3 && file->bytes[file->bytes.size() - 3] == '\x1A';
    }
    const std::int64_t space = file_system().space;
    if (space >= 0) {
        const std::int64_t free = space - bytes_held();
        // The limit can be set below what is held; the result is then 0, because a negative room
        // would read as "not known".
        prospect.room = free > 0 ? free : 0;
    }
    return prospect;
}

// Names here are exact: one in other letter case is another name, and the
// check's note on it is for a real file system.
bool name_in_another_case(const char*, char*, std::size_t) { return false; }

// Every handle in the table stands for a file, so being open is the whole test; the standard
// streams answer false.
bool is_disk_file(Handle handle) { return open_handle(handle) != nullptr; }

bool is_terminal(Handle) { return false; }

bool read(Handle handle, char* into, std::size_t wanted, std::size_t& delivered, std::uint32_t& error) {
    delivered = 0;
    if (planned_failure(FileCall::read, handle, error)) return false;
    OpenHandle* open = open_handle(handle);
    if (open == nullptr) {
        error = EBADF;
        return false;
    }
    const std::string& bytes = file_at(open->path)->bytes;
    const auto size = static_cast<std::int64_t>(bytes.size());
    // With 10 bytes, position 7 and 5 wanted, 3 are delivered and the position becomes 10. The
    // next read skips this block and returns true with 0 delivered, which means end of file, as
    // does a position beyond the end.
    if (open->position < size) {
        const auto left = static_cast<std::size_t>(size - open->position);
        delivered = wanted < left ? wanted : left;
        std::memcpy(into, bytes.data() + open->position, delivered);
        open->position += static_cast<std::int64_t>(delivered);
    }
    return true;
}

bool write_all(Handle handle, const char* bytes, std::size_t length, std::size_t& written,
               std::uint32_t& error) {
    written = 0;
    if (planned_failure(FileCall::write, handle, error)) return false;
    // The streams come before the handle lookup, which would refuse them. What they collect is
    // outside the files, so the space limit does not touch it.
    if (standard_stream(handle)) {
        (handle == kStandardOutput ? file_system().standard_output : file_system().standard_error)
            .append(bytes, length);
        written = length;
        return true;
    }
    OpenHandle* open = open_handle(handle);
    if (open == nullptr || !open->writable) {
        // A unit that fell back to read access is refused as access denied.
        error = open == nullptr ? EBADF : EACCES;
        return false;
    }
    MemoryFile& file = *file_at(open->path);
    // The end is looked up at every write, not at opening, so bytes that another handle has added
    // meanwhile are kept.
    if (open->appending) open->position = static_cast<std::int64_t>(file.bytes.size());
    const std::size_t taken = room_for(file, open->position, length);
    const auto at = static_cast<std::size_t>(open->position);
    // Given the room, a write past the end fills the gap with zero bytes: 3 bytes at position 10
    // of a 4-byte file make it 13 long, with bytes 4 to 9 zero.
    if (file.bytes.size() < at + taken) file.bytes.resize(at + taken, '\0');
    if (taken > 0) std::memcpy(file.bytes.data() + at, bytes, taken);
    // The position moves by what was taken, also when the write is cut short. If 15 of 30 bytes
    // fit, those 15 stay in the file, `written` is 15, and the call returns false with ENOSPC.
    open->position += static_cast<std::int64_t>(taken);
    written = taken;
    if (taken == length) return true;
    error = ENOSPC;
    return false;
}

bool position(Handle handle, std::int64_t& offset, std::uint32_t& error) {
    if (planned_failure(FileCall::seek, handle, error)) return false;
    const OpenHandle* open = open_handle(handle);
    if (open == nullptr) {
        // A number without a file has no position, so the standard streams get the answer a pipe
        // would give.
        error = ESPIPE;
        return false;
    }
    offset = open->position;
    return true;
}

bool file_size(Handle handle, std::int64_t& size, std::uint32_t& error) {
    // No planned failure is asked for here, so asking the size neither fails by a plan nor counts
    // toward one.
    const OpenHandle* open = open_handle(handle);
    if (open == nullptr) {
        // The standard streams hold what was written to them, like a pipe: nothing to read.
        if (!standard_stream(handle)) error = EBADF;
        size = 0;
        return standard_stream(handle);
    }
    size = static_cast<std::int64_t>(file_at(open->path)->bytes.size());
    return true;
}

bool seek(Handle handle, std::int64_t offset, std::uint32_t& error) {
    if (planned_failure(FileCall::seek, handle, error)) return false;
    OpenHandle* open = open_handle(handle);
    if (open == nullptr || offset < 0) {
        error = open == nullptr ? ESPIPE : EINVAL;
        return false;
    }
    // A position past the end is accepted and changes nothing in the file; only a later write or
    // set_end_of_file makes it grow.
    open->position = offset;
    return true;
}

bool seek_end(Handle handle, std::int64_t& offset, std::uint32_t& error) {
    if (planned_failure(FileCall::seek, handle, error)) return false;
    OpenHandle* open = open_handle(handle);
    if (open == nullptr) {
        error = ESPIPE;
        return false;
    }
    open->position = static_cast<std::int64_t>(file_at(open->path)->bytes.size());
    offset = open->position;
    return true;
}

bool set_end_of_file(Handle handle, std::uint32_t& error) {
    OpenHandle* open = open_handle(handle);
    if (open == nullptr || !open->writable) {
        error = open == nullptr ? EINVAL : EACCES;  // a read-only unit reports access denied
        return false;
    }
    MemoryFile& file = *file_at(open->path);
    const auto at = static_cast<std::size_t>(open->position);
    // Ending a file past its bytes fills the gap, which takes room.
    if (at > file.bytes.size() && room_for(file, static_cast<std::int64_t>(file.bytes.size()),
                                           at - file.bytes.size()) < at - file.bytes.size()) {
        error = ENOSPC;
        return false;
    }
    // Works both ways: position 4 in a 10-byte file keeps bytes 0 to 3, and position 10 in a
    // 4-byte file adds six zero bytes. Unlike a write, the extension is not done in part: without
    // room for all six it is refused above and the file stays as it was.
    file.bytes.resize(at, '\0');
    return true;
}

bool close(Handle handle, std::uint32_t& error) {
    // Looked up before the plan is asked, because a planned failure must still release the handle.
    // Otherwise its share would stay counted and later opens of the file would meet a sharing
    // violation.
    OpenHandle* open = open_handle(handle);
    if (planned_failure(FileCall::close, handle, error)) {
        if (open != nullptr) let_go(*open);
        return false;
    }
    if (open == nullptr) {
        if (standard_stream(handle)) return true;
        error = EBADF;
        return false;
    }
    let_go(*open);
    return true;
}

// The directories' calls (platform_directories.h) live with the file system
// they change: -C and --fix work in memory as on a disk.
bool change_directory(const char* path, std::uint32_t& error) {
    const std::string name = absolute(path);
    int error_number = path_refusal(name);
    // A file of that name gives ENOTDIR, nothing at all gives ENOENT.
    if (error_number == 0 && !is_directory(name)) error_number = file_at(name) != nullptr ? ENOTDIR : ENOENT;
    if (refused(error_number, error)) return false;
    // Stored in absolute form, as absolute() and full_path join relative names directly to it.
    file_system().current_directory = name;
    return true;
}

// The in-memory files are all regular, of one owner, and have no symlinks.
Handle open_regular_file(const char* path, FileFacts& facts, RepairOpen& cause, std::uint32_t& error) {
    // Set first, so that a planned failure reports `other` along with the planned number.
    cause = RepairOpen::other;
    if (planned_file_failure(FileCall::open, false, error)) return kInvalidHandle;
    const std::string name = absolute(path);
    int error_number = 0;
    const MemoryFile* file = reach(name, false, error_number);
    if (file == nullptr) {
        cause = error_number == EISDIR ? RepairOpen::directory : RepairOpen::not_found;
        error = static_cast<std::uint32_t>(error_number);
        return kInvalidHandle;
    }
    facts = {};
    // Only the read_only flag lies behind the mode; keep_facts turns the write bits back into the
    // flag, so the facts of one file can be carried over to another.
    facts.mode = file->read_only ? 0444 : 0644;
    facts.size = static_cast<std::int64_t>(file->bytes.size());
    cause = RepairOpen::ok;
    return new_handle(name, false, false, Share::none);
}

Handle create_new_file(const char* path, std::uint32_t& error) {
    if (planned_file_failure(FileCall::create, false, error)) return kInvalidHandle;
    const std::string name = absolute(path);
    int error_number = path_refusal(name);
    // An existing file is refused untouched, where create_for_writing would empty it.
    if (error_number == 0 && (is_directory(name) || file_at(name) != nullptr)) error_number = EEXIST;
    if (refused(error_number, error)) return kInvalidHandle;
    // The subscript alone makes the empty, writable entry, which new_handle needs to find.
    file_system().files[name];
    return new_handle(name, true, false, Share::none);
}

bool keep_facts(Handle handle, const FileFacts& facts, std::uint32_t& error) {
    if (planned_file_failure(FileCall::facts, false, error)) return false;
    const OpenHandle* open = open_handle(handle);
    if (open == nullptr) return !refused(EBADF, error);
    // Any write bit, whether of owner, group or others, keeps the file writable: 0444 & 0222 is 0
    // and sets the flag, 0644 & 0222 is 0200 and clears it. A handle already open keeps its own
    // `writable`, so its writes continue.
    file_system().files[open->path].read_only = (facts.mode & 0222) == 0;
    return true;
}

// Memory has no medium to flush to.
bool sync_file(Handle handle, std::uint32_t& error) {
    if (planned_file_failure(FileCall::sync, false, error)) return false;
    return open_handle(handle) != nullptr || !refused(EBADF, error);
}

bool sync_directory(const char* path, std::uint32_t& error) {
    if (planned_file_failure(FileCall::sync, false, error)) return false;
    const std::string name = absolute(path);
    int error_number = path_refusal(name);
    if (error_number == 0 && !is_directory(name)) error_number = file_at(name) != nullptr ? ENOTDIR : ENOENT;
    return !refused(error_number, error);
}

// A file here is its bytes: its second name holds a copy, complete at once
// all the same.
bool link_file(const char* from, const char* to, std::uint32_t& error) {
    if (planned_file_failure(FileCall::link, false, error)) return false;
    const std::string source = absolute(from);
    const std::string target = absolute(to);
    // The source is judged completely before the target, so when both would refuse, the source's
    // number is reported.
    int error_number = path_refusal(source);
    if (error_number == 0 && file_at(source) == nullptr) error_number = is_directory(source) ? EPERM : ENOENT;
    if (error_number == 0) error_number = path_refusal(target);
    if (error_number == 0 && (is_directory(target) || file_at(target) != nullptr)) error_number = EEXIST;
    if (refused(error_number, error)) return false;
    // Only bytes and flag are copied. The holder counts start at 0, since the open handles belong
    // to the source's name. Later writes to one name do not show under the other.
    MemoryFile copy;
    copy.bytes = file_system().files[source].bytes;
    copy.read_only = file_system().files[source].read_only;
    file_system().files[target] = std::move(copy);
    return true;
}

// Of these numbers link_file itself gives only EPERM, for a directory as source; EMLINK can come
// from it only through a planned failure.
bool link_unsupported(std::uint32_t error) { return error == EPERM || error == EMLINK; }

bool move_to_new_name(const char* from, const char* to, std::uint32_t& error) {
    const std::string target = absolute(to);
    if (is_directory(target) || file_at(target) != nullptr) {
        // The plan is asked here only when the move stops here. Otherwise replace_file asks it, so
        // that one move counts as one rename call on either path.
        if (planned_file_failure(FileCall::rename, false, error)) return false;
        return !refused(EEXIST, error);
    }
    return replace_file(from, to, error);
}

// One user owns every file here.
NameHolder name_holder(const char* path, std::uint32_t) {
    const std::string name = absolute(path);
    if (file_at(name) != nullptr && path_refusal(name) == 0) return NameHolder::own_regular_file;
    // A name whose directory is missing counts as something else; `nothing` means that the name is
    // free and its directory exists.
    return is_directory(name) || path_refusal(name) != 0 ? NameHolder::something_else : NameHolder::nothing;
}

bool replace_file(const char* from, const char* to, std::uint32_t& error) {
    if (planned_file_failure(FileCall::rename, false, error)) return false;
    const std::string source = absolute(from);
    const std::string target = absolute(to);
    int error_number = path_refusal(source);
    if (error_number == 0 && file_at(source) == nullptr) error_number = ENOENT;
    if (error_number == 0) error_number = path_refusal(target);
    if (error_number == 0 && is_directory(target)) error_number = EISDIR;
    if (refused(error_number, error)) return false;
    // Comes after the checks, so renaming a missing file to itself still fails with ENOENT.
    if (source == target) return true;
    auto& files = file_system().files;
    // Moved out before the erase, which destroys the entry. An existing target is replaced whole,
    // its read_only flag included, and a read-only target does not refuse.
    MemoryFile moved = std::move(files.find(source)->second);
    files.erase(source);
    files[target] = std::move(moved);
    return true;
}

// The read_only flag is not consulted: as on POSIX, it guards a file's bytes and not its name.
bool remove_file(const char* path, std::uint32_t& error) {
    if (planned_file_failure(FileCall::remove, false, error)) return false;
    const std::string name = absolute(path);
    int error_number = path_refusal(name);
    if (error_number == 0 && is_directory(name)) error_number = EISDIR;
    if (error_number == 0 && file_at(name) == nullptr) error_number = ENOENT;
    if (refused(error_number, error)) return false;
    file_system().files.erase(name);
    return true;
}

Handle standard_output() { return kStandardOutput; }
Handle standard_error() { return kStandardError; }

std::size_t error_text(std::uint32_t error, char* out, std::size_t capacity) {
    return errno_text(error, out, capacity);
}

namespace memory {

// Drops files, open handles, the space limit and the collected output, and returns to "/". The
// planned failures are kept outside this state and need their own clearing, or a leftover plan
// would strike after the reset.
void reset_files() {
    file_system() = FileSystem{};
    clear_planned_file_failures();
}

// Joined to "/" and not to the present directory, so the result does not depend on earlier calls.
// Missing directories are made, where change_directory would refuse.
void set_current_directory(std::string_view absolute_name) {
    const std::string text(absolute_name);
    char out[4096 + 512];
    const std::size_t length = join_and_fold("/", 1, text.c_str(), out, sizeof out);
    file_system().current_directory.assign(out, length);
    make_directories(file_system().current_directory);
}

void make_directory(std::string_view name) { make_directories(absolute(name)); }

// Sets the scene directly: parents are made as needed, and neither the space limit, the holders
// nor a planned failure is consulted. For an existing file only bytes and flag change; its holder
// counts stay with the open handles.
void put_file(std::string_view name, std::string_view bytes, bool read_only) {
    const std::string path = absolute(name);
    make_directories(parent_of(path));
    MemoryFile& file = file_system().files[path];
    // Assigned with an explicit length, so NUL bytes inside the contents are kept.
    file.bytes.assign(bytes.data(), bytes.size());
    file.read_only = read_only;
}

bool file_bytes(std::string_view name, std::string& bytes) {
    const MemoryFile* file = file_at(absolute(name));
    if (file == nullptr) return false;
    bytes = file->bytes;
    return true;
}

bool has_file(std::string_view name) { return file_at(absolute(name)) != nullptr; }

// Absolute names in the map's sorted order, whatever the order of creation.
std::vector<std::string> file_names() {
    std::vector<std::string> names;
    for (const auto& [path, file] : file_system().files) names.push_back(path);
    return names;
}

// Checks nothing against the files present. A limit under what they hold removes no bytes: growth
// is refused, while writing over existing bytes still works.
void set_space(std::int64_t bytes) { file_system().space = bytes; }

// The bytes collected so far, not the handle that the function of the same name in the enclosing
// namespace returns. The reference is to the live string, so later writes show through it.
const std::string& standard_output() { return file_system().standard_output; }
const std::string& standard_error() { return file_system().standard_error; }

void clear_standard_streams() {
    file_system().standard_output.clear();
    file_system().standard_error.clear();
}

// Releases the shares without going through close, so no planned failure can strike and no close
// is counted. The freed slots stay in the table, and numbering starts again at 3.
void let_go_of_every_handle() {
    for (OpenHandle& open : file_system().handles)
        if (open.in_use) let_go(open);
}

}  // namespace memory

}  // namespace frame::platform
