// The platform contract, case by case, the same on every sibling: opens and
// their refusals, reads, writes, positions, cut-backs, the sharing rule, a
// read-only file, and the failure plan's refusals; the directories of -C and
// --fix: entering one, new files that never write over one, replacements.
#include <gtest/gtest.h>

#include <string>

#include "frame/platform_directories.h"
#include "frame/platform_files.h"
#include "tests/frame/platform_contract.h"

namespace {

namespace platform = frame::platform;
using platform::Creation;
using platform::FileCall;
using platform::OpenCause;

// Runs one set of expectations about file and directory calls against whichever World make_world
// supplies. A test lays out its files through the World, acts on them through the platform calls,
// and reads the result back through the World, so the layer under test does not vouch for itself.
// The small helpers wrap an open, a read, a position query and a close together with the check
// that they succeeded. The fixture does not track handles: a test closes what it opens, and does
// so before it compares the bytes left behind.
class PlatformContract : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no file made by one case is there
    // for the next.
    void SetUp() override { world_ = contract::make_world(); }

    std::string path(const std::string& name) const { return world_->path(name); }

    // Expects a writable connection, so a case with a read-only or refused file calls open_file
    // itself. The checks do not stop the test, and after a failed one the returned handle may be
    // invalid.
    platform::Handle open(const std::string& name, Creation creation) {
        const platform::OpenResult opened = platform::open_file(path(name).c_str(), creation);
        EXPECT_EQ(opened.cause, OpenCause::ok) << name;
        EXPECT_FALSE(opened.read_only) << name;
        return opened.handle;
    }

    // Makes a single read and cuts the string to what was delivered: fewer bytes than wanted show
    // as a shorter string, and the end of the file as an empty one.
    std::string read_some(platform::Handle handle, std::size_t wanted) {
        std::string into(wanted, '\0');
        std::size_t delivered = 0;
        std::uint32_t error = 0;
        EXPECT_TRUE(platform::read(handle, into.data(), wanted, delivered, error));
        into.resize(delivered);
        return into;
    }

    std::int64_t position(platform::Handle handle) {
        // Starting at -1 keeps a call that succeeds without storing anything from passing for
        // position 0.
        std::int64_t at = -1;
        std::uint32_t error = 0;
        EXPECT_TRUE(platform::position(handle, at, error));
        return at;
    }

    void close(platform::Handle handle) {
        std::uint32_t error = 0;
        EXPECT_TRUE(platform::close(handle, error));
    }

    std::unique_ptr<contract::World> world_;
};

TEST_F(PlatformContract, RefusedOpensNameTheirCauseAndThePlatformsNumber) {
    world_->make_directory("ADIR");
    const contract::ErrorNumbers errors = world_->errors();
    struct Case {
        const char* name;
        // Selects open_to_inspect, which takes no Creation, so the creation value of such a row
        // has no effect.
        bool inspect;
        Creation creation;
        OpenCause cause;
        std::uint32_t error;
    } cases[] = {
        {"MISSING.DAT", false, Creation::existing_only, OpenCause::not_found, errors.file_not_found},
        {"NODIR/RESULTS.DAT", false, Creation::open_or_create, OpenCause::not_found, errors.path_not_found},
        {"ADIR", false, Creation::open_or_create, OpenCause::access_denied, errors.directory},
        {"MISSING.DAT", true, Creation::existing_only, OpenCause::not_found, errors.file_not_found},
        {"ADIR", true, Creation::existing_only, OpenCause::directory, 0},
    };
    for (const Case& c : cases) {
        const std::string name = path(c.name);
        const platform::OpenResult opened = c.inspect ? platform::open_to_inspect(name.c_str())
                                                      : platform::open_file(name.c_str(), c.creation);
        EXPECT_EQ(opened.handle, platform::kInvalidHandle) << c.name;
        EXPECT_EQ(opened.cause, c.cause) << c.name << (c.inspect ? " inspected" : "");
        // A 0 in the table means that the row checks the cause alone and leaves the number open.
        if (c.error != 0) {
            EXPECT_EQ(opened.error, c.error) << c.name;
        }
    }
    // Nothing was made by a refused open.
    EXPECT_EQ(platform::open_file(path("MISSING.DAT").c_str(), Creation::existing_only).cause,
              OpenCause::not_found);
}

