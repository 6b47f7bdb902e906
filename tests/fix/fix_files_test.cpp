// korvante --fix, the files: only a regular file of the user's is repaired,
// both repairs go in as one, and no failure, limit or stop at any point
// loses a file, leaves half of one, or keeps the next fix from its work.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fix/fix_mode.h"
#include "frame/platform_files.h"
#include "frame/platform_files_plan.h"
#include "lines/message_line.h"
#include "program/run_facts.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using harness::PrivateScratchDir;
using support::Outcome;

// Both files need a repair; NODI.DAT's decimal comma is one whatever DATA.DAT
// says, so that either file repaired alone still repairs the other.
const std::string kData = "x;y\n0;1\n1;2,5\n2;3\n";
const std::string kAbscissae = "# where\n0,5\n1,5\n";
const std::string kDataRepaired = "0 1\n1 2.5\n2 3\n";
const std::string kAbscissaeRepaired = "0.5\n1.5\n";
const std::vector<std::string> kInputs = {"DATA.DAT", "NODI.DAT"};
const std::vector<std::string> kRepaired = {"DATA.DAT", "DATA.DAT.orig", "NODI.DAT", "NODI.DAT.orig"};

void put_inputs(const PrivateScratchDir& directory) {
    directory.write(program::kDataFile, kData);
    directory.write(program::kAbscissaFile, kAbscissae);
}

// Both inputs byte for byte as before, and nothing beside them.
void expect_untouched(const PrivateScratchDir& directory, const std::string& what) {
    EXPECT_EQ(directory.read(program::kDataFile), kData) << what;
    EXPECT_EQ(directory.read(program::kAbscissaFile), kAbscissae) << what;
    EXPECT_EQ(harness::listing(directory.path()), kInputs) << what;
}

void expect_repaired(const PrivateScratchDir& directory, const std::string& what) {
    EXPECT_EQ(directory.read(program::kDataFile), kDataRepaired) << what;
    EXPECT_EQ(directory.read(program::kAbscissaFile), kAbscissaeRepaired) << what;
    EXPECT_EQ(directory.read("DATA.DAT.orig"), kData) << what;
    EXPECT_EQ(directory.read("NODI.DAT.orig"), kAbscissae) << what;
    EXPECT_EQ(harness::listing(directory.path()), kRepaired) << what;
}

Outcome fix(const PrivateScratchDir& directory, std::vector<support::Limit> limits = {}) {
    support::Launch launch;
    launch.argv = {KORVANTE_BINARY, "--fix"};
    launch.directory = directory.path();
    launch.limits = std::move(limits);
    // A write past the size limit is refused, not the end of the process.
    launch.ignored_signals = {SIGXFSZ};
    return support::run(launch);
}

