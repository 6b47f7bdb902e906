// The scratch directories go whatever way a test process ends: with it when
// it exits, by the next test process when it was killed, and never with a
// forked child of it (a death test) that exits on its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

// The roots in `parent` made by process `pid`.
std::vector<fs::path> roots_of(const fs::path& parent, pid_t pid) {
    std::vector<fs::path> roots;
    for (const auto& entry : fs::directory_iterator(parent)) {
        if (support::owner_of_root(entry.path().filename().string()) == pid) roots.push_back(entry.path());
    }
    return roots;
}

const char kMadeMarker[] = "scratch directory made: ";

// The test a child process runs, registered only there (see main): makes
// scratch directories, one with a locked subdirectory, then fails, is killed
// or passes saying where the directory is, as KORVANTE_SCRATCH_END says.
class MakesDirectoriesThenEnds : public testing::Test {
public:
    void TestBody() override {
        support::ScratchDirectory locked;
        locked.write("DATA.DAT", "1 2\n");
        fs::create_directory(locked / "sub");
        fs::permissions(locked / "sub", fs::perms::none);
        const std::string end = std::getenv("KORVANTE_SCRATCH_END");
        if (end == "killed") raise(SIGKILL);
        if (end == "passed") {
            std::printf("%s%s\n", kMadeMarker, locked.path().c_str());
            return;
        }
        ADD_FAILURE() << "a failing test";
    }
};

// Runs that test in a new process with `tmpdir` as TMPDIR; its pid. With
// `clean`, the child inherits no other variable (nor any TMPDIR).
pid_t child_with_scratch_directories(const std::optional<std::string>& tmpdir, const std::string& end,
                                     support::Outcome& outcome, bool clean = false) {
    support::Launch launch;
    launch.argv = {fs::read_symlink("/proc/self/exe").string()};
    launch.env = {"KORVANTE_SCRATCH_END=" + end};
    if (tmpdir) launch.env.push_back("TMPDIR=" + *tmpdir);
    launch.clean_environment = clean;
    support::Child child(launch);
    const pid_t pid = child.pid();
    outcome = child.finish();
    return pid;
}

TEST(Scratch, AFailingTestLeavesNothing) {
    support::ScratchDirectory tmpdir;
    support::Outcome failed;
    child_with_scratch_directories(tmpdir.path().string(), "fail", failed);
    ASSERT_EQ(failed.status, 1) << failed.out << failed.err;
    EXPECT_TRUE(fs::is_empty(tmpdir.path()));
}

TEST(Scratch, RootOfAKilledProcessIsRemovedByTheNext) {
    support::ScratchDirectory tmpdir;
    support::Outcome killed;
    const pid_t child = child_with_scratch_directories(tmpdir.path().string(), "killed", killed);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
    ASSERT_EQ(roots_of(tmpdir.path(), child).size(), 1u);
    support::remove_stale_roots(tmpdir.path());
    EXPECT_TRUE(fs::is_empty(tmpdir.path()));
}

TEST(Scratch, RootsOfLiveProcessesAndOtherEntriesStay) {
    support::ScratchDirectory tmpdir;
    const std::vector<std::string> names = {
        "korvante-tests-" + std::to_string(getpid()) + "-abc123",  // this process
        "korvante-tests-1-abc123",                                 // init: alive
        "korvante-tests-x-abc123",
        "someone-else",
    };
    for (const std::string& name : names) fs::create_directory(tmpdir / name);
    support::remove_stale_roots(tmpdir.path());
    for (const std::string& name : names) EXPECT_TRUE(tmpdir.has(name)) << name;
}

TEST(Scratch, AForkedChildThatExitsLeavesTheParentsDirectories) {
    support::ScratchDirectory mine;
    mine.write("DATA.DAT", "1 2\n");
    const pid_t child = fork();
    if (child == 0) std::exit(0);  // runs the static destructors, as a death test's child does
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(mine.read("DATA.DAT"), "1 2\n");
    EXPECT_TRUE(fs::exists(support::ScratchRoot::path()));
}

// A child's directory lands in its own root, named after it, in the TMPDIR it
// was given, or in /tmp when that is empty or unset; the root goes with it.
TEST(Scratch, HonoursTmpdir) {
    support::ScratchDirectory given;
    const struct {
        const char* what;
        std::optional<std::string> tmpdir;
        fs::path parent;
    } cases[] = {
        {"set", given.path().string(), given.path()},
        {"empty", std::string(), "/tmp"},
        {"unset", std::nullopt, "/tmp"},
    };
    for (const auto& c : cases) {
        support::Outcome passed;
        const pid_t child = child_with_scratch_directories(c.tmpdir, "passed", passed, true);
        ASSERT_EQ(passed.status, 0) << c.what << passed.out << passed.err;
        const std::size_t at = passed.out.find(kMadeMarker);
        ASSERT_NE(at, std::string::npos) << c.what << passed.out;
        const std::size_t from = at + std::strlen(kMadeMarker);
        const fs::path made = passed.out.substr(from, passed.out.find('\n', from) - from);
        const fs::path root = made.parent_path();
        EXPECT_EQ(root.parent_path(), c.parent) << c.what;
        EXPECT_EQ(support::owner_of_root(root.filename().string()), child) << c.what;
        EXPECT_FALSE(fs::exists(root)) << c.what;
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (std::getenv("KORVANTE_SCRATCH_END") != nullptr) {
        testing::RegisterTest("ScratchChild", "MakesDirectoriesThenEnds", nullptr, nullptr, __FILE__,
                              __LINE__, []() -> testing::Test* { return new MakesDirectoriesThenEnds; });
        testing::GTEST_FLAG(filter) = "ScratchChild.*";
    }
    return RUN_ALL_TESTS();
}