TEST_F(PlatformContract, ReadsWritesAndPositionsMoveTogether) {
    world_->put("DATA.DAT", "0 1\r\n1 3\r\n");
    const platform::Handle file = open("DATA.DAT", Creation::existing_only);
    EXPECT_TRUE(platform::is_disk_file(file));
    EXPECT_EQ(read_some(file, 4), "0 1\r");
    EXPECT_EQ(position(file), 4);
    // Asking for 100 when 6 of the 10 bytes are left is a success that delivers 6; only the next
    // read delivers none.
    EXPECT_EQ(read_some(file, 100), "\n1 3\r\n");
    EXPECT_EQ(read_some(file, 100), "") << "the end of the file";
    EXPECT_EQ(position(file), 10);

    std::uint32_t error = 0;
    std::int64_t size = 0;
    // Position 2 holds the '1' of "0 1", which the one-byte write turns into '9' without changing
    // the file's length.
    ASSERT_TRUE(platform::seek(file, 2, error));
    std::size_t written = 0;
    ASSERT_TRUE(platform::write_all(file, "9", 1, written, error));
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(position(file), 3);
    std::int64_t end = 0;
    // seek_end both moves to the end and reports it, so the next 5 bytes extend the file from 10
    // to 15.
    ASSERT_TRUE(platform::seek_end(file, end, error));
    EXPECT_EQ(end, 10);
    ASSERT_TRUE(platform::write_all(file, "2 4\r\n", 5, written, error));
    ASSERT_TRUE(platform::file_size(file, size, error));
    EXPECT_EQ(size, 15);
    EXPECT_EQ(position(file), 15) << "the size is asked without moving";
    close(file);
    // The carriage returns come back as they were written, so neither reading nor writing may
    // translate line ends.
    EXPECT_EQ(world_->bytes("DATA.DAT"), "0 9\r\n1 3\r\n2 4\r\n");
}

// The cut the units make after a refused write, and the replace mode's cut
// to empty: the file ends at the position, which stays where it was.
TEST_F(PlatformContract, CutBacksEndTheFileAtThePosition) {
    world_->put("KORVANTE.LOG", "older run\r\nhalf a rec");
    const platform::Handle file = open("KORVANTE.LOG", Creation::open_or_create);
    std::uint32_t error = 0;
    // "older run" and its line end take 11 bytes, so the cut drops the 10 bytes of "half a rec"
    // and leaves a whole record.
    ASSERT_TRUE(platform::seek(file, 11, error));
    ASSERT_TRUE(platform::set_end_of_file(file, error));
    EXPECT_EQ(position(file), 11);
    std::int64_t size = 0;
    ASSERT_TRUE(platform::file_size(file, size, error));
    EXPECT_EQ(size, 11);
    std::size_t written = 0;
    // No seek is needed before this write: the cut left the position at 11, which is now also the
    // end.
    ASSERT_TRUE(platform::write_all(file, "new\r\n", 5, written, error));
    close(file);
    EXPECT_EQ(world_->bytes("KORVANTE.LOG"), "older run\r\nnew\r\n");

    const platform::Handle results = open("KORVANTE.LOG", Creation::open_or_create);
    EXPECT_EQ(position(results), 0) << "an open starts at the beginning and keeps the bytes";
    // The position is still 0 after the open, so ending the file there empties it.
    ASSERT_TRUE(platform::set_end_of_file(results, error));
    close(results);
    EXPECT_EQ(world_->bytes("KORVANTE.LOG"), "");

    // Created when missing, empty.
    close(open("RESULTS.DAT", Creation::open_or_create));
    EXPECT_EQ(world_->bytes("RESULTS.DAT"), "");
}

