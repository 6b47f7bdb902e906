// korvante --check against real runs, for every way a run's files can end
// it: each case set up in a directory of its own, the check run, then the
// program. Where the check names an error, the run ends with the status it
// names and first prints the line its note names; where it warns or says
// nothing, the run ends normally.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "program/results.h"
#include "program/run_log.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using harness::Outcome;
using ScratchDir = harness::PrivateScratchDir;

// The run record of 3 data points and 1 abscissa, and its results.
constexpr std::size_t kLogBytes = 488;
constexpr std::size_t kResultsBytes = 32;

struct Ending {
    const char* what;
    std::function<void(const fs::path&)> arrange;
    std::string error;  // the check's first line, or empty: it names no error
    int check_status;
    int run_status;
    std::string fate;  // the summary's last line
    std::vector<support::Limit> limits = {};
    harness::Privileges privileges = harness::Privileges::as_is;
};

Outcome run_in(const fs::path& directory, const Ending& ending, bool check) {
    support::Launch launch;
    launch.argv = {KORVANTE_BINARY};
    if (check) launch.argv.push_back("--check");
    launch.directory = directory;
    launch.env = {"FOR_DISABLE_STACK_TRACE=1"};
    launch.limits = ending.limits;
    launch.unprivileged = ending.privileges == harness::Privileges::dropped;
    // Pipes: a file-size limit would refuse the streams' own bytes in files.
    launch.capture = support::Capture::pipes;
    return support::run(launch);
}

std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void arrange_inputs(const fs::path& directory) {
    harness::write_file(directory / "DATA.DAT", "0 1\n1 3\n2 9\n");
    harness::write_file(directory / "NODI.DAT", "1.5\n");
}

void expect_endings(const std::vector<Ending>& endings, const fs::path& directory = {}) {
    for (const Ending& ending : endings) {
        ScratchDir scratch(support::Access::everyone);
        const fs::path dir = directory.empty() ? scratch.path() : directory;
        arrange_inputs(dir);
        ending.arrange(dir);
        const Outcome checked = run_in(dir, ending, true);
        const Outcome run = run_in(dir, ending, false);
        EXPECT_EQ(checked.status, ending.check_status) << ending.what << "\n" << checked.err;
        EXPECT_EQ(run.status, ending.run_status) << ending.what << "\n" << run.err;
        EXPECT_EQ(checked.out.substr(checked.out.rfind('\n', checked.out.size() - 2) + 1), ending.fate + "\n")
            << ending.what;
        if (ending.error.empty()) {
            EXPECT_EQ(checked.err.find(": error: "), std::string::npos) << ending.what << "\n" << checked.err;
            EXPECT_EQ(run.err, "") << ending.what;
            continue;
        }
        const std::string file = ending.error.substr(0, ending.error.find(':'));
        // Both inputs are checked: the other one's messages may follow.
        const std::string said =
            ending.error + "\n" + file + ": note: a run's first message: " + first_line(run.err) + "\n";
        EXPECT_EQ(checked.err.substr(0, said.size()), said) << ending.what;
    }
}

std::string stops(int status, const char* how, const char* file) {
    return "a run stops with status " + std::to_string(status) + ": it cannot " + how + " " + file;
}

const std::string kNormally = "a run reads both files and runs normally";

// Holds a lock of `type` on `name` through an open file description of its
// own (a run's kind of lock), or a process lock, until the end of the test.
struct Held {
    std::vector<int> fds;
    ~Held() {
        for (int fd : fds) close(fd);
    }
    void lock(const fs::path& path, short type, int command) {
        const int fd = open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(fd, command, &lock), 0) << std::strerror(errno);
    }
    void whole_file_lock(const fs::path& path) {
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
    }
};

