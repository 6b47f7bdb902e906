// korvante --fix, the files: the inputs read whole, and both repairs put in
// place of their originals as one, each original kept beside its file.
#include "fix/fix_files.h"

#include <cstdint>
#include <cstring>

#include "frame/platform_directories.h"
#include "frame/platform_files.h"
#include "lines/message_line.h"

namespace program {

namespace {

namespace platform = frame::platform;
using platform::Handle;
using platform::NameHolder;

// The directory the inputs stand in, whose names the repair changes.
constexpr const char* kHere = ".";

// A name beside an input (NAME.orig, NAME.fixing2): the inputs' names are
// short, and so is every name a repair gives.
struct Name {
    char text[64];
};

bool name_beside(const char* name, std::string_view suffix, int k, Name& out) {
    Buffer path;
    path.append(name).append(suffix);
    if (k > 1) path.append(decimal(k));
    const std::string_view text = path;
    if (path.failed() || text.size() >= sizeof out.text) return false;
    std::memcpy(out.text, text.data(), text.size());
    out.text[text.size()] = '\0';
    return true;
}

void refuse(InputFile& file, std::string_view why, std::string_view detail = {}) {
    file.repair.errors.append(file.name).append(": error: ").append(why).append(detail).append('\n');
    file.repair.refused = true;
}

// The bytes a read takes at a time: on the stack, which in the page's module
// is 64 KB in all.
constexpr std::size_t kChunk = 16384;

// Whether the file at `path` is a regular file holding exactly `bytes`.
bool holds_bytes(const char* path, std::string_view bytes) {
    platform::FileFacts facts;
    platform::RepairOpen cause{};
    std::uint32_t error = 0;
    const Handle handle = platform::open_regular_file(path, facts, cause, error);
    if (handle == platform::kInvalidHandle) return false;
    bool same = facts.size == static_cast<std::int64_t>(bytes.size());
    std::size_t at = 0;
    char chunk[kChunk];
    while (same) {
        std::size_t delivered = 0;
        if (!platform::read(handle, chunk, sizeof chunk, delivered, error)) same = false;
        if (delivered == 0) break;
        same =
            same && delivered <= bytes.size() - at && std::memcmp(chunk, bytes.data() + at, delivered) == 0;
        at += delivered;
    }
    same = same && at == bytes.size();
    return platform::close(handle, error) && same;
}

// What one repair has made so far, so that all of it can be taken back.
struct Replacement {
    InputFile* file = nullptr;
    Name fresh{};     // the repair, written whole beside NAME
    Name original{};  // NAME.orig
    bool fresh_made = false;
    bool original_made = false;
    bool replaced = false;  // the repair holds NAME, the original only NAME.orig
};

void report(const InputFile& file, std::string_view what, std::string_view path, std::uint32_t error) {
    write_parts(Stream::error, {file.name, ": error: ", what, path, ": ", system_error_text(error), "\n"});
}

// A new file at `path` holding `bytes`, with the original's owner, group and
// mode, flushed to the medium and closed. `created` tells the caller that a
// file was made, which a failure must take away.
bool write_whole(const char* path, std::string_view bytes, const platform::FileFacts& facts,
                 std::uint32_t& error, bool& created) {
    const Handle handle = platform::create_new_file(path, error);
    created = handle != platform::kInvalidHandle;
    if (!created) return false;
    std::size_t written = 0;
    const bool ok = platform::write_all(handle, bytes.data(), bytes.size(), written, error) &&
                    platform::keep_facts(handle, facts, error) && platform::sync_file(handle, error);
    std::uint32_t close_error = 0;
    const bool closed = platform::close(handle, close_error);
    if (ok && !closed) error = close_error;
    return ok && closed;
}

// Takes away what a stopped fix left at `path`: a regular file of this user's
// or of the input's owner. Anything else holds the name and stays.
bool clear_leftover(const char* path, const InputFile& file, bool& taken, std::uint32_t& error) {
    const NameHolder holder = platform::name_holder(path, file.facts.owner);
    taken = holder == NameHolder::something_else;
    return holder != NameHolder::own_regular_file || platform::remove_file(path, error);
}

// How many names beside NAME.fixing a repair tries before it gives up.
constexpr int kFreshNames = 10;

// Writes the repair as NAME.fixing, or NAME.fixing2 and on while something
// that is no fix's leftover holds the name.
bool write_fresh(Replacement& step, std::uint32_t& error) {
    const InputFile& file = *step.file;
    for (int k = 1; k <= kFreshNames; ++k) {
        bool taken = false;
        if (!name_beside(file.name, ".fixing", k, step.fresh)) return false;
        if (!clear_leftover(step.fresh.text, file, taken, error)) return false;
        if (taken && k < kFreshNames) continue;
        return write_whole(step.fresh.text, file.repair.repaired, file.facts, error, step.fresh_made);
    }
    return false;
}

// Keeps the original as NAME.orig: a second name of the very file, complete
// at once; where the file system has none, a copy written whole under a
// temporary name and only then given NAME.orig.
bool keep_original(Replacement& step, std::uint32_t& error) {
    const InputFile& file = *step.file;
    if (platform::name_holder(step.original.text, file.facts.owner) == NameHolder::own_regular_file &&
        holds_bytes(step.original.text, file.bytes) && !platform::remove_file(step.original.text, error))
        return false;
    // A copy that a stopped fix left half made goes, whichever way this one keeps the original.
    Name copy{};
    bool taken = false;
    if (!name_beside(file.name, ".orig.fixing", 1, copy) || !clear_leftover(copy.text, file, taken, error))
        return false;
    if (platform::link_file(file.name, step.original.text, error)) {
        step.original_made = true;
        return true;
    }
    if (!platform::link_unsupported(error)) return false;
    bool created = false;
    const bool ok = write_whole(copy.text, file.bytes, file.facts, error, created) &&
                    platform::move_to_new_name(copy.text, step.original.text, error);
    std::uint32_t ignored = 0;
    if (!ok && created) platform::remove_file(copy.text, ignored);
    step.original_made = ok;
    return ok;
}

// The repair written whole and flushed beside the file. Nothing a reader of
// NAME sees has changed.
bool prepare_repair(Replacement& step) {
    std::uint32_t error = 0;
    if (!name_beside(step.file->name, ".orig", 1, step.original)) return false;
    if (write_fresh(step, error)) return true;
    report(*step.file, "cannot write the repair as ", step.fresh.text, error);
    return false;
}

bool prepare_original(Replacement& step) {
    std::uint32_t error = 0;
    if (keep_original(step, error)) return true;
    report(*step.file, "cannot keep the original as ", step.original.text, error);
    return false;
}

// The repair takes the file's name; the original is left as NAME.orig alone.
bool put_in_place(Replacement& step) {
    std::uint32_t error = 0;
    if (!platform::replace_file(step.fresh.text, step.file->name, error)) {
        report(*step.file, "cannot put the repair in place from ", step.fresh.text, error);
        return false;
    }
    step.fresh_made = false;
    step.replaced = true;
    return true;
}

// The directory that holds the files, flushed; a failure is told of the
// first file the repair changes.
bool sync_here(const Replacement& step) {
    std::uint32_t error = 0;
    if (platform::sync_directory(kHere, error)) return true;
    report(*step.file, "cannot flush the directory that holds it", "", error);
    return false;
}

// Takes back what the steps made, the last first: a repair already in place
// gives way to its original again, and no name the repair made is left. True
// when every original holds its name again.
bool undo(Replacement* steps, int count) {
    bool restored = true;
    for (int k = count - 1; k >= 0; --k) {
        Replacement& step = steps[k];
        std::uint32_t error = 0;
        if (step.replaced) {
            // NAME.orig is the original itself: moved back, it leaves no .orig.
            if (platform::replace_file(step.original.text, step.file->name, error)) {
                step.replaced = false;
                step.original_made = false;
            } else {
                report(*step.file, "cannot put the original back from ", step.original.text, error);
                restored = false;
            }
        }
        if (step.fresh_made && platform::remove_file(step.fresh.text, error)) step.fresh_made = false;
        if (step.original_made && !step.replaced && platform::remove_file(step.original.text, error))
            step.original_made = false;
    }
    std::uint32_t ignored = 0;
    platform::sync_directory(kHere, ignored);
    return restored;
}

}  // namespace

bool read_whole(InputFile& file) {
    platform::RepairOpen cause{};
    std::uint32_t error = 0;
    const Handle handle = platform::open_regular_file(file.name, file.facts, cause, error);
    switch (cause) {
        case platform::RepairOpen::ok: break;
        case platform::RepairOpen::not_found: refuse(file, "no such file"); return false;
        case platform::RepairOpen::directory: refuse(file, "a directory, not a file"); return false;
        case platform::RepairOpen::symlink:
            refuse(file, "a symbolic link: only a regular file is repaired; repair the file it names");
            return false;
        case platform::RepairOpen::not_regular:
            refuse(file, "not a regular file (a device, a FIFO or a socket): left unread");
            return false;
        case platform::RepairOpen::other:
            refuse(file, "cannot be read: ", system_error_text(error));
            return false;
    }
    // The whole file's room at once, and a byte more so that the end is met
    // without growing: reading is one copy of each byte.
    const auto size = static_cast<std::uint64_t>(file.facts.size < 0 ? 0 : file.facts.size);
    bool ok = size < PTRDIFF_MAX && file.bytes.reserve(static_cast<std::size_t>(size) + 1);
    bool read_failed = false;
    char chunk[kChunk];
    while (ok) {
        std::size_t delivered = 0;
        if (!platform::read(handle, chunk, sizeof chunk, delivered, error)) {
            read_failed = true;
            break;
        }
        if (delivered == 0) break;
        ok = !file.bytes.append(std::string_view(chunk, delivered)).failed();
    }
    std::uint32_t close_error = 0;
    const bool closed = platform::close(handle, close_error);
    if (!read_failed && !closed) {
        read_failed = true;
        error = close_error;
    }
    if (read_failed) {
        refuse(file, "cannot be read: ", system_error_text(error));
        return false;
    }
    if (!ok) {
        refuse(file, "not enough memory to hold the file");
        return false;
    }
    return true;
}

bool original_kept(const InputFile& file) {
    Name original{};
    if (!name_beside(file.name, ".orig", 1, original)) return true;
    const NameHolder holder = platform::name_holder(original.text, file.facts.owner);
    if (holder == NameHolder::nothing) return false;
    return holder != NameHolder::own_regular_file || !holds_bytes(original.text, file.bytes);
}

WriteOutcome write_repairs(InputFile* files, int count) {
    constexpr int kMostFiles = 2;
    Replacement steps[kMostFiles];
    int made = 0;
    bool ok = true;
    for (int k = 0; k < count && k < kMostFiles && ok; ++k) {
        if (!files[k].repair.changed) continue;
        steps[made].file = &files[k];
        Replacement& step = steps[made++];
        ok = prepare_repair(step) && prepare_original(step);
    }
    if (made == 0) return WriteOutcome::written;
    // The kept originals outlast a power loss before any repair takes a name.
    ok = ok && sync_here(steps[0]);
    for (int k = 0; k < made && ok; ++k) ok = put_in_place(steps[k]);
    ok = ok && sync_here(steps[0]);
    if (ok) return WriteOutcome::written;
    return undo(steps, made) ? WriteOutcome::nothing_changed : WriteOutcome::left_changed;
}

}  // namespace program