// A file written afresh (the plot tool's image) holds only what is written
// to it: an older, longer file is emptied first, a missing one made.
TEST_F(PlatformContract, AFileWrittenAfreshHoldsOnlyItsNewBytes) {
    world_->put("RESULTS.DAT", "an older and longer image\r\n");
    // The first name goes through the emptying of an existing file, the second through the making
    // of a missing one. Without the emptying, 6 new bytes over the 27 old ones would leave 21 of
    // them behind.
    for (const char* name : {"RESULTS.DAT", "KORVANTE.LOG"}) {
        std::uint32_t error = 0;
        const platform::Handle image = platform::create_for_writing(path(name).c_str(), error);
        ASSERT_NE(image, platform::kInvalidHandle) << name;
        EXPECT_EQ(position(image), 0) << name;
        std::size_t written = 0;
        ASSERT_TRUE(platform::write_all(image, "<svg/>", 6, written, error)) << name;
        close(image);
        EXPECT_EQ(world_->bytes(name), "<svg/>") << name;
    }
    std::uint32_t error = 0;
    // Only the file itself may be created; a missing directory on its path is a refusal with the
    // platform's number.
    EXPECT_EQ(platform::create_for_writing(path("NODIR/RESULTS.DAT").c_str(), error),
              platform::kInvalidHandle);
    EXPECT_EQ(error, world_->errors().path_not_found);
}

// Others may read a file a connection holds, never connect to it as well;
// looking at it takes no share and is never refused.
TEST_F(PlatformContract, AHeldFileRefusesASecondConnectionButNotALook) {
    world_->put("DATA.DAT", "1 2\r\n");
    const platform::Handle held = open("DATA.DAT", Creation::existing_only);
    // Both opens come from this one process, so the sharing rule must hold between handles. A lock
    // owned by the process as a whole, such as a POSIX fcntl record lock, would let the second one
    // through.
    const platform::OpenResult second =
        platform::open_file(path("DATA.DAT").c_str(), Creation::existing_only);
    EXPECT_EQ(second.cause, OpenCause::sharing_violation);
    EXPECT_EQ(second.error, world_->errors().sharing);
    const platform::OpenResult look = platform::open_to_inspect(path("DATA.DAT").c_str());
    ASSERT_EQ(look.cause, OpenCause::ok);
    // The look is read-only although the file itself may be written.
    EXPECT_TRUE(look.read_only);
    EXPECT_EQ(read_some(look.handle, 16), "1 2\r\n");
    close(look.handle);
    close(held);
    // The helper expects the open to succeed, which shows that closing the first connection
    // released its share.
    close(open("DATA.DAT", Creation::existing_only));
}

TEST_F(PlatformContract, AReadOnlyFileIsConnectedForReadingAndRefusesWritesAndCuts) {
    if (!world_->put_read_only("RESULTS.DAT", "old results\r\n"))
        GTEST_SKIP() << "this process writes every file (run as a user whom permission bits hold back)";
    const platform::OpenResult opened =
        platform::open_file(path("RESULTS.DAT").c_str(), Creation::open_or_create);
    ASSERT_EQ(opened.cause, OpenCause::ok);
    // An open that asks for a writable file falls back to reading here and still reports ok, so a
    // caller learns of it only from this flag.
    EXPECT_TRUE(opened.read_only);
    EXPECT_EQ(read_some(opened.handle, 4), "old ");
    std::uint32_t error = 0;
    // The 9 must be overwritten: a refused write has to report 0 bytes, not leave the count as it
    // was.
    std::size_t written = 9;
    EXPECT_FALSE(platform::write_all(opened.handle, "new", 3, written, error));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(error, world_->errors().access_denied);
    // The read left the position at 4. From 0, a cut that slipped through would empty the file,
    // and the last check would show it.
    ASSERT_TRUE(platform::seek(opened.handle, 0, error));
    // Cleared so that the number left by the refused write cannot satisfy the check after the cut.
    error = 0;
    EXPECT_FALSE(platform::set_end_of_file(opened.handle, error));
    EXPECT_EQ(error, world_->errors().access_denied);
    close(opened.handle);
    EXPECT_EQ(world_->bytes("RESULTS.DAT"), "old results\r\n");
}

