// Names that others can plant or spoil: another user's symlink in a shared
// sticky directory, a directory above the working directory that can no
// longer be searched, and a full name that begins as the working
// directory's does without lying below it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "run_program.h"

namespace reliability {
namespace {

constexpr uid_t kPlanter = 4242;  // neither the running user nor the directory's owner
constexpr uid_t kRunner = support::kUnprivilegedUser;

// What a file in the shared directory is, for one case.
struct Planted {
    const char* what;
    const char* link;          // the name in the shared directory that is a symlink
    std::string variable;      // NAME= that names the link ("" for the program's own names)
    uid_t link_owner;          // who planted the symlink
    mode_t directory_mode;     // of the shared directory, owned by root
    bool malformed_data;       // the console message is written (FOR_PRINT)
    bool followed;             // the record goes through the symlink
    int status;                // the run's exit status
    std::string refused_unit;  // "unit 10" when the refusal names it; "" when none is printed
};

// The run, as user 65534, in a shared directory (root's); a stand-in for a
// file of that user's (the target of the symlink) must never be written
// through someone else's symlink in a sticky world-writable directory.
TEST(PlantedSymlink, InAStickySharedDirectoryIsFollowedOnlyWhenTheKernelsRuleAllows) {
    KORVANTE_SKIP_UNLESS_PRIVILEGES_CAN_BE_DROPPED();
    const Planted cases[] = {
        {"the log", "KORVANTE.LOG", "", kPlanter, 01777, false, false, 30, "unit 10"},
        {"the results", "RESULTS.DAT", "", kPlanter, 01777, false, false, 30, "unit 31"},
        {"the diagnostic log", "diagnostics", "FOR_DIAGNOSTIC_LOG_FILE=", kPlanter, 01777, true, false, 0,
         ""},
        {"the error stream", "errors", "FORT0=", kPlanter, 01777, true, false, 0, ""},
        {"the console output", "printed", "FOR_PRINT=", kPlanter, 01777, true, false, 30, "unit -1"},
        // Followed: the running user's own, the directory owner's, and any
        // symlink outside a sticky directory.
        {"the log, the runner's own link", "KORVANTE.LOG", "", kRunner, 01777, false, true, 0, ""},
        {"the log, the owner's link", "KORVANTE.LOG", "", 0, 01777, false, true, 0, ""},
        {"the log, not sticky", "KORVANTE.LOG", "", kPlanter, 0777, false, true, 0, ""},
        {"the console output, not sticky", "printed", "FOR_PRINT=", kPlanter, 0777, true, true, 1, ""},
    };
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory outer;  // open to everyone, as /tmp is
        const fs::path shared = outer / "shared";
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), c.directory_mode), 0);
        const fs::path victim = outer / "victim";
        write_file(victim, "precious\n");
        ASSERT_EQ(::chown(victim.c_str(), kRunner, kRunner), 0);
        ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
        ASSERT_EQ(::symlink(victim.c_str(), (shared / c.link).c_str()), 0);
        ASSERT_EQ(::lchown((shared / c.link).c_str(), c.link_owner, c.link_owner), 0);
        write_file(shared / "DATA.DAT", c.malformed_data ? "0 x\n" : "0 1\n1 3\n2 9\n");
        write_file(shared / "NODI.DAT", "1.5\n");
        Faults faults;
        faults.unprivileged = true;
        faults.env = {"FOR_DISABLE_STACK_TRACE=1"};
        if (!c.variable.empty()) faults.env.push_back(c.variable + (shared / c.link).string());
        // A diagnostic to log or to redirect: the read-error message has none,
        // so those two cases stop on a missing NODI.DAT instead.
        if (c.variable == "FOR_DIAGNOSTIC_LOG_FILE=" || c.variable == "FORT0=") {
            write_file(shared / "DATA.DAT", "0 1\n");
            fs::remove(shared / "NODI.DAT");
        }
        const bool missing_abscissae = !fs::exists(shared / "NODI.DAT");
        const Outcome outcome = run(shared, faults);
        EXPECT_EQ(outcome.status, missing_abscissae ? 29 : c.status) << outcome.err;
        if (!c.refused_unit.empty()) {
            EXPECT_EQ(outcome.err, "forrtl: Permission denied\r\n" +
                                       severe_line(30, "open failure, " + c.refused_unit + ", file " +
                                                           (shared / c.link).string()));
        }
        if (missing_abscissae) {
            EXPECT_EQ(first_line(outcome.err),
                      "forrtl: severe (29): file not found, unit 21, file " + (shared / "NODI.DAT").string());
        }
        if (c.followed) {
            EXPECT_NE(read_file(victim), "precious\n");
        } else {
            EXPECT_EQ(read_file(victim), "precious\n");
        }
    }
}

