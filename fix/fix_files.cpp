// korvante --fix, the files: the inputs read whole, and each repair put in
// place of its original with the original kept beside it.
#include "fix/fix_files.h"

#include <cstdint>
#include <cstdlib>

#include "frame/platform_directories.h"
#include "frame/platform_files.h"
#include "lines/message_line.h"

namespace program {

namespace {

// `created` tells whether the file was made, so that a caller can tell a name
// already taken from a write that failed.
bool write_new(const char* path, std::string_view bytes, std::uint32_t& error, bool* created = nullptr) {
    using namespace frame::platform;
    const Handle handle = create_new_file(path, error);
    if (created != nullptr) *created = handle != kInvalidHandle;
    if (handle == kInvalidHandle) return false;
    std::size_t written = 0;
    const bool ok = write_all(handle, bytes.data(), bytes.size(), written, error);
    std::uint32_t close_error = 0;
    const bool closed = close(handle, close_error);
    if (ok && !closed) error = close_error;
    return ok && closed;
}

void report_write_failure(const char* name, std::string_view what, const Buffer& path, std::uint32_t error) {
    write_parts(Stream::error,
                {name, ": error: ", what, std::string_view(path), ": ", system_error_text(error), "\n"});
}

bool is_regular_file(const char* path) {
    frame::platform::PathKind kind{};
    std::uint32_t error = 0;
    return frame::platform::path_kind(path, kind, error) && kind == frame::platform::PathKind::regular_file;
}

// How many names beside NAME.fixing a repair tries before it gives up.
constexpr int kFreshNames = 10;

// Writes the repaired bytes as a new file beside the original: NAME.fixing,
// or NAME.fixing2 and so on while something that is not a fix's leftover
// holds the name. A regular file of that name was left by a fix that was
// stopped, and goes. The name tried last is left in `fresh`.
bool write_fresh(InputFile& file, Buffer& fresh, std::uint32_t& error) {
    for (int k = 1; k <= kFreshNames; ++k) {
        fresh.clear();
        fresh.append(file.name).append(".fixing");
        if (k > 1) fresh.append(decimal(k));
        char* path = fresh.copy();
        if (path == nullptr) return false;
        std::uint32_t ignored = 0;
        if (k == 1 && is_regular_file(path)) frame::platform::remove_file(path, ignored);
        bool created = false;
        bool ok = write_new(path, file.repair.repaired, error, &created);
        const bool taken = !created && k < kFreshNames && exists(path);
        if (ok && !frame::platform::replace_file(path, file.name, error)) ok = false;
        // What a failed write made goes; what holds a name taken is not ours.
        if (!ok && created) frame::platform::remove_file(path, ignored);
        std::free(path);
        if (ok || !taken) return ok;
    }
    return false;
}

}  // namespace

bool exists(const char* path) {
    frame::platform::PathKind kind{};
    std::uint32_t error = 0;
    return frame::platform::path_kind(path, kind, error);
}

bool read_whole(InputFile& file) {
    using namespace frame::platform;
    const OpenResult opened = open_to_inspect(file.name);
    if (opened.cause != OpenCause::ok) {
        const char* why = opened.cause == OpenCause::not_found   ? "no such file"
                          : opened.cause == OpenCause::directory ? "a directory, not a file"
                                                                 : nullptr;
        file.repair.errors.append(file.name).append(": error: ");
        if (why != nullptr) {
            file.repair.errors.append(why);
        } else {
            file.repair.errors.append("cannot be read: ").append(system_error_text(opened.error));
        }
        file.repair.errors.append('\n');
        file.repair.refused = true;
        return false;
    }
    char chunk[8192];
    bool ok = true;
    for (;;) {
        std::size_t delivered = 0;
        std::uint32_t error = 0;
        if (!read(opened.handle, chunk, sizeof chunk, delivered, error)) {
            file.repair.errors.append(file.name).append(": error: cannot be read: ");
            file.repair.errors.append(system_error_text(error)).append('\n');
            file.repair.refused = true;
            ok = false;
            break;
        }
        if (delivered == 0) break;
        file.bytes.append(std::string_view(chunk, delivered));
    }
    std::uint32_t ignored = 0;
    close(opened.handle, ignored);
    return ok;
}

bool write_repair(InputFile& file) {
    Buffer original;
    original.append(file.name).append(".orig");
    char* original_path = original.copy();
    std::uint32_t error = 0;
    bool ok = original_path != nullptr;
    bool created = false;
    if (ok && !write_new(original_path, file.bytes, error, &created)) {
        report_write_failure(file.name, "cannot keep the original as ", original, error);
        // A part of the original is no original, and would hold off every
        // later repair as one kept.
        std::uint32_t ignored = 0;
        if (created) frame::platform::remove_file(original_path, ignored);
        ok = false;
    }
    std::free(original_path);
    if (!ok) return false;
    Buffer fresh;
    if (write_fresh(file, fresh, error)) return true;
    report_write_failure(file.name, "cannot write the repair as ", fresh, error);
    return false;
}

}  // namespace program
