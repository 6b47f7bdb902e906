// The platform's file calls that the plot tool uses in place of the system's
// own, on the real file system.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include "frame/platform_files.h"
#include "probe_runner.h"

namespace {

namespace platform = frame::platform;
using probe::OpenScratchDir;
using probe::read_file;
using probe::write_file;

// Exercises the platform's file calls on a real POSIX file system, where the refusal numbers are
// errno values and a handle can be checked as a file descriptor. Each test works in a scratch
// directory of its own, and files are set up and read back with the probe helpers instead of the
// calls under test. The cases cover what kind of thing a path names, the writing of a fresh image
// with its permission bits, and planned failures that hit a single call.
TEST(PlatformFiles, PathQuestionsTellDirectoriesFilesAndDevicesApart) {
    OpenScratchDir dir;
    write_file(dir.at("DATA.DAT"), "1 2\n");
    struct Case {
        std::string path;
        bool answered;
        platform::PathKind kind;
    } cases[] = {
        {dir.path(), true, platform::PathKind::directory},
        {dir.at("DATA.DAT"), true, platform::PathKind::regular_file},
        {"/dev/null", true, platform::PathKind::other},
        {dir.at("MISSING.DAT"), false, platform::PathKind::other},
    };
    for (const Case& c : cases) {
        platform::PathKind kind = platform::PathKind::other;
        std::uint32_t error = 0;
        EXPECT_EQ(platform::path_kind(c.path.c_str(), kind, error), c.answered) << c.path;
        // The kind is compared only when the question was answered; otherwise the error number is
        // what counts.
        if (c.answered) {
            EXPECT_EQ(kind, c.kind) << c.path;
        } else {
            EXPECT_EQ(error, static_cast<std::uint32_t>(ENOENT)) << c.path;
        }
    }
    std::uint32_t error = 0;
    EXPECT_TRUE(platform::may_read(dir.at("DATA.DAT").c_str(), error));
    // A missing file is reported as ENOENT, so a caller can tell it from one it has no permission
    // to read.
    EXPECT_FALSE(platform::may_read(dir.at("MISSING.DAT").c_str(), error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(ENOENT));
}

TEST(PlatformFiles, WrittenImageReplacesAnOlderFileAndARefusalKeepsItsText) {
    OpenScratchDir dir;
    const std::string image = dir.at("image.svg");
    write_file(image, "an older and longer image");
    std::uint32_t error = 0;
    platform::Handle handle = platform::create_for_writing(image.c_str(), error);
    ASSERT_NE(handle, platform::kInvalidHandle);
    std::size_t written = 0;
    ASSERT_TRUE(platform::write_all(handle, "<svg/>", 6, written, error));
    ASSERT_TRUE(platform::close(handle, error));
    EXPECT_EQ(read_file(image), "<svg/>");
    // POSIX lets the mask be read only by setting it, so it is put to 0 and restored at once; no
    // file may be created between the two calls.
    const mode_t mask = umask(0);
    umask(mask);
    const std::string created = dir.at("created.svg");
    handle = platform::create_for_writing(created.c_str(), error);
    ASSERT_NE(handle, platform::kInvalidHandle);
    ASSERT_TRUE(platform::close(handle, error));
    struct stat info {};
    ASSERT_EQ(stat(created.c_str(), &info), 0);
    // The file is requested with 0644 and the process's mask takes bits away: 022 leaves 0644, 077
    // leaves 0600. A fixed 0644 would fail under a stricter mask.
    EXPECT_EQ(info.st_mode & 0777u, 0644u & ~mask);

    EXPECT_EQ(platform::create_for_writing(dir.at("no/such/image.svg").c_str(), error),
              platform::kInvalidHandle);
    char text[64];
    // The number from the refused create goes straight into error_text, so no other call that sets
    // error may come between. The text is the C library's message for ENOENT plus a line end.
    const std::size_t length = platform::error_text(error, text, sizeof text);
    EXPECT_EQ(std::string(text, length), "No such file or directory\r\n");
}

// A planned failure fails the one call it names, after the calls it lets
// pass, doing nothing; the standard streams are never failed; a refused
// close still lets go of the descriptor.
TEST(PlatformFiles, APlannedFailureFailsOnlyItsCall) {
    using platform::FileCall;
    OpenScratchDir dir;
    platform::OpenResult opened =
        platform::open_file(dir.at("RESULTS.DAT").c_str(), platform::Creation::open_or_create);
    ASSERT_EQ(opened.cause, platform::OpenCause::ok);
    const platform::Handle file = opened.handle;
    std::uint32_t error = 0;
    std::size_t written = 0;

    // One write to the file may pass before the refusal, and the write to standard error does not
    // use it up.
    platform::plan_file_failure(FileCall::write, ENOSPC, 1);
    EXPECT_TRUE(platform::write_all(platform::standard_error(), "", 0, written, error));
    EXPECT_TRUE(platform::write_all(file, "ab", 2, written, error));
    EXPECT_FALSE(platform::write_all(file, "cd", 2, written, error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(ENOSPC));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(platform::write_all(file, "ef", 2, written, error));
    // The file is read while the handle is still open, so the bytes must reach the file without
    // waiting for a close.
    EXPECT_EQ(read_file(dir.at("RESULTS.DAT")), "abef");

    std::int64_t at = -1;
    platform::plan_file_failure(FileCall::seek, ESPIPE);
    EXPECT_FALSE(platform::seek(file, 1, error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(ESPIPE));
    // The plan was used up by the refused seek, so the position can be asked again; it is still 4,
    // behind "ab" and "ef".
    ASSERT_TRUE(platform::position(file, at, error));
    EXPECT_EQ(at, 4) << "the refused positioning moved the file";

    // Moves away from the end, where a read would deliver nothing even without a planned failure.
    ASSERT_TRUE(platform::seek(file, 0, error));
    char byte = 0;
    // Set to 9 so that the 0 checked below has to come from the refused call.
    std::size_t delivered = 9;
    platform::plan_file_failure(FileCall::read, EIO);
    EXPECT_FALSE(platform::read(file, &byte, 1, delivered, error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(EIO));
    EXPECT_EQ(delivered, 0u);

    platform::plan_file_failure(FileCall::close, EIO);
    EXPECT_FALSE(platform::close(file, error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(EIO));
    // F_GETFD gives -1 for a number that is not an open descriptor. The check has to follow the
    // close directly, because a later open could be given the same number.
    EXPECT_EQ(fcntl(static_cast<int>(file), F_GETFD), -1) << "the descriptor is still open";
}

}  // namespace