// A directory above the working directory that the running user can no
// longer search: the files are opened by their names in the working
// directory, and the diagnostics still name them by the full path.
TEST(UnsearchableAncestor, KeepsNoRunFromItsFiles) {
    KORVANTE_SKIP_UNLESS_PRIVILEGES_CAN_BE_DROPPED();
    for (const bool abscissae : {true, false}) {
        SCOPED_TRACE(abscissae ? "a whole run" : "NODI.DAT missing");
        ScratchDirectory outer;
        const fs::path ancestor = outer / "ancestor";
        const fs::path here = ancestor / "run";
        fs::create_directories(here);
        ASSERT_EQ(::chmod(here.c_str(), 0777), 0);
        write_file(here / "DATA.DAT", "0 1\n1 3\n2 9\n");
        if (abscissae) write_file(here / "NODI.DAT", "1.5\n");
        ASSERT_EQ(::chmod(ancestor.c_str(), 0700), 0);  // root's: user 65534 cannot pass
        Faults faults;
        faults.unprivileged = true;
        faults.env = {"FOR_DISABLE_STACK_TRACE=1"};
        const Outcome outcome = run(here, faults);
        ASSERT_EQ(::chmod(ancestor.c_str(), 0755), 0);
        if (abscissae) {
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_EQ(read_file(here / "RESULTS.DAT"), "   1.500000       5.500000    \r\n");
            EXPECT_TRUE(fs::exists(here / "KORVANTE.LOG"));
        } else {
            EXPECT_EQ(outcome.status, 29);
            EXPECT_EQ(outcome.err,
                      severe_line(29, "file not found, unit 21, file " + (here / "NODI.DAT").string()));
        }
    }
}

// A full name that begins with the working directory's name but leaves it
// at once (working directory D/run, name D/runs/...): it names no file below
// the working directory, so it is opened as it is, not by a part after the
// directory's name.
TEST(NamesBesideTheWorkingDirectory, AreWrittenWhereTheyName) {
    struct Case {
        const char* variable;
        bool malformed_data;  // the console message (FOR_PRINT), else diagnostic 29
        const char* written;  // what the named file begins with
    } cases[] = {
        {"FOR_PRINT", true, " Il contenuto del file non e' conformeREAD ERROR\r\n"},
        {"FOR_DIAGNOSTIC_LOG_FILE", false, "forrtl: severe (29): file not found, unit 21, file "},
        {"FORT0", false, "forrtl: severe (29): file not found, unit 21, file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        ScratchDirectory outer;
        const fs::path here = outer / "run";
        const fs::path beside = outer / "runs";
        fs::create_directory(here);
        fs::create_directory(beside);
        write_file(here / "DATA.DAT", c.malformed_data ? "0 x\n" : "0 1\n");
        if (c.malformed_data) write_file(here / "NODI.DAT", "1\n");
        // A name of its own, so that one written elsewhere is found and no
        // other file is touched.
        const std::string leaf = "korvante-beside-" + std::to_string(::getpid()) + ".txt";
        Faults faults;
        faults.env = {std::string(c.variable) + "=" + (beside / leaf).string(), "FOR_DISABLE_STACK_TRACE=1"};
        const Outcome outcome = run(here, faults);
        EXPECT_EQ(outcome.status, c.malformed_data ? 1 : 29) << outcome.err;
        EXPECT_EQ(read_file(beside / leaf).rfind(c.written, 0), 0u) << outcome.err << outcome.out;
        for (const fs::path& elsewhere : {fs::path("/") / leaf, here / leaf, here / "s" / leaf}) {
            EXPECT_FALSE(fs::exists(elsewhere)) << elsewhere;
            std::error_code ignored;
            fs::remove(elsewhere, ignored);
        }
    }
}

}  // namespace
}  // namespace reliability
