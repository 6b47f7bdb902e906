// Refused writes, refused connections and a vanished working directory, each
// on the real binary, with what must survive.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include <string>
#include <vector>

#include "run_program.h"

namespace reliability {
namespace {

// Three data points and two abscissae make the five point records counted in the log below, so
// adding a line to either string changes the record count that the first test asserts.
const std::string kData = "0 1\n1 3\n2 9\n";
const std::string kNodes = "1.5\n2\n";

void write_inputs(const ScratchDirectory& directory) {
    write_file(directory / "DATA.DAT", kData);
    write_file(directory / "NODI.DAT", kNodes);
}

// What one undisturbed run of the two input files writes.
struct Reference {
    std::string log;  // one run record
    std::string results;
};

// One undisturbed run first, for the tests that compare against it.
class AgainstAnUndisturbedRun : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this extra run happens once per
    // test. A fatal failure here keeps the test body from starting, so no test compares against an
    // empty reference.
    void SetUp() override {
        ScratchDirectory directory;
        write_inputs(directory);
        const Outcome outcome = run(directory.path());
        ASSERT_TRUE(outcome.exited && outcome.status == 0) << outcome.err;
        reference_ = {read_file(directory / "KORVANTE.LOG"), read_file(directory / "RESULTS.DAT")};
    }
    const Reference& reference() const { return reference_; }

private:
    Reference reference_;
};

using RefusedWrite = AgainstAnUndisturbedRun;
using RefusedConnection = AgainstAnUndisturbedRun;
using WorkingDirectory = AgainstAnUndisturbedRun;

// The ends of the run record's records: offset after each CR LF.
std::vector<std::size_t> record_ends(const std::string& text) {
    std::vector<std::size_t> ends;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ends.push_back(at + 2);
    return ends;
}

// The run record cut to the whole records that fit into `room` bytes.
std::string whole_records_within(const std::string& record, std::size_t room) {
    // Stays 0 when not even the first record fits, which makes the result an empty string. Because
    // the ends ascend, the last one that passes the test is the largest: with ends at 10, 25 and
    // 40 and a room of 30, the first 25 bytes are kept.
    std::size_t keep = 0;
    for (std::size_t end : record_ends(record)) {
        if (end <= room) keep = end;
    }
    return record.substr(0, keep);
}

// A refused write takes back the whole run record: the log is a sequence of
// whole run records, and a log that ended with an end-of-file mark (which the
// first record replaces) gets its mark back, byte for byte as it was found.
TEST_F(RefusedWrite, LogCutBackToWhereTheRunRecordBeganAtEveryLimit) {
    const Reference& ref = reference();
    ASSERT_EQ(record_ends(ref.log).size(), 9u);  // header, 2 counts, 5 points, closing record
    std::vector<std::size_t> rooms;
    for (std::size_t room = 0; room < ref.log.size(); room += 7) rooms.push_back(room);
    for (std::size_t end : record_ends(ref.log)) {
        rooms.push_back(end - 1);
        if (end < ref.log.size()) rooms.push_back(end);
        rooms.push_back(end + 1);
    }
    rooms.push_back(1);
    rooms.push_back(2);
    for (const std::string mark : {"", "\x1A\r\n"}) {
        for (const char* buffered : {"FORT_BUFFERED=FALSE", "FORT_BUFFERED=TRUE"}) {
            for (std::size_t room : rooms) {
                if (room >= ref.log.size()) continue;
                ScratchDirectory directory;
                write_inputs(directory);
                // A first run's record is already in the log; this run's begins
                // after it, on the mark if there is one.
                const std::string before = ref.log + mark;
                write_file(directory / "KORVANTE.LOG", before);
                Faults faults;
                faults.env = {buffered};
                faults.file_size_limit = ref.log.size() + room;
                const Outcome outcome = run(directory.path(), faults);
                const std::string context =
                    std::string(buffered) + ", room " + std::to_string(room) + (mark.empty() ? "" : ", mark");
                EXPECT_TRUE(outcome.exited) << context;
                EXPECT_EQ(outcome.status, 38) << context;
                EXPECT_EQ(outcome.err.rfind("forrtl: File too large\r\n" +
                                                severe_line(38, "error during write, unit 10, file " +
                                                                    (directory / "KORVANTE.LOG").string()),
                                            0),
                          0u)
                    << context << "\n"
                    << outcome.err;
                EXPECT_EQ(read_file(directory / "KORVANTE.LOG"), before) << context;
                EXPECT_FALSE(fs::exists(directory / "RESULTS.DAT")) << context;
            }
        }
    }
}

TEST_F(RefusedWrite, LogThatJustFitsIsWrittenWhole) {
    const Reference& ref = reference();
    ScratchDirectory directory;
    write_inputs(directory);
    Faults faults;
    // The limit equals the log's length, the first value at which no write is refused and the
    // counterpart of the sweep above, which stops one byte lower. The limit holds for each file
    // separately, so the results have to fit under it too.
    faults.file_size_limit = ref.log.size();
    const Outcome outcome = run(directory.path(), faults);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(read_file(directory / "KORVANTE.LOG"), ref.log);
    EXPECT_EQ(read_file(directory / "RESULTS.DAT"), ref.results);
}

// A real full file system: a tmpfs of 64 KB with every page taken but the
// log's last one, which has room for only part of the new run record.
TEST_F(RefusedWrite, LogOnAFullFileSystemKeepsTheEarlierRunsOnly) {
    const Reference& ref = reference();
    ScratchDirectory outer;
    const fs::path mounted = outer / "small";
    fs::create_directory(mounted);
    if (mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    }
    struct Unmount {
        fs::path path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{mounted};

    // Earlier runs' records, ending a little before a page boundary.
    constexpr std::size_t kPage = 4096;
    std::string earlier;
    while (earlier.size() < kPage || kPage - earlier.size() % kPage >= ref.log.size()) earlier += ref.log;
    const std::size_t room = kPage - earlier.size() % kPage;
    // The refusal falls inside a record, not at its end.
    ASSERT_NE(whole_records_within(ref.log, room).size(), room);
    write_file(mounted / "DATA.DAT", kData);
    write_file(mounted / "NODI.DAT", kNodes);
    write_file(mounted / "KORVANTE.LOG", earlier);
    {
        // Take every page that is left.
        const int fd = ::open((mounted / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const std::string page(kPage, 'f');
        while (::write(fd, page.data(), page.size()) > 0) {}
        ::close(fd);
    }
    const Outcome outcome = run(mounted);
    EXPECT_EQ(outcome.status, 38);
    EXPECT_EQ(outcome.err.rfind("forrtl: No space left on device\r\n" +
                                    severe_line(38, "error during write, unit 10, file " +
                                                        (mounted / "KORVANTE.LOG").string()),
                                0),
              0u)
        << outcome.err;
    EXPECT_EQ(read_file(mounted / "KORVANTE.LOG"), earlier) << "room " << room;
    EXPECT_FALSE(fs::exists(mounted / "RESULTS.DAT"));
}

TEST_F(RefusedWrite, LogOnAFullDevice) {
    ScratchDirectory directory;
    write_inputs(directory);
    fs::create_symlink("/dev/full", directory / "KORVANTE.LOG");
    write_file(directory / "RESULTS.DAT", "an earlier run's results\r\n");
    const Outcome outcome = run(directory.path());
    EXPECT_EQ(outcome.status, 38);
    EXPECT_EQ(outcome.err.rfind("forrtl: No space left on device\r\n" +
                                    severe_line(38, "error during write, unit 10, file " +
                                                        (directory / "KORVANTE.LOG").string()),
                                0),
              0u)
        << outcome.err;
    EXPECT_EQ(read_file(directory / "RESULTS.DAT"), "an earlier run's results\r\n")
        << "a failed log leaves the results alone";
}

TEST_F(RefusedWrite, ResultsOnAFullDeviceAfterTheWholeLogRecord) {
    const Reference& ref = reference();
    ScratchDirectory directory;
    write_inputs(directory);
    fs::create_symlink("/dev/full", directory / "RESULTS.DAT");
    const Outcome outcome = run(directory.path());
    EXPECT_EQ(outcome.status, 38);
    // The refused write itself, not the opening: a device has no length to cut.
    EXPECT_EQ(outcome.err.rfind("forrtl: No space left on device\r\n" +
                                    severe_line(38, "error during write, unit 31, file " +
                                                        (directory / "RESULTS.DAT").string()),
                                0),
              0u)
        << outcome.err;
    EXPECT_EQ(read_file(directory / "KORVANTE.LOG"), ref.log);
}

TEST_F(RefusedWrite, ResultsOnTheNullDeviceIsASuccessfulRun) {
    const Reference& ref = reference();
    ScratchDirectory directory;
    write_inputs(directory);
    // The null device takes the bytes and keeps none, so there are no results to compare: the
    // status, the empty error output and the log have to show that the run succeeded.
    fs::create_symlink("/dev/null", directory / "RESULTS.DAT");
    const Outcome outcome = run(directory.path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(read_file(directory / "KORVANTE.LOG"), ref.log);
}

TEST_F(RefusedConnection, ReadOnlyResultsKeepsItsContents) {
    KORVANTE_SKIP_UNLESS_PRIVILEGES_CAN_BE_DROPPED();
    const Reference& ref = reference();
    ScratchDirectory directory;
    write_inputs(directory);
    write_file(directory / "RESULTS.DAT", "old contents\r\n");
    fs::permissions(directory / "RESULTS.DAT",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Faults faults;
    faults.unprivileged = true;
    const Outcome outcome = run(directory.path(), faults);
    EXPECT_EQ(outcome.status, 38);
    EXPECT_EQ(outcome.err.rfind(
                  "forrtl: Permission denied\r\n" + severe_line(38, "error during write, unit 31, file " +
                                                                        (directory / "RESULTS.DAT").string()),
                  0),
              0u)
        << outcome.err;
    EXPECT_EQ(read_file(directory / "RESULTS.DAT"), "old contents\r\n");
    EXPECT_EQ(read_file(directory / "KORVANTE.LOG"), ref.log);
}

TEST_F(RefusedConnection, DirectoryNamedResults) {
    KORVANTE_SKIP_UNLESS_PRIVILEGES_CAN_BE_DROPPED();
    const Reference& ref = reference();
    ScratchDirectory directory;
    write_inputs(directory);
    fs::create_directory(directory / "RESULTS.DAT");
    fs::permissions(directory / "RESULTS.DAT", fs::perms::all);
    Faults faults;
    faults.unprivileged = true;
    const Outcome outcome = run(directory.path(), faults);
    EXPECT_EQ(outcome.status, 9);
    EXPECT_EQ(first_line(outcome.err) + "\r\r\n",
              severe_line(9, "permission to access file denied, unit 31, file " +
                                 (directory / "RESULTS.DAT").string()));
    EXPECT_TRUE(fs::is_directory(directory / "RESULTS.DAT"));
    EXPECT_TRUE(fs::is_empty(directory / "RESULTS.DAT"));
    EXPECT_EQ(read_file(directory / "KORVANTE.LOG"), ref.log);
}

TEST_F(RefusedConnection, TooManyOpenFiles) {
    const Reference& ref = reference();
    {
        // One more is enough: the program holds one file at a time.
        ScratchDirectory directory;
        write_inputs(directory);
        Faults faults;
        faults.open_files_limit = 4;
        const Outcome outcome = run(directory.path(), faults);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(read_file(directory / "KORVANTE.LOG"), ref.log);
        EXPECT_EQ(read_file(directory / "RESULTS.DAT"), ref.results);
    }
    KORVANTE_SKIP_UNDER_EMULATION(
        "the emulator needs a descriptor of its own to start the program, "
        "so a limit of three leaves nothing to start it with");
    {
        // Standard input, output and error take the three descriptors allowed.
        ScratchDirectory directory;
        write_inputs(directory);
        Faults faults;
        faults.open_files_limit = 3;
        const Outcome outcome = run(directory.path(), faults);
        EXPECT_EQ(outcome.status, 30);
        EXPECT_EQ(outcome.err.rfind(
                      severe_line(30, "open failure, unit 11, file " + (directory / "DATA.DAT").string()), 0),
                  0u)
            << "no system text line for too many open files\n"
            << outcome.err;
        EXPECT_FALSE(fs::exists(directory / "KORVANTE.LOG"));
        EXPECT_FALSE(fs::exists(directory / "RESULTS.DAT"));
    }
}

TEST_F(WorkingDirectory, RemovedBeforeTheRunGivesFileNotFoundByItsName) {
    ScratchDirectory parent;
    const fs::path gone = parent / "gone";
    fs::create_directory(gone);
    Faults faults;
    faults.remove_directory = true;
    const Outcome outcome = run(gone, faults);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 29);
    // No full path can be had, so the name stays as the program gave it.
    EXPECT_EQ(first_line(outcome.err) + "\r\r\n", severe_line(29, "file not found, unit 11, file DATA.DAT"));
    // An empty parent shows that the directory really was removed and that the run neither
    // recreated it nor left a file beside it.
    EXPECT_TRUE(fs::is_empty(parent.path()));
}

TEST_F(WorkingDirectory, PathsLongerThanTheNameField) {
    const Reference& ref = reference();
    for (std::size_t length : {300u, 1000u}) {
        ScratchDirectory top;
        fs::path deep = top.path();
        while (deep.string().size() < length) deep /= std::string(60, 'd');
        fs::create_directories(deep);
        write_file(deep / "DATA.DAT", kData);
        write_file(deep / "NODI.DAT", kNodes);
        const Outcome good = run(deep);
        EXPECT_EQ(good.status, 0) << length << ": " << good.err;
        EXPECT_EQ(read_file(deep / "KORVANTE.LOG"), ref.log) << length;
        EXPECT_EQ(read_file(deep / "RESULTS.DAT"), ref.results) << length;

        // A full path over 256 characters is not kept: the diagnostic names
        // the file as the program gave it, never a cut path.
        fs::remove(deep / "NODI.DAT");
        const Outcome missing = run(deep);
        EXPECT_EQ(missing.status, 29) << length;
        EXPECT_EQ(first_line(missing.err) + "\r\r\n",
                  severe_line(29, "file not found, unit 21, file NODI.DAT"))
            << length;
    }
}

}  // namespace
}  // namespace reliability