// A planned failure fails the one call it names, after the calls it lets
// pass, doing nothing; the standard streams are never failed; a refused close
// still lets go of the handle, so the file can be connected again.
TEST_F(PlatformContract, APlannedFailureFailsOnlyItsCallAndDoesNothing) {
    const platform::Handle file = open("RESULTS.DAT", Creation::open_or_create);
    // The tests only check that this number comes back unchanged, so one value serves every
    // platform.
    constexpr std::uint32_t kPlanned = 28;
    std::uint32_t error = 0;
    std::size_t written = 0;

    // The last argument is how many calls to let pass: "ab" is written, "cd" fails, and "ef" is
    // written because the plan is then used up. The empty write to standard error between them
    // does not count as the call let pass.
    platform::plan_file_failure(FileCall::write, kPlanned, 1);
    EXPECT_TRUE(platform::write_all(platform::standard_error(), "", 0, written, error));
    EXPECT_TRUE(platform::write_all(file, "ab", 2, written, error));
    EXPECT_FALSE(platform::write_all(file, "cd", 2, written, error));
    EXPECT_EQ(error, kPlanned);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(platform::write_all(file, "ef", 2, written, error));

    // With no count given, the very next positioning fails.
    platform::plan_file_failure(FileCall::seek, kPlanned);
    error = 0;
    EXPECT_FALSE(platform::seek(file, 1, error));
    EXPECT_EQ(error, kPlanned);
    // The position is 4 after "ab" and "ef". This query succeeds only because the refused seek has
    // already used up the plan, which would otherwise have failed the query instead.
    EXPECT_EQ(position(file), 4) << "the refused positioning moved the file";
    // Asking for the position counts as a seek call too, so the same kind of plan refuses it.
    platform::plan_file_failure(FileCall::seek, kPlanned);
    std::int64_t at = -1;
    EXPECT_FALSE(platform::position(file, at, error));

    // The file stands at its end, where a read would deliver nothing; from 0, the later read of
    // "a" can show that the refused one did not move. The seek comes before the read plan is set.
    ASSERT_TRUE(platform::seek(file, 0, error));
    platform::plan_file_failure(FileCall::read, kPlanned);
    char byte = 0;
    std::size_t delivered = 9;
    error = 0;
    EXPECT_FALSE(platform::read(file, &byte, 1, delivered, error));
    EXPECT_EQ(error, kPlanned);
    EXPECT_EQ(delivered, 0u);
    EXPECT_EQ(read_some(file, 1), "a") << "the refused read moved the file";

    platform::plan_file_failure(FileCall::close, kPlanned);
    error = 0;
    EXPECT_FALSE(platform::close(file, error));
    EXPECT_EQ(error, kPlanned);
    EXPECT_EQ(world_->bytes("RESULTS.DAT"), "abef");
    // A handle still held after the refused close would make this second connection a sharing
    // violation.
    close(open("RESULTS.DAT", Creation::open_or_create));
}

// A connection that writes at the end does so wherever its position stands,
// and is left after its bytes; back at its position, it writes there.
TEST_F(PlatformContract, WritesAtTheEndLandThereUntilThePlaceChanges) {
    world_->put("KORVANTE.LOG", "old\r\n");
    const platform::OpenResult opened = platform::open_file(
        path("KORVANTE.LOG").c_str(), Creation::open_or_create, platform::WritePlace::at_end);
    ASSERT_EQ(opened.cause, OpenCause::ok);
    std::uint32_t error = 0;
    std::size_t written = 0;
    // Position 1 must have no effect on the write: the 5 new bytes go behind the 5 old ones, which
    // leaves the position at 10.
    ASSERT_TRUE(platform::seek(opened.handle, 1, error));
    ASSERT_TRUE(platform::write_all(opened.handle, "new\r\n", 5, written, error));
    EXPECT_EQ(position(opened.handle), 10);
    // From here on the position counts again, so after the seek to 0 "OLD" replaces the first
    // three bytes and the file keeps its length.
    ASSERT_TRUE(platform::set_write_place(opened.handle, platform::WritePlace::at_position, error));
    ASSERT_TRUE(platform::seek(opened.handle, 0, error));
    ASSERT_TRUE(platform::write_all(opened.handle, "OLD", 3, written, error));
    EXPECT_EQ(position(opened.handle), 3);
    close(opened.handle);
    EXPECT_EQ(world_->bytes("KORVANTE.LOG"), "OLD\r\nnew\r\n");
}