// The current directory, entered for one in-process --fix and left again.
class InDirectory {
public:
    explicit InDirectory(const fs::path& directory)
        : before_(fs::current_path()) {
        fs::current_path(directory);
    }
    ~InDirectory() { fs::current_path(before_); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    fs::path before_;
};

struct InProcess {
    int status = -1;
    std::string out;
    std::string err;
    bool plan_left = false;  // the planned failure never came: the fix made fewer calls
};

// Where the file system gives no second name to a file, the original is
// kept by a copy: DATA.DAT's link is refused so, NODI.DAT's is not.
enum class Original { linked, copied };

InProcess fix_in_process(const PrivateScratchDir& directory, int failing_call, Original original) {
    InProcess result;
    const InDirectory entered(directory.path());
    if (original == Original::copied)
        frame::platform::plan_file_failure(frame::platform::FileCall::link, EPERM);
    frame::platform::plan_any_file_failure(EIO, failing_call);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result.status = program::run_fix_mode();
    result.out = testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    result.plan_left = frame::platform::any_file_failure_pending();
    frame::platform::clear_planned_file_failures();
    return result;
}

// Each call of a fix of both files refused in turn (an open, a read, a
// write, a flush, a link, a rename, a removal...): every file as before, no
// .orig, no temporary, status 1, what failed said, nothing told as fixed.
TEST(FixFiles, AFailedCallAnywhereLeavesBothFilesAsTheyWere) {
    for (const Original original : {Original::linked, Original::copied}) {
        int failed = 0;
        for (int k = 0;; ++k) {
            const std::string what = std::string(original == Original::linked ? "link" : "copy") + ", call " +
                                     std::to_string(k + 1) + " refused";
            PrivateScratchDir directory;
            put_inputs(directory);
            const InProcess fixed = fix_in_process(directory, k, original);
            if (fixed.plan_left) {
                // Past the fix's last call: the repair is made.
                EXPECT_EQ(fixed.status, 0) << what << "\n" << fixed.err;
                expect_repaired(directory, what);
                break;
            }
            ++failed;
            EXPECT_EQ(fixed.status, 1) << what;
            EXPECT_NE(fixed.err.find(std::string(program::system_error_text(EIO))), std::string::npos)
                << what << "\n"
                << fixed.err;
            EXPECT_EQ(fixed.err.find("fixed:"), std::string::npos) << what << "\n" << fixed.err;
            EXPECT_NE(fixed.out.find("nothing"), std::string::npos) << what << "\n" << fixed.out;
            expect_untouched(directory, what);
            ASSERT_LT(k, 200) << "a fix that never ends its calls";
        }
        // Reads, writes, flushes, links and renames of two files: far more than a few.
        EXPECT_GT(failed, 20);
    }
}

// A file-size limit at every byte up to the larger repair: each write that
// runs into it undoes the fix, and from the larger repair's size on the fix
// is made. The originals are kept by links, which write nothing.
TEST(FixFiles, AFileSizeLimitAtAnyByteLeavesBothFilesAsTheyWere) {
    const std::size_t larger = std::max(kDataRepaired.size(), kAbscissaeRepaired.size());
    for (std::size_t limit = 0; limit <= larger; ++limit) {
        const std::string what = "limit " + std::to_string(limit);
        PrivateScratchDir directory;
        put_inputs(directory);
        const Outcome fixed = fix(directory, {{RLIMIT_FSIZE, static_cast<rlim_t>(limit)}});
        if (limit == larger) {
            EXPECT_EQ(fixed.status, 0) << what << "\n" << fixed.err;
            expect_repaired(directory, what);
            continue;
        }
        EXPECT_EQ(fixed.status, 1) << what;
        EXPECT_NE(fixed.err.find("cannot write the repair"), std::string::npos) << what << "\n" << fixed.err;
        EXPECT_EQ(fixed.out, "nothing changed: both files are as they were\n") << what;
        expect_untouched(directory, what);
    }
}

// The calls a watched fix has made, and the one it is stopped at.
std::vector<frame::platform::FileCall> g_calls;
std::size_t g_stop_at = 0;

void follow(frame::platform::FileCall call) { g_calls.push_back(call); }

void stop_at_chosen_call(frame::platform::FileCall call) {
    follow(call);
    if (g_calls.size() == g_stop_at) ::raise(SIGKILL);
}

// A fix stopped dead at each of its calls in turn, as by a kill or a power
// cut (the bytes each call wrote are on the medium: every file is flushed
// before it takes a name). At every point each input is its original or its
// repair, never half and never gone; the next fix makes the repair without
// being held off by what the stopped one left, and a run then reads both.
TEST(FixFiles, AFixStoppedAtAnyCallLeavesNothingHalfAndTheNextFixFinishes) {
    for (const Original original : {Original::linked, Original::copied}) {
        int stopped = 0;
        for (int k = 0; k < 200; ++k) {
            const std::string what = std::string(original == Original::linked ? "link" : "copy") +
                                     ", stopped at call " + std::to_string(k + 1);
            PrivateScratchDir directory;
            put_inputs(directory);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (::chdir(directory.path().c_str()) != 0) ::_exit(100);
                if (original == Original::copied)
                    frame::platform::plan_file_failure(frame::platform::FileCall::link, EPERM);
                g_stop_at = static_cast<std::size_t>(k) + 1;
                frame::platform::watch_file_calls(stop_at_chosen_call);
                const int devnull = ::open("/dev/null", O_WRONLY);
                ::dup2(devnull, STDOUT_FILENO);
                ::dup2(devnull, STDERR_FILENO);
                ::_exit(program::run_fix_mode());
            }
            int wait_status = 0;
            ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
            if (WIFEXITED(wait_status)) {
                // Past the fix's last call: it ended, repaired.
                EXPECT_EQ(WEXITSTATUS(wait_status), 0) << what;
                expect_repaired(directory, what);
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGKILL) << what;
            ++stopped;
            const std::string data = directory.read(program::kDataFile);
            const std::string abscissae = directory.read(program::kAbscissaFile);
            EXPECT_TRUE(data == kData || data == kDataRepaired) << what << "\n" << data;
            EXPECT_TRUE(abscissae == kAbscissae || abscissae == kAbscissaeRepaired) << what << "\n"
                                                                                    << abscissae;

            const Outcome next = fix(directory);
            EXPECT_EQ(next.status, 0) << what << "\n" << next.err;
            expect_repaired(directory, what);
            const Outcome run = harness::run_korvante(directory.path());
            EXPECT_EQ(run.status, 0) << what << "\n" << run.err;
        }
        EXPECT_GT(stopped, 20);
    }
}

