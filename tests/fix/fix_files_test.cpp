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

void stop_here() { ::raise(SIGKILL); }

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
                frame::platform::plan_file_stop(stop_here, k);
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

}  // namespace