// An append handle writes at the end, wherever another connection left it.
TEST_F(PlatformContract, AnAppendHandleWritesAtTheEnd) {
    world_->put("DIAGNOSTICS.LOG", "first\r\n");
    const platform::Handle log = platform::open_append(path("DIAGNOSTICS.LOG").c_str());
    // open_append returns a bare handle with no cause or number, so comparing it with
    // kInvalidHandle is the only way to see a refusal.
    ASSERT_NE(log, platform::kInvalidHandle);
    std::uint32_t error = 0;
    std::size_t written = 0;
    ASSERT_TRUE(platform::write_all(log, "second\r\n", 8, written, error));
    close(log);
    EXPECT_EQ(world_->bytes("DIAGNOSTICS.LOG"), "first\r\nsecond\r\n");
    EXPECT_EQ(platform::open_append(path("NODIR/DIAGNOSTICS.LOG").c_str()), platform::kInvalidHandle);
}

// The name a unit keeps: made absolute, "." and ".." folded by their letters,
// refused rather than cut when it does not fit.
TEST_F(PlatformContract, FullPathsFoldDotsAndAreNeverCut) {
    world_->make_directory("sub");
    char plain[512];
    char dotted[512];
    const std::size_t plain_length = platform::full_path(path("NODI.DAT").c_str(), plain, sizeof plain);
    ASSERT_GT(plain_length, 0u);
    // The name must come back unchanged, which relies on the World giving paths that are already
    // absolute and free of dots.
    EXPECT_EQ(std::string(plain, plain_length), path("NODI.DAT"));
    // The ".." takes away "sub" and the "." disappears, so the detour ends at the same name as the
    // plain path.
    const std::string detour = path("sub") + "/.././NODI.DAT";
    // The call fills dotted while the constructor's arguments are evaluated, so the text is there
    // before the string copies it.
    EXPECT_EQ(std::string(dotted, platform::full_path(detour.c_str(), dotted, sizeof dotted)),
              path("NODI.DAT"));
    // The room has to include the terminator: a capacity equal to the length gives 0, and one more
    // byte gives the whole name.
    EXPECT_EQ(platform::full_path(path("NODI.DAT").c_str(), plain, plain_length), 0u);
    EXPECT_EQ(platform::full_path(path("NODI.DAT").c_str(), plain, plain_length + 1), plain_length);
}

TEST_F(PlatformContract, ErrorTextsEndWithALineEnd) {
    char text[256];
    const std::size_t length = platform::error_text(world_->errors().file_not_found, text, sizeof text);
    // The next check steps back two characters from the end, so the length has to be known to
    // allow it.
    ASSERT_GT(length, 2u);
    EXPECT_EQ(std::string(text + length - 2, 2), "\r\n");
    EXPECT_EQ(text[length], '\0');
    // Cut to the room there is, the line end kept.
    EXPECT_EQ(platform::error_text(world_->errors().file_not_found, text, 6), 5u);
    // A room of 6 holds 5 characters and the terminator: three of the message, then the line end
    // at 3 and 4.
    EXPECT_EQ(std::string(text + 3, 2), "\r\n");
}