// A part the storage cannot take fails the buffer: nothing of it is kept,
// nothing after it is taken, and no copy of what is left is handed out.
TEST(Buffer, APartThatCannotBeHadFailsTheBuffer) {
    program::Buffer buffer;
    buffer.append("kept");
    // Longer than any allocation may be: refused before memory is asked for.
    const char* lie = "x";
    buffer.append(std::string_view(lie, static_cast<std::size_t>(PTRDIFF_MAX) + 1));
    EXPECT_TRUE(buffer.failed());
    buffer.append("more");
    EXPECT_EQ(std::string_view(buffer), "kept");
    EXPECT_EQ(buffer.copy(), nullptr);
    buffer.clear();
    EXPECT_FALSE(buffer.append("whole").failed());
    EXPECT_EQ(std::string_view(buffer), "whole");
}

// Only a regular file is read and repaired: a symlink (wherever it points,
// whoever planted it), a FIFO or a device is refused unread and stays what it
// is, and a name that holds NAME.orig without being a file keeps both files
// from being written.
TEST(FixFiles, OnlyARegularFileIsRepaired) {
    struct Case {
        const char* what;
        void (*arrange)(const PrivateScratchDir& directory, const PrivateScratchDir& elsewhere);
        std::string error;
    };
    const std::string symlink_refused =
        "DATA.DAT: error: a symbolic link: only a regular file is repaired; repair the file it names\n";
    const Case cases[] = {
        {"a symlink to a file in another directory",
         [](const PrivateScratchDir& directory, const PrivateScratchDir& elsewhere) {
             elsewhere.write("DATA.DAT", kData);
             fs::create_symlink(elsewhere / "DATA.DAT", directory / "DATA.DAT");
         },
         symlink_refused},
        {"a symlink to a device that never ends",
         [](const PrivateScratchDir& directory, const PrivateScratchDir&) {
             fs::create_symlink("/dev/zero", directory / "DATA.DAT");
         },
         symlink_refused},
        {"a FIFO",
         [](const PrivateScratchDir& directory, const PrivateScratchDir&) {
             ASSERT_EQ(::mkfifo((directory / "DATA.DAT").c_str(), 0600), 0);
         },
         "DATA.DAT: error: not a regular file (a device, a FIFO or a socket): left unread\n"},
        {"a dangling symlink as DATA.DAT.orig",
         [](const PrivateScratchDir& directory, const PrivateScratchDir&) {
             directory.write("DATA.DAT", kData);
             fs::create_symlink("nowhere", directory / "DATA.DAT.orig");
         },
         "DATA.DAT: error: DATA.DAT.orig exists already, from an earlier repair: move it away to repair "
         "again\n"},
    };
    for (const Case& c : cases) {
        PrivateScratchDir directory;
        PrivateScratchDir elsewhere;
        directory.write(program::kAbscissaFile, kAbscissae);
        c.arrange(directory, elsewhere);
        const auto before = harness::listing(directory.path());
        const fs::file_type kind = fs::symlink_status(directory / "DATA.DAT").type();
        const Outcome fixed = fix(directory);
        EXPECT_EQ(fixed.status, 1) << c.what;
        EXPECT_EQ(fixed.err, c.error) << c.what;
        EXPECT_EQ(fixed.out, "nothing written: a file cannot be repaired safely\n") << c.what;
        EXPECT_EQ(harness::listing(directory.path()), before) << c.what;
        EXPECT_EQ(directory.read(program::kAbscissaFile), kAbscissae) << c.what;
        // A symlink stays one, a FIFO a FIFO.
        EXPECT_EQ(fs::symlink_status(directory / "DATA.DAT").type(), kind) << c.what;
        if (elsewhere.has("DATA.DAT")) {
            EXPECT_EQ(elsewhere.read("DATA.DAT"), kData) << c.what;
            EXPECT_EQ(harness::listing(elsewhere.path()), std::vector<std::string>{"DATA.DAT"}) << c.what;
        }
    }
}