// The byte counts the check weighs are those a run writes, for any count of
// points and abscissae, none and the most included.
TEST(CheckEndings, TheRunsByteCountsAreTheBytesItWrites) {
    for (const auto& [points, abscissae] :
         {std::pair{0, 0}, std::pair{1, 0}, std::pair{3, 1}, std::pair{7, 12}, std::pair{100, 100}}) {
        SCOPED_TRACE(std::to_string(points) + " points, " + std::to_string(abscissae) + " abscissae");
        ScratchDir dir;
        std::string data;
        std::string nodes;
        for (int k = 0; k < points; ++k) data += std::to_string(k) + " -1.25E-7\n";
        for (int k = 0; k < abscissae; ++k) nodes += "-3.5E+30\n";
        harness::write_file(dir / "DATA.DAT", data);
        harness::write_file(dir / "NODI.DAT", nodes);
        const Outcome run = harness::run_korvante(dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(dir / "KORVANTE.LOG")),
                  program::run_record_bytes(points, abscissae));
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(dir / "RESULTS.DAT")),
                  program::results_bytes(abscissae));
    }
}

TEST(CheckEndings, LocksOnTheInputsAsARunMeetsThem) {
    Held held;
    const auto on = [&held](const char* name, short type, int command) {
        return [&held, name, type, command](const fs::path& dir) { held.lock(dir / name, type, command); };
    };
    const std::string kLocked =
        "another program holds a lock on it, which a run's open meets: a run stops with "
        "status 30";
    expect_endings({
        {"DATA.DAT read-locked", on("DATA.DAT", F_RDLCK, F_OFD_SETLK), "DATA.DAT: error: " + kLocked, 1, 30,
         stops(30, "open", "DATA.DAT")},
        {"NODI.DAT write-locked", on("NODI.DAT", F_WRLCK, F_OFD_SETLK), "NODI.DAT: error: " + kLocked, 1, 30,
         stops(30, "open", "NODI.DAT")},
        {"DATA.DAT under a process lock", on("DATA.DAT", F_RDLCK, F_SETLK), "DATA.DAT: error: " + kLocked, 1,
         30, stops(30, "open", "DATA.DAT")},
        {"both locked: DATA.DAT is opened first",
         [&](const fs::path& dir) {
             held.lock(dir / "NODI.DAT", F_WRLCK, F_OFD_SETLK);
             held.lock(dir / "DATA.DAT", F_WRLCK, F_OFD_SETLK);
         },
         "DATA.DAT: error: " + kLocked, 1, 30, stops(30, "open", "DATA.DAT")},
        // A whole-file lock of the other kind is not one a run's open meets.
        {"DATA.DAT under flock", [&](const fs::path& dir) { held.whole_file_lock(dir / "DATA.DAT"); }, "", 0,
         0, kNormally},
    });
}