// A refusal of the directories' calls: false (or no handle) with the
// platform's number; the numbers themselves are each platform's own.
TEST_F(PlatformContract, EnteringADirectoryMakesItTheOneNamesAreRelativeTo) {
    world_->make_directory("SUB");
    world_->put("SUB/inner.txt", "inside");
    world_->put("afile", "not a directory");
    std::uint32_t error = 0;
    // The current directory belongs to the process, not to the fixture, so it outlives the test
    // unless the test goes back.
    ASSERT_TRUE(platform::change_directory(path("SUB").c_str(), error));
    const platform::OpenResult inner = platform::open_to_inspect("inner.txt");
    ASSERT_EQ(inner.cause, OpenCause::ok);
    EXPECT_EQ(read_some(inner.handle, 16), "inside");
    close(inner.handle);

    // A missing directory, a plain file and a name below a missing directory; only a nonzero
    // number is asked for, since platforms differ in which one they give.
    for (const char* refused : {"NONE", "afile", "NONE/deeper"}) {
        error = 0;
        EXPECT_FALSE(platform::change_directory(path(refused).c_str(), error)) << refused;
        EXPECT_NE(error, 0u) << refused;
    }
    // A refusal leaves the current directory where it was.
    const platform::OpenResult again = platform::open_to_inspect("inner.txt");
    // A failure here does not end the test, so the return to the case's directory below still
    // runs; the close is made only if there is a handle.
    EXPECT_EQ(again.cause, OpenCause::ok);
    if (again.cause == OpenCause::ok) close(again.handle);
    // The empty name stands for the case's own directory.
    EXPECT_TRUE(platform::change_directory(path("").c_str(), error));
}

TEST_F(PlatformContract, ANewFileNeverTakesThePlaceOfAnythingThere) {
    world_->make_directory("ADIR");
    std::uint32_t error = 0;
    const platform::Handle fresh = platform::create_new_file(path("new.txt").c_str(), error);
    ASSERT_NE(fresh, platform::kInvalidHandle);
    std::size_t written = 0;
    EXPECT_TRUE(platform::write_all(fresh, "abc", 3, written, error));
    close(fresh);
    EXPECT_EQ(world_->bytes("new.txt"), "abc");

    // An existing file, a directory and a missing parent are all refused, and the first must also
    // keep its bytes, as the check after the loop shows.
    for (const char* refused : {"new.txt", "ADIR", "NONE/new.txt"}) {
        error = 0;
        EXPECT_EQ(platform::create_new_file(path(refused).c_str(), error), platform::kInvalidHandle)
            << refused;
        EXPECT_NE(error, 0u) << refused;
    }
    EXPECT_EQ(world_->bytes("new.txt"), "abc");
}

TEST_F(PlatformContract, AReplacementTakesThePlaceOfTheOldFileInOneStep) {
    world_->put("old.txt", "old bytes");
    world_->put("fresh.txt", "new bytes");
    std::uint32_t error = 0;
    // The source comes first and the target second; afterwards the source's name is gone and the
    // target holds its bytes.
    ASSERT_TRUE(platform::replace_file(path("fresh.txt").c_str(), path("old.txt").c_str(), error));
    EXPECT_EQ(world_->bytes("old.txt"), "new bytes");
    EXPECT_EQ(platform::open_to_inspect(path("fresh.txt").c_str()).cause, OpenCause::not_found);
    // Onto no file at all, it is a move.
    ASSERT_TRUE(platform::replace_file(path("old.txt").c_str(), path("moved.txt").c_str(), error));
    EXPECT_EQ(world_->bytes("moved.txt"), "new bytes");

    error = 0;
    // The missing source must be noticed before the target is touched, or moved.txt would be lost
    // to a replacement that never came.
    EXPECT_FALSE(platform::replace_file(path("gone.txt").c_str(), path("moved.txt").c_str(), error));
    EXPECT_NE(error, 0u);
    EXPECT_EQ(world_->bytes("moved.txt"), "new bytes");

    EXPECT_TRUE(platform::remove_file(path("moved.txt").c_str(), error));
    EXPECT_EQ(platform::open_to_inspect(path("moved.txt").c_str()).cause, OpenCause::not_found);
    error = 0;
    // Removing a name that is no longer there is a failure with a number, not a silent success.
    EXPECT_FALSE(platform::remove_file(path("moved.txt").c_str(), error));
    EXPECT_NE(error, 0u);
}