struct Ownership {
    uid_t owner;
    gid_t group;
    mode_t mode;
};

Ownership ownership_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return {info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777)};
}

void expect_ownership(const fs::path& path, const Ownership& wanted) {
    const Ownership found = ownership_of(path);
    EXPECT_EQ(found.owner, wanted.owner) << path;
    EXPECT_EQ(found.group, wanted.group) << path;
    EXPECT_EQ(found.mode, wanted.mode) << path;
}

// The repair and its .orig keep the original's owner, group and mode: root
// repairing another user's private file leaves it that user's, private.
TEST(FixFiles, TheRepairKeepsTheOwnerGroupAndMode) {
    PrivateScratchDir directory;
    put_inputs(directory);
    const bool root = ::geteuid() == 0;
    const Ownership data = {root ? support::kUnprivilegedUser : ::geteuid(),
                            root ? static_cast<gid_t>(support::kUnprivilegedUser) : ::getegid(), 0600};
    const Ownership abscissae = {::geteuid(), ::getegid(), 0640};
    ASSERT_EQ(::chown((directory / "DATA.DAT").c_str(), data.owner, data.group), 0);
    ASSERT_EQ(::chmod((directory / "DATA.DAT").c_str(), data.mode), 0);
    ASSERT_EQ(::chmod((directory / "NODI.DAT").c_str(), abscissae.mode), 0);
    for (const Original original : {Original::linked, Original::copied}) {
        SCOPED_TRACE(original == Original::linked ? "linked" : "copied");
        fs::remove(directory / "DATA.DAT.orig");
        fs::remove(directory / "NODI.DAT.orig");
        directory.write(program::kDataFile, kData);
        directory.write(program::kAbscissaFile, kAbscissae);
        const InProcess fixed = fix_in_process(directory, 1000, original);
        EXPECT_EQ(fixed.status, 0) << fixed.err;
        expect_repaired(directory, "");
        for (const char* name : {"DATA.DAT", "DATA.DAT.orig"}) expect_ownership(directory / name, data);
        for (const char* name : {"NODI.DAT", "NODI.DAT.orig"}) expect_ownership(directory / name, abscissae);
    }
    if (!root) GTEST_SKIP() << "the owner kept was this user's own: needs root to give a file to another";
}

// In a sticky directory that everyone may write, another user's symlink
// DATA.DAT to a file only root may read is refused: nothing of that file is
// read, copied or changed.
TEST(FixFiles, AnotherUsersSymlinkInASharedDirectoryIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant another user's symlink";
    PrivateScratchDir directory;
    PrivateScratchDir secret;
    ASSERT_EQ(::chmod(directory.path().c_str(), 01777), 0);
    secret.write("root-only", kData);
    ASSERT_EQ(::chmod((secret / "root-only").c_str(), 0600), 0);
    fs::create_symlink(secret / "root-only", directory / "DATA.DAT");
    ASSERT_EQ(
        ::lchown((directory / "DATA.DAT").c_str(), support::kUnprivilegedUser, support::kUnprivilegedUser),
        0);
    directory.write(program::kAbscissaFile, kAbscissae);
    const Ownership abscissae = ownership_of(directory / "NODI.DAT");
    const Outcome fixed = fix(directory);
    EXPECT_EQ(fixed.status, 1);
    EXPECT_EQ(
        fixed.err,
        "DATA.DAT: error: a symbolic link: only a regular file is repaired; repair the file it names\n");
    EXPECT_EQ(harness::listing(directory.path()), kInputs);
    EXPECT_EQ(secret.read("root-only"), kData);
    expect_ownership(secret / "root-only", {0, 0, 0600});
    expect_ownership(directory / "NODI.DAT", abscissae);
}

