// What the in-memory sibling does that no other sibling can be held to
// alike: the space limit, its errno numbers for every refusal, the prospect
// of an output against the open itself, and the sharing among its handles.
// Linked beside the contract's cases into their memory program.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/platform_directories.h"
#include "frame/platform_errno.h"
#include "frame/platform_files.h"
#include "frame/platform_memory.h"

namespace {

namespace platform = frame::platform;
namespace memory = frame::platform::memory;
using platform::Creation;
using platform::OpenCause;

class MemoryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        memory::reset();
        memory::set_current_directory("/m");
        memory::make_directory("ADIR");
        memory::put_file("afile", "not a directory");
    }
    void TearDown() override { memory::reset(); }

    static std::string bytes(const char* name) {
        std::string held;
        return memory::file_bytes(name, held) ? held : "<missing>";
    }
};

// A write takes what the limit leaves: bytes it writes over take no room,
// only those past the file's end do. Each case's file is the only one, and
// `free` is the room beside it (below zero: the limit is under what is held).
TEST_F(MemoryFiles, WritesTakeOnlyTheRoomTheSpaceLimitLeaves) {
    struct Case {
        const char* what;
        std::int64_t at;
        std::string text;
        std::int64_t free;
        std::size_t written;
        std::string after;
    } cases[] = {
        {"over bytes inside, none free", 0, "ab", 0, 2, "ab23456789"},
        {"over the last bytes, none free", 8, "ab", 0, 2, "01234567ab"},
        {"over bytes inside, the limit under what is held", 3, "ab", -5, 2, "012ab56789"},
        {"across the end, one byte free", 8, "abcd", 1, 3, "01234567abc"},
        {"across the end, the limit under what is held", 8, "abcd", -5, 2, "01234567ab"},
        {"at the end, none free", 10, "ab", 0, 0, "0123456789"},
        {"at the end, room for all", 10, "ab", 2, 2, "0123456789ab"},
        {"past the end: the gap takes room too", 12, "ab", 3, 1, std::string("0123456789\0\0a", 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memory::reset_files();
        memory::set_current_directory("/m");
        memory::put_file("F", "0123456789");
        memory::set_space(10 + c.free);
        const platform::OpenResult opened = platform::open_file("F", Creation::existing_only);
        ASSERT_EQ(opened.cause, OpenCause::ok);
        std::uint32_t error = 0;
        ASSERT_TRUE(platform::seek(opened.handle, c.at, error));
        // The caller's bytes end where its text does: a write that took
        // more would read past them (the sanitizers see it).
        const auto text = std::make_unique<char[]>(c.text.size());
        std::memcpy(text.get(), c.text.data(), c.text.size());
        std::size_t written = 99;
        const bool whole = platform::write_all(opened.handle, text.get(), c.text.size(), written, error);
        EXPECT_EQ(whole, c.written == c.text.size());
        EXPECT_EQ(written, c.written);
        if (!whole) {
            EXPECT_EQ(error, static_cast<std::uint32_t>(ENOSPC));
        }
        std::int64_t position = -1;
        ASSERT_TRUE(platform::position(opened.handle, position, error));
        EXPECT_EQ(position, c.at + static_cast<std::int64_t>(c.written)) << "the position moves by what went";
        ASSERT_TRUE(platform::close(opened.handle, error));
        EXPECT_EQ(bytes("F"), c.after);
    }
}

// A cut past the end fills the gap, which takes room; a cut inside takes none.
TEST_F(MemoryFiles, ACutPastTheEndTakesRoomForItsGap) {
    struct Case {
        std::int64_t at;
        std::int64_t free;
        bool cut;
        std::string after;
    } cases[] = {
        {2, 0, true, "ab"},
        {6, 2, true, std::string("abcd\0\0", 6)},
        {6, 1, false, "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        memory::put_file("F", "abcd");
        memory::set_space(static_cast<std::int64_t>(bytes("afile").size()) + 4 + c.free);
        const platform::OpenResult opened = platform::open_file("F", Creation::existing_only);
        ASSERT_EQ(opened.cause, OpenCause::ok);
        std::uint32_t error = 0;
        ASSERT_TRUE(platform::seek(opened.handle, c.at, error));
        EXPECT_EQ(platform::set_end_of_file(opened.handle, error), c.cut);
        if (!c.cut) {
            EXPECT_EQ(error, static_cast<std::uint32_t>(ENOSPC));
        }
        ASSERT_TRUE(platform::close(opened.handle, error));
        EXPECT_EQ(bytes("F"), c.after);
        memory::set_space(-1);
    }
}

// Every refusal gives the number the POSIX sibling's system call would.
TEST_F(MemoryFiles, RefusalsGiveThePosixNumbers) {
    memory::put_file("READONLY", "kept", true);
    using Call = std::function<bool(std::uint32_t&)>;
    const auto no_handle = [](platform::Handle handle) { return handle != platform::kInvalidHandle; };
    struct Case {
        const char* what;
        Call call;
        int error;
    } cases[] = {
        {"a file written afresh in a missing directory",
         [&](std::uint32_t& e) { return no_handle(platform::create_for_writing("NONE/image.svg", e)); },
         ENOENT},
        {"a directory written afresh",
         [&](std::uint32_t& e) { return no_handle(platform::create_for_writing("ADIR", e)); }, EISDIR},
        {"a read-only file written afresh",
         [&](std::uint32_t& e) { return no_handle(platform::create_for_writing("READONLY", e)); }, EACCES},
        {"a file written afresh below a file",
         [&](std::uint32_t& e) { return no_handle(platform::create_for_writing("afile/image.svg", e)); },
         ENOTDIR},
        {"entering a missing directory",
         [](std::uint32_t& e) { return platform::change_directory("NONE", e); }, ENOENT},
        {"entering a file", [](std::uint32_t& e) { return platform::change_directory("afile", e); }, ENOTDIR},
        {"entering below a file",
         [](std::uint32_t& e) { return platform::change_directory("afile/deeper", e); }, ENOTDIR},
        {"a new file where a file is",
         [&](std::uint32_t& e) { return no_handle(platform::create_new_file("afile", e)); }, EEXIST},
        {"a new file where a directory is",
         [&](std::uint32_t& e) { return no_handle(platform::create_new_file("ADIR", e)); }, EEXIST},
        {"a new file in a missing directory",
         [&](std::uint32_t& e) { return no_handle(platform::create_new_file("NONE/new.txt", e)); }, ENOENT},
        {"a new file below a file",
         [&](std::uint32_t& e) { return no_handle(platform::create_new_file("afile/new.txt", e)); }, ENOTDIR},
        {"a replacement from a missing file",
         [](std::uint32_t& e) { return platform::replace_file("gone", "afile", e); }, ENOENT},
        {"a replacement onto a directory",
         [](std::uint32_t& e) { return platform::replace_file("afile", "ADIR", e); }, EISDIR},
        {"a replacement into a missing directory",
         [](std::uint32_t& e) { return platform::replace_file("afile", "NONE/afile", e); }, ENOENT},
        {"removing a directory", [](std::uint32_t& e) { return platform::remove_file("ADIR", e); }, EISDIR},
        {"removing a missing file", [](std::uint32_t& e) { return platform::remove_file("gone", e); },
         ENOENT},
        {"removing below a file", [](std::uint32_t& e) { return platform::remove_file("afile/x", e); },
         ENOTDIR},
        {"the kind of a missing name",
         [](std::uint32_t& e) {
             platform::PathKind kind{};
             return platform::path_kind("gone", kind, e);
         },
         ENOENT},
        {"the kind of a name below a file",
         [](std::uint32_t& e) {
             platform::PathKind kind{};
             return platform::path_kind("afile/x", kind, e);
         },
         ENOTDIR},
        {"reading a missing file", [](std::uint32_t& e) { return platform::may_read("gone", e); }, ENOENT},
        {"a read through no handle",
         [](std::uint32_t& e) {
             char byte = 0;
             std::size_t delivered = 0;
             return platform::read(99, &byte, 1, delivered, e);
         },
         EBADF},
        {"a write through no handle",
         [](std::uint32_t& e) {
             std::size_t written = 0;
             return platform::write_all(99, "x", 1, written, e);
         },
         EBADF},
        {"a negative position",
         [](std::uint32_t& e) {
             const platform::OpenResult opened = platform::open_to_inspect("afile");
             const bool moved = platform::seek(opened.handle, -1, e);
             std::uint32_t ignored = 0;
             platform::close(opened.handle, ignored);
             return moved;
         },
         EINVAL},
        {"a cut through no handle", [](std::uint32_t& e) { return platform::set_end_of_file(99, e); },
         EINVAL},
        {"a close of no handle", [](std::uint32_t& e) { return platform::close(99, e); }, EBADF},
    };
    for (const Case& c : cases) {
        std::uint32_t error = 0;
        EXPECT_FALSE(c.call(error)) << c.what;
        EXPECT_EQ(error, static_cast<std::uint32_t>(c.error)) << c.what;
    }
    // Nothing refused changed a file, made one or moved the directory.
    EXPECT_EQ(bytes("READONLY"), "kept");
    EXPECT_EQ(bytes("afile"), "not a directory");
    EXPECT_EQ(memory::file_names(), (std::vector<std::string>{"/m/READONLY", "/m/afile"}));
    char here[64];
    EXPECT_EQ(std::string(here, platform::full_path("x", here, sizeof here)), "/m/x");
    // A diagnostic log is no file where a directory or a read-only file is.
    EXPECT_EQ(platform::open_append("ADIR"), platform::kInvalidHandle);
    EXPECT_EQ(platform::open_append("READONLY"), platform::kInvalidHandle);
    EXPECT_EQ(platform::open_append("afile/log"), platform::kInvalidHandle);
}

// The check's look at an output is what the open then meets, and makes
// nothing: for a file that is missing, a directory, one on a missing path or
// below a file, a read-only one, one held by a connection, and a read-only
// one held by a reader (which another reader may join).
TEST_F(MemoryFiles, AnOutputsProspectIsWhatItsOpenMeets) {
    memory::put_file("READONLY", "r", true);
    memory::put_file("HELD", "h");
    memory::put_file("READ.HELD", "r", true);
    const platform::OpenResult writer = platform::open_file("HELD", Creation::open_or_create);
    const platform::OpenResult reader = platform::open_file("READ.HELD", Creation::open_or_create);
    ASSERT_EQ(writer.cause, OpenCause::ok);
    ASSERT_EQ(reader.cause, OpenCause::ok);
    struct Case {
        const char* name;
        OpenCause cause;
        bool read_only;
    } cases[] = {
        {"MISSING", OpenCause::ok, false},
        {"ADIR", OpenCause::access_denied, false},
        {"NONE/RESULTS.DAT", OpenCause::not_found, false},
        {"afile/RESULTS.DAT", OpenCause::not_found, false},
        {"afile", OpenCause::ok, false},
        {"READONLY", OpenCause::ok, true},
        {"HELD", OpenCause::sharing_violation, false},
        {"READ.HELD", OpenCause::ok, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool there = memory::has_file(c.name);
        const platform::OutputProspect prospect = platform::prospect_for_output(c.name);
        EXPECT_EQ(prospect.cause, c.cause);
        EXPECT_EQ(prospect.read_only, c.read_only);
        EXPECT_EQ(memory::has_file(c.name), there) << "the look made a file";
        const platform::OpenResult opened = platform::open_file(c.name, Creation::open_or_create);
        EXPECT_EQ(opened.cause, c.cause) << "the open";
        if (opened.cause == OpenCause::ok) {
            EXPECT_EQ(opened.read_only, c.read_only) << "the open";
            std::uint32_t error = 0;
            EXPECT_TRUE(platform::close(opened.handle, error));
        }
    }
    std::uint32_t error = 0;
    platform::close(writer.handle, error);
    platform::close(reader.handle, error);
    EXPECT_EQ(platform::prospect_for_output("HELD").cause, OpenCause::ok) << "let go of, it opens again";
}

// An input's prospect is what a connection of it meets: held by a writer,
// or by a reader when a writer would join it; a read-only one joins readers.
TEST_F(MemoryFiles, AnInputsProspectIsWhatItsConnectionMeets) {
    memory::put_file("DATA.DAT", "1 2\r\n");
    memory::put_file("NODI.DAT", "1\r\n", true);
    EXPECT_EQ(platform::prospect_for_input("DATA.DAT").cause, OpenCause::ok);
    const platform::OpenResult reader = platform::open_file("NODI.DAT", Creation::existing_only);
    ASSERT_EQ(reader.cause, OpenCause::ok);
    EXPECT_EQ(platform::prospect_for_input("NODI.DAT").cause, OpenCause::ok) << "a reader joins a reader";
    const platform::OpenResult writer = platform::open_file("DATA.DAT", Creation::existing_only);
    ASSERT_EQ(writer.cause, OpenCause::ok);
    const platform::OutputProspect held = platform::prospect_for_input("DATA.DAT");
    EXPECT_EQ(held.cause, OpenCause::sharing_violation);
    EXPECT_EQ(platform::open_file("DATA.DAT", Creation::existing_only).cause, held.cause) << "the open";
    std::uint32_t error = 0;
    platform::close(writer.handle, error);
    platform::close(reader.handle, error);
    EXPECT_EQ(platform::prospect_for_input("DATA.DAT").cause, OpenCause::ok) << "let go of, it opens again";
}

// The room for writes is what the space limit leaves, byte by byte; a
// file's size, its storage and its end-of-file mark are its bytes'.
TEST_F(MemoryFiles, TheRoomForWritesIsWhatTheSpaceLimitLeaves) {
    memory::put_file("KORVANTE.LOG", std::string(97, 'x') + "\x1A\r\n");
    memory::put_file("RESULTS.DAT", "ab");
    platform::WriteProspect log = platform::prospect_for_writes("KORVANTE.LOG");
    EXPECT_EQ(log.taker, platform::WriteTaker::file);
    EXPECT_EQ(log.size, 100);
    EXPECT_EQ(log.allocated, 100);
    EXPECT_TRUE(log.mark_at_end);
    EXPECT_EQ(log.room, -1) << "no limit, no room to say";
    EXPECT_EQ(log.size_limit, -1);
    EXPECT_FALSE(platform::prospect_for_writes("RESULTS.DAT").mark_at_end);
    std::int64_t held = 0;
    for (const std::string& name : memory::file_names()) {
        std::string bytes;
        memory::file_bytes(name, bytes);
        held += static_cast<std::int64_t>(bytes.size());
    }
    memory::set_space(held + 48);
    log = platform::prospect_for_writes("KORVANTE.LOG");
    EXPECT_EQ(log.room, 48);
    EXPECT_EQ(log.block, 1);
    EXPECT_EQ(platform::prospect_for_writes("MISSING").size, 0);
    memory::set_space(held - 1);
    EXPECT_EQ(platform::prospect_for_writes("MISSING").room, 0) << "held beyond the limit: none";
}

// A connection keeps others to reading; a look, a diagnostic log and a file
// written afresh take no share and are let in beside one.
TEST_F(MemoryFiles, ConnectionsShareByTheRuleAndLooksTakeNoShare) {
    memory::put_file("DATA.DAT", "1 2\r\n");
    const platform::OpenResult held = platform::open_file("DATA.DAT", Creation::existing_only);
    ASSERT_EQ(held.cause, OpenCause::ok);
    const platform::OpenResult look = platform::open_to_inspect("DATA.DAT");
    ASSERT_EQ(look.cause, OpenCause::ok);
    EXPECT_EQ(platform::open_file("DATA.DAT", Creation::existing_only).cause, OpenCause::sharing_violation);
    const platform::Handle log = platform::open_append("DATA.DAT");
    ASSERT_NE(log, platform::kInvalidHandle);
    std::uint32_t error = 0;
    std::size_t written = 0;
    ASSERT_TRUE(platform::write_all(log, "3 4\r\n", 5, written, error));
    EXPECT_EQ(bytes("DATA.DAT"), "1 2\r\n3 4\r\n");
    // A look's handle takes no write.
    EXPECT_FALSE(platform::write_all(look.handle, "x", 1, written, error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(EACCES));
    for (const platform::Handle handle : {look.handle, log}) platform::close(handle, error);
    EXPECT_EQ(platform::open_file("DATA.DAT", Creation::existing_only).cause, OpenCause::sharing_violation)
        << "the look and the log let go of a share they never took";
    platform::close(held.handle, error);
    // Beside a diagnostic log alone, a connection is let in.
    const platform::Handle lone_log = platform::open_append("DATA.DAT");
    const platform::OpenResult after = platform::open_file("DATA.DAT", Creation::existing_only);
    EXPECT_EQ(after.cause, OpenCause::ok);
    platform::close(after.handle, error);
    platform::close(lone_log, error);
}

// The standard streams collect what is written, are no disk file, and take
// every call a unit makes of them.
TEST_F(MemoryFiles, TheStandardStreamsCollectTheirBytes) {
    std::uint32_t error = 0;
    std::size_t written = 0;
    ASSERT_TRUE(platform::write_all(platform::standard_output(), "out", 3, written, error));
    ASSERT_TRUE(platform::write_all(platform::standard_error(), "err", 3, written, error));
    EXPECT_EQ(memory::standard_output(), "out");
    EXPECT_EQ(memory::standard_error(), "err");
    for (const platform::Handle stream : {platform::standard_output(), platform::standard_error()}) {
        EXPECT_FALSE(platform::is_disk_file(stream));
        EXPECT_TRUE(platform::set_write_place(stream, platform::WritePlace::at_position, error));
        std::int64_t size = -1;
        EXPECT_TRUE(platform::file_size(stream, size, error));
        EXPECT_EQ(size, 0);
        EXPECT_TRUE(platform::close(stream, error));
    }
}

}  // namespace