// The calls of a repair: a regular file opened and described, a second name
// complete at once and refused over anything there, a move that never takes
// a name already held, and what holds a name.
TEST_F(PlatformContract, ARepairsCallsKeepWhatIsThere) {
    world_->make_directory("ADIR");
    world_->put("input.txt", "the original");
    world_->put("taken.txt", "kept");
    platform::FileFacts facts;
    platform::RepairOpen cause{};
    std::uint32_t error = 0;
    const platform::Handle input =
        platform::open_regular_file(path("input.txt").c_str(), facts, cause, error);
    ASSERT_NE(input, platform::kInvalidHandle);
    EXPECT_EQ(cause, platform::RepairOpen::ok);
    // "the original" is 12 bytes long.
    EXPECT_EQ(facts.size, 12);
    EXPECT_EQ(read_some(input, 64), "the original");
    close(input);
    EXPECT_EQ(platform::open_regular_file(path("ADIR").c_str(), facts, cause, error),
              platform::kInvalidHandle);
    EXPECT_EQ(cause, platform::RepairOpen::directory);
    EXPECT_EQ(platform::open_regular_file(path("none.txt").c_str(), facts, cause, error),
              platform::kInvalidHandle);
    EXPECT_EQ(cause, platform::RepairOpen::not_found);

    // The link adds a second name and leaves the first in place, which the refusals and the move
    // below still use as their source.
    ASSERT_TRUE(platform::link_file(path("input.txt").c_str(), path("input.txt.orig").c_str(), error));
    EXPECT_EQ(world_->bytes("input.txt.orig"), "the original");
    for (const char* refused : {"taken.txt", "ADIR"}) {
        // Neither call may replace a file or a directory, and the source has to survive all four
        // refusals for the move that follows.
        EXPECT_FALSE(platform::link_file(path("input.txt").c_str(), path(refused).c_str(), error)) << refused;
        EXPECT_FALSE(platform::move_to_new_name(path("input.txt").c_str(), path(refused).c_str(), error))
            << refused;
    }
    EXPECT_EQ(world_->bytes("taken.txt"), "kept");
    ASSERT_TRUE(platform::move_to_new_name(path("input.txt").c_str(), path("moved.txt").c_str(), error));
    EXPECT_EQ(world_->bytes("moved.txt"), "the original");

    // After the move the new name holds a regular file, the old one nothing, and a directory
    // counts as something else.
    EXPECT_EQ(platform::name_holder(path("moved.txt").c_str(), 0), platform::NameHolder::own_regular_file);
    EXPECT_EQ(platform::name_holder(path("input.txt").c_str(), 0), platform::NameHolder::nothing);
    EXPECT_EQ(platform::name_holder(path("ADIR").c_str(), 0), platform::NameHolder::something_else);

    const platform::Handle fresh = platform::create_new_file(path("fresh.txt").c_str(), error);
    ASSERT_NE(fresh, platform::kInvalidHandle);
    std::size_t written = 0;
    EXPECT_TRUE(platform::write_all(fresh, "abc", 3, written, error));
    // The facts are applied through the open handle before the sync, so the sync covers them along
    // with the bytes.
    EXPECT_TRUE(platform::keep_facts(fresh, facts, error));
    EXPECT_TRUE(platform::sync_file(fresh, error));
    close(fresh);
    // On POSIX systems, syncing a file does not ensure that its directory entry has reached the
    // disk; that takes a sync of the directory as well.
    EXPECT_TRUE(platform::sync_directory(path("").c_str(), error));
    EXPECT_EQ(world_->bytes("fresh.txt"), "abc");
}

}  // namespace