// Memory too short for the file and its repair: refused, nothing written,
// never a repair cut short. Under every limit from too little to read the
// file to enough for all, a fix is either refused with both files as they
// were or the whole repair.
TEST(FixFiles, AMemoryShortageRefusesTheRepair) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#endif
    PrivateScratchDir directory;
    // One point on a line padded to 40 MB: a repair a run then reads, so that
    // only the memory can refuse it.
    constexpr std::size_t kBytes = 40u << 20;
    std::string data = "1;2";
    data.resize(kBytes, ' ');
    data += "\n";
    directory.write(program::kDataFile, data);
    directory.write(program::kAbscissaFile, "1\n");
    KORVANTE_SKIP_UNDER_EMULATION("the emulator does not pass an address-space limit on to the host");
    int refused = 0;
    int repaired = 0;
    for (rlim_t limit = rlim_t{32u << 20}; limit <= rlim_t{160u << 20}; limit += rlim_t{16u << 20}) {
        const Outcome fixed = fix(directory, {{RLIMIT_AS, limit}});
        if (fixed.status == 0) {
            ++repaired;
            EXPECT_EQ(fixed.err, "DATA.DAT:1: fixed: semicolons as separators made blanks\n") << limit;
            EXPECT_EQ(directory.read(program::kDataFile), "1 2\n") << limit;
            EXPECT_EQ(directory.read("DATA.DAT.orig"), data) << limit;
            // The next limit starts from the export again.
            std::filesystem::remove(directory.path() / "DATA.DAT.orig");
            directory.write(program::kDataFile, data);
            continue;
        }
        ++refused;
        EXPECT_EQ(fixed.status, 1) << limit << "\n" << fixed.err;
        EXPECT_EQ(fixed.err.find("fixed:"), std::string::npos) << limit;
        EXPECT_NE(fixed.err.find("DATA.DAT"), std::string::npos) << limit << "\n" << fixed.err;
        EXPECT_NE(fixed.err.find("memory"), std::string::npos) << limit << "\n" << fixed.err;
        EXPECT_EQ(fixed.out, "nothing written: a file cannot be repaired safely\n") << limit;
        EXPECT_EQ(harness::listing(directory.path()), kInputs) << limit;
        EXPECT_TRUE(directory.read(program::kDataFile) == data) << limit;
    }
    // The limits reach from too little to read the file to enough to repair it.
    EXPECT_GT(refused, 0);
    EXPECT_GT(repaired, 0);
}

// Before any repair takes its file's name, every file the fix wrote is
// flushed, both originals are kept, and the directory that holds them is
// flushed; after the last rename the directory is flushed again. A power
// loss then finds each original in its file or in its .orig.
TEST(FixFiles, EverythingIsOnTheMediumBeforeARepairTakesAName) {
    using frame::platform::FileCall;
    for (const Original original : {Original::linked, Original::copied}) {
        SCOPED_TRACE(original == Original::linked ? "linked" : "copied");
        PrivateScratchDir directory;
        put_inputs(directory);
        g_calls.clear();
        frame::platform::watch_file_calls(follow);
        const InProcess fixed = fix_in_process(directory, 1000, original);
        EXPECT_EQ(fixed.status, 0) << fixed.err;
        const std::vector<FileCall> calls = g_calls;
        const auto count = [&](FileCall kind, std::size_t from, std::size_t to) {
            return std::count(calls.begin() + static_cast<std::ptrdiff_t>(from),
                              calls.begin() + static_cast<std::ptrdiff_t>(to), kind);
        };
        std::vector<std::size_t> renames;
        for (std::size_t k = 0; k < calls.size(); ++k)
            if (calls[k] == FileCall::rename) renames.push_back(k);
        // The repairs' renames are the last two: a copied original is renamed before.
        ASSERT_GE(renames.size(), 2u);
        const std::size_t renames_from = renames[renames.size() - 2];
        const std::size_t writes = static_cast<std::size_t>(count(FileCall::write, 0, renames_from));
        const std::size_t written_before = original == Original::linked ? 2u : 3u;
        EXPECT_EQ(writes, written_before);
        EXPECT_EQ(count(FileCall::link, 0, calls.size()), 2);
        // Each written file flushed, then the directory, before the repairs' renames.
        const auto last_link =
            static_cast<std::size_t>(calls.rend() - std::find(calls.rbegin(), calls.rend(), FileCall::link));
        ASSERT_GE(renames_from, last_link);
        EXPECT_EQ(count(FileCall::sync, 0, renames_from), static_cast<std::ptrdiff_t>(written_before) + 1);
        EXPECT_EQ(count(FileCall::sync, last_link, renames_from), 1)
            << "the directory, after the last original";
        EXPECT_EQ(calls.back(), FileCall::sync) << "the directory, after the last rename";
        EXPECT_EQ(count(FileCall::rename, renames_from, calls.size()), 2);
    }
}

}  // namespace