TEST(CheckEndings, AReadOnlyInputMeetsOnlyAWriteLock) {
    KORVANTE_SKIP_UNLESS_PRIVILEGES_CAN_BE_DROPPED();
    Held held;
    const auto read_only_and = [&held](short type) {
        return [&held, type](const fs::path& dir) {
            fs::permissions(dir / "DATA.DAT",
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            held.lock(dir / "DATA.DAT", type, F_OFD_SETLK);
        };
    };
    const auto dropped = harness::Privileges::dropped;
    expect_endings({
        {"read-only, read-locked", read_only_and(F_RDLCK), "", 0, 0, kNormally, {}, dropped},
        {"read-only, write-locked",
         read_only_and(F_WRLCK),
         "DATA.DAT: error: another program holds a lock on it, which a run's open meets: a run stops with "
         "status 30",
         1,
         30,
         stops(30, "open", "DATA.DAT"),
         {},
         dropped},
    });
}

TEST(CheckEndings, TheFileSizeLimitAgainstTheBytesARunWrites) {
    const auto none = [](const fs::path&) {};
    const auto limit = [](rlim_t bytes) { return std::vector<support::Limit>{{RLIMIT_FSIZE, bytes}}; };
    expect_endings({
        {"no byte", none,
         "KORVANTE.LOG: error: a run writes 488 bytes, to an end at byte 488, past the file-size limit of 0 "
         "bytes: "
         "a run stops with status 38",
         1, 38, stops(38, "write", "KORVANTE.LOG"), limit(0)},
        {"one byte short of the log", none,
         "KORVANTE.LOG: error: a run writes 488 bytes, to an end at byte 488, past the file-size limit of "
         "487 "
         "bytes: a run stops with status 38",
         1, 38, stops(38, "write", "KORVANTE.LOG"), limit(kLogBytes - 1)},
        {"the log exactly", none, "", 0, 0, kNormally, limit(kLogBytes)},
        {"an earlier record in the log",
         [](const fs::path& dir) { harness::write_file(dir / "KORVANTE.LOG", std::string(100, 'x')); },
         "KORVANTE.LOG: error: a run writes 488 bytes, to an end at byte 588, past the file-size limit of "
         "587 "
         "bytes: a run stops with status 38",
         1, 38, stops(38, "write", "KORVANTE.LOG"), limit(kLogBytes + 99)},
        // The record starts on the mark, three bytes before the end.
        {"an end-of-file mark in the log",
         [](const fs::path& dir) {
             harness::write_file(dir / "KORVANTE.LOG", std::string(97, 'x') + "\x1A\r\n");
         },
         "", 0, 0, kNormally, limit(kLogBytes + 97)},
        {"RESULTS.DAT one byte short, the log a device",
         [](const fs::path& dir) { fs::create_symlink("/dev/null", dir / "KORVANTE.LOG"); },
         "RESULTS.DAT: error: a run writes 32 bytes, to an end at byte 32, past the file-size limit of 31 "
         "bytes: a "
         "run stops with status 38",
         1, 38, stops(38, "write", "RESULTS.DAT"), limit(kResultsBytes - 1)},
    });
}

TEST(CheckEndings, DevicesAndFifosAsTheyTakeWrites) {
    int reader = -1;
    const auto link = [](const char* name, const char* device) {
        return [name, device](const fs::path& dir) { fs::create_symlink(device, dir / name); };
    };
    const auto fifo = [](const char* name) {
        return [name](const fs::path& dir) { ASSERT_EQ(mkfifo((dir / name).c_str(), 0666), 0); };
    };
    expect_endings({
        {"the log on the full device", link("KORVANTE.LOG", "/dev/full"),
         "KORVANTE.LOG: error: a device that refuses every write: a run stops with status 38", 1, 38,
         stops(38, "write", "KORVANTE.LOG")},
        {"RESULTS.DAT on the full device", link("RESULTS.DAT", "/dev/full"),
         "RESULTS.DAT: error: a device that refuses every write: a run stops with status 38", 1, 38,
         stops(38, "write", "RESULTS.DAT")},
        {"both on the full device: the log is written first",
         [](const fs::path& dir) {
             fs::create_symlink("/dev/full", dir / "RESULTS.DAT");
             fs::create_symlink("/dev/full", dir / "KORVANTE.LOG");
         },
         "KORVANTE.LOG: error: a device that refuses every write: a run stops with status 38", 1, 38,
         stops(38, "write", "KORVANTE.LOG")},
        {"RESULTS.DAT on the null device", link("RESULTS.DAT", "/dev/null"), "", 0, 0, kNormally},
        // No abscissa: RESULTS.DAT is opened and closed, never written.
        {"RESULTS.DAT on the full device, no abscissa",
         [](const fs::path& dir) {
             harness::write_file(dir / "NODI.DAT", "");
             fs::create_symlink("/dev/full", dir / "RESULTS.DAT");
         },
         "", 0, 0, kNormally},
        {"the log a FIFO no program reads", fifo("KORVANTE.LOG"),
         "KORVANTE.LOG: error: a FIFO that no program reads: a run's first write is refused: a run stops "
         "with "
         "status 38",
         1, 38, stops(38, "write", "KORVANTE.LOG")},
        {"RESULTS.DAT a FIFO no program reads", fifo("RESULTS.DAT"),
         "RESULTS.DAT: error: a FIFO that no program reads: a run's first write is refused: a run stops with "
         "status 38",
         1, 38, stops(38, "write", "RESULTS.DAT")},
        // Its reader is this test: the run's bytes fit the pipe.
        {"RESULTS.DAT a FIFO this test reads",
         [&reader](const fs::path& dir) {
             ASSERT_EQ(mkfifo((dir / "RESULTS.DAT").c_str(), 0666), 0);
             reader = open((dir / "RESULTS.DAT").c_str(), O_RDONLY | O_NONBLOCK);
             ASSERT_GE(reader, 0);
         },
         "", 3, 0, "a run may end normally: see the warnings about its outputs"},
        {"the log a device whose answer is not known", link("KORVANTE.LOG", "/dev/urandom"), "", 3, 0,
         "a run may end normally: see the warnings about its outputs"},
    });
    close(reader);
}

// A reader of a FIFO still waiting in its open for a writer, started by a
// child that reads what comes and keeps it in `kept`.
class WaitingReader {
public:
    WaitingReader(const fs::path& fifo, const fs::path& kept) {
        pid_ = fork();
        if (pid_ == 0) {
            const int in = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
            const int out = open(kept.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            char bytes[4096];
            ssize_t got = 0;
            while (in >= 0 && out >= 0 && (got = read(in, bytes, sizeof bytes)) > 0) {
                if (write(out, bytes, static_cast<std::size_t>(got)) != got) break;
            }
            _exit(in >= 0 && out >= 0 && got == 0 ? 0 : 1);
        }
    }
    ~WaitingReader() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Whether the child waits in its open, asked until it does (5 s at most).
    bool waits_in_its_open() const {
        for (int tries = 0; tries < 500; ++tries) {
            if (harness::read_file("/proc/" + std::to_string(pid_) + "/wchan") == "wait_for_partner")
                return true;
            usleep(10000);
        }
        return false;
    }
    int status_when_done() {
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// The check looks for a FIFO's reader without opening it: an open, closed at
// once, would wake a reader waiting in its own open and leave it the end of
// its input, so that the run after the check would find no reader.
TEST(CheckEndings, NeverWakesAReaderWaitingOnAFifo) {
    // Emulated, a waiting reader's name is never seen: it would make every
    // FIFO the tests beside this one look at seem perhaps read.
    KORVANTE_SKIP_UNDER_EMULATION("the name an emulated process opens is not seen");
    ScratchDir scratch(support::Access::everyone);
    const fs::path dir = scratch.path();
    arrange_inputs(dir);
    ASSERT_EQ(mkfifo((dir / "RESULTS.DAT").c_str(), 0666), 0);
    WaitingReader reader(dir / "RESULTS.DAT", dir / "kept");
    ASSERT_TRUE(reader.waits_in_its_open());
    const Ending ending{"", [](const fs::path&) {}, "", 3, 0, ""};
    const Outcome checked = run_in(dir, ending, true);
    EXPECT_EQ(checked.status, 3) << checked.err;
    EXPECT_EQ(
        checked.err,
        "RESULTS.DAT: warning: a FIFO that a program may be waiting to open for reading: if one is, a run "
        "writes its 32 bytes to it; if not, a run's first write is refused and it stops with status 38\n");
    EXPECT_TRUE(reader.waits_in_its_open());
    const Outcome run = run_in(dir, ending, false);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(reader.status_when_done(), 0);
    EXPECT_EQ(harness::read_file(dir / "kept").size(), kResultsBytes);
}

// A reader waiting on another FIFO is no reader of this one: the name it
// opens tells them apart.
TEST(CheckEndings, AReaderWaitingOnAnotherFifoIsNoReader) {
    // An emulated reader's call is the host's, by the host's numbers: the
    // name it opens is not seen, and the check warns instead (as it would
    // about the FIFOs of the tests beside this one).
    KORVANTE_SKIP_UNDER_EMULATION("the name an emulated process opens is not seen");
    ScratchDir scratch(support::Access::everyone);
    const fs::path dir = scratch.path();
    ASSERT_EQ(mkfifo((dir / "other").c_str(), 0666), 0);
    WaitingReader reader(dir / "other", dir / "kept");
    ASSERT_TRUE(reader.waits_in_its_open());
    expect_endings(
        {{"RESULTS.DAT a FIFO no program reads, another FIFO's reader waiting",
          [](const fs::path& here) { ASSERT_EQ(mkfifo((here / "RESULTS.DAT").c_str(), 0666), 0); },
          "RESULTS.DAT: error: a FIFO that no program reads: a run's first write is refused: a run "
          "stops with status 38",
          1, 38, stops(38, "write", "RESULTS.DAT")}});
    // Its writer comes and goes: the reader sees the end of its input.
    close(open((dir / "other").c_str(), O_WRONLY | O_CLOEXEC));
    EXPECT_EQ(reader.status_when_done(), 0);
}

// A tmpfs of 64 KB, its pages taken but `free_pages`.
class SmallFileSystem {
public:
    static constexpr std::size_t kPage = 4096;
    explicit SmallFileSystem(const fs::path& at)
        : path_(at) {
        fs::create_directory(path_);
        mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0;
        if (!mounted_) why_ = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const fs::path& path() const { return path_; }
    void empty() const {
        for (const auto& entry : fs::directory_iterator(path_)) fs::remove(entry.path());
    }
    // Every page but `free_pages` taken by a file of its own.
    static void fill(const fs::path& dir, std::size_t free_pages) {
        const int fd = open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const std::string page(kPage, 'f');
        off_t size = 0;
        while (write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) size += kPage;
        ASSERT_EQ(ftruncate(fd, size - static_cast<off_t>(free_pages * kPage)), 0);
        close(fd);
    }

private:
    fs::path path_;
    bool mounted_ = false;
    std::string why_;
};

TEST(CheckEndings, TheRoomOfTheFileSystemAgainstTheBytesARunWrites) {
    ScratchDir outer;
    SmallFileSystem small(outer / "small");
    if (!small.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << small.why();
    const auto filled = [](std::size_t free_pages) {
        return [free_pages](const fs::path& dir) { SmallFileSystem::fill(dir, free_pages); };
    };
    const std::vector<Ending> endings = {
        {"no page for the log", filled(0),
         "KORVANTE.LOG: error: its file system has room for only 0 of the 488 bytes a run writes: a run "
         "stops with "
         "status 38",
         1, 38, stops(38, "write", "KORVANTE.LOG")},
        // The log's own page takes the record; RESULTS.DAT needs one more.
        {"no page for RESULTS.DAT",
         [](const fs::path& dir) {
             harness::write_file(dir / "KORVANTE.LOG", std::string(100, 'x'));
             SmallFileSystem::fill(dir, 0);
         },
         "RESULTS.DAT: error: its file system has room for only 0 of the 32 bytes a run writes: a run stops "
         "with "
         "status 38",
         1, 38, stops(38, "write", "RESULTS.DAT")},
        // An older RESULTS.DAT gives its page back when a run cuts it.
        {"RESULTS.DAT in its own page",
         [](const fs::path& dir) {
             harness::write_file(dir / "KORVANTE.LOG", std::string(100, 'x'));
             harness::write_file(dir / "RESULTS.DAT", "older\r\n");
             SmallFileSystem::fill(dir, 0);
         },
         "", 3, 0, "a run may end normally: see the warnings about its outputs"},
        // The log takes the one page RESULTS.DAT would need.
        {"one page for the two", filled(1),
         "RESULTS.DAT: error: its file system has room for only 0 of the 32 bytes a run writes: a run stops "
         "with "
         "status 38",
         1, 38, stops(38, "write", "RESULTS.DAT")},
        {"two pages to spare", filled(4), "", 3, 0,
         "a run may end normally: see the warnings about its outputs"},
        // Eight pages to spare are room enough to be sure of; a few bytes less are close.
        {"eight pages less 32 bytes to spare", filled(9), "", 3, 0,
         "a run may end normally: see the warnings about its outputs"},
        {"nine pages less 32 bytes to spare", filled(10), "", 0, 0, kNormally},
    };
    for (const Ending& ending : endings) {
        expect_endings({ending}, small.path());
        small.empty();
    }
}

}  // namespace
