// The Win32 platform layer on the real calls, run under Wine or Windows.
// Faults and exits run in a child copy of this program, whose full 32-bit
// exit status the parent reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include <windows.h>

#include "frame/compiler.h"
#include "frame/platform_files.h"
#include "frame/platform_process.h"
#include "frame/platform_stack.h"
#include "frame/unit.h"

namespace platform = frame::platform;

namespace {

// Set once in main before any test runs. The traceback test also compares it with the module path
// found for its own code.
std::string g_self;  // this program's path, for the child runs

// A fresh directory of its own, made current for the test and removed after.
class Win32Files : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
        GetCurrentDirectoryA(MAX_PATH, previous_);
        // The process number and test name keep two runs, or two tests of one run, out of each
        // other's directory: process 312 running a test named Abc gets kv312_Abc under the
        // temporary path.
        dir_ = std::string(temp) + "kv" + std::to_string(GetCurrentProcessId()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // CreateDirectoryA fails when the name already exists, so a leftover directory stops the
        // test here instead of lending it old files.
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr)) << dir_;
        ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
    }
    void TearDown() override {
        // Windows does not remove a directory that is a process's current one, so the old
        // directory must be restored before the removal at the end.
        SetCurrentDirectoryA(previous_);
        for (const std::string& name : created_) {
            std::string path = dir_ + "\\" + name;
            // A read-only file cannot be deleted, so its attribute is cleared first. DeleteFileA
            // also fails on a directory, and RemoveDirectoryA then takes it. A name recorded twice
            // only makes the second attempt fail, which does no harm.
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
        }
        // This succeeds only on an empty directory, so a file that neither make_file nor created
        // recorded would keep the whole directory on disk.
        RemoveDirectoryA(dir_.c_str());
    }
    // Records the name before creating the file, so that TearDown covers it even when a later step
    // fails. An existing file is replaced entirely, and the handle is closed before returning so
    // that it cannot cause a sharing violation in the test. A failed assertion here leaves only
    // this helper, not the calling test.
    void make_file(const char* name, const std::string& bytes) {
        created_.push_back(name);
        HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD put = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
        CloseHandle(h);
    }
    // Reads at most 4096 bytes. Any failed open gives "<missing>", which keeps an absent file
    // apart from an empty one, whose result is "". Sharing for both reading and writing lets it
    // read a file that still has a writing handle open.
    std::string contents(const char* name) {
        HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return "<missing>";
        char buffer[4096];
        DWORD got = 0;
        ReadFile(h, buffer, sizeof buffer, &got, nullptr);
        CloseHandle(h);
        return std::string(buffer, got);
    }
    // Registers for removal a name that make_file did not create, whether a file or a directory.
    void created(const char* name) { created_.push_back(name); }

    std::string dir_;
    char previous_[MAX_PATH] = {};
    std::vector<std::string> created_;
};

TEST_F(Win32Files, FullPathIsTakenAgainstTheCurrentDirectory) {
    char out[300];
    std::size_t n = platform::full_path("DATA.DAT", out, sizeof out);
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_EQ(std::string(out, n), std::string(current) + "\\DATA.DAT");
    n = platform::full_path("sub\\..\\.\\NODI.DAT", out, sizeof out);
    EXPECT_EQ(std::string(out, n), std::string(current) + "\\NODI.DAT");
    // One byte short of the path and its NUL: refused, not cut.
    std::size_t needed = std::strlen(current) + std::strlen("\\DATA.DAT") + 1;
    // With a current directory of 20 characters, needed is 20 + 9 + 1 = 30. An area of 29 bytes
    // gives 0, and one of 30 gives 29, because the returned length leaves out the NUL.
    EXPECT_EQ(platform::full_path("DATA.DAT", out, needed - 1), 0u);
    EXPECT_EQ(platform::full_path("DATA.DAT", out, needed), needed - 1);
}

TEST_F(Win32Files, RefusedOpensNameTheirCauseAndKeepTheRealErrorNumber) {
    CreateDirectoryA("ADIR", nullptr);
    created("ADIR");
    // Two system numbers, for a missing file and for a missing directory on the way to it, share
    // the cause not_found, so the error number is checked as well. MISSING.DAT is asked for with
    // existing_only because open_or_create would make it. ADIR is refused because a plain open
    // does not accept a directory.
    struct Case {
        const char* path;
        platform::Creation creation;
        platform::OpenCause cause;
        DWORD error;
    } cases[] = {
        {"MISSING.DAT", platform::Creation::existing_only, platform::OpenCause::not_found,
         ERROR_FILE_NOT_FOUND},
        {"NODIR\\RESULTS.DAT", platform::Creation::open_or_create, platform::OpenCause::not_found,
         ERROR_PATH_NOT_FOUND},
        {"ADIR", platform::Creation::open_or_create, platform::OpenCause::access_denied, ERROR_ACCESS_DENIED},
        {"BAD<NAME.DAT", platform::Creation::open_or_create, platform::OpenCause::bad_name,
         ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        platform::OpenResult r = platform::open_file(c.path, c.creation);
        EXPECT_EQ(r.handle, platform::kInvalidHandle) << c.path;
        EXPECT_EQ(r.cause, c.cause) << c.path;
        EXPECT_EQ(r.error, c.error) << c.path;
        EXPECT_FALSE(r.read_only) << c.path;
    }
}

TEST_F(Win32Files, ReadOnlyFileIsOpenedForReadingAndCannotBeCut) {
    make_file("DATA.DAT", "1 2\r\n");
    // Set only after make_file has written the contents, since the attribute refuses later opens
    // for writing.
    SetFileAttributesA("DATA.DAT", FILE_ATTRIBUTE_READONLY);
    platform::OpenResult r = platform::open_file("DATA.DAT", platform::Creation::existing_only);
    ASSERT_EQ(r.cause, platform::OpenCause::ok);
    EXPECT_TRUE(r.read_only);
    char buffer[16];
    std::size_t delivered = 0;
    std::uint32_t error = 0;
    ASSERT_TRUE(platform::read(r.handle, buffer, sizeof buffer, delivered, error));
    EXPECT_EQ(std::string(buffer, delivered), "1 2\r\n");
    // Back at 0, a cut that did go through would empty the file, and the final look at the
    // contents would show it.
    ASSERT_TRUE(platform::seek(r.handle, 0, error));
    EXPECT_FALSE(platform::set_end_of_file(r.handle, error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(platform::close(r.handle, error));
    EXPECT_EQ(contents("DATA.DAT"), "1 2\r\n");
}

TEST_F(Win32Files, OthersMayReadButNotWriteWhileConnected) {
    platform::OpenResult r = platform::open_file("KORVANTE.LOG", platform::Creation::open_or_create);
    created("KORVANTE.LOG");
    ASSERT_EQ(r.cause, platform::OpenCause::ok);
    EXPECT_FALSE(r.read_only);
    // The reader must itself share writing: the platform's handle is open for writing, and a
    // reader that did not allow that would be refused because of its own share mode.
    HANDLE reader = CreateFileA("KORVANTE.LOG", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    // This open allows others everything, so the refusal can come only from what the platform's
    // handle allows to others.
    HANDLE writer = CreateFileA("KORVANTE.LOG", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    std::uint32_t error = 0;
    EXPECT_TRUE(platform::close(r.handle, error));
}

TEST_F(Win32Files, FileHeldForWritingElsewhereIsASharingViolationWithSystemText) {
    make_file("DATA.DAT", "1 2\r\n");
    // This handle lets others read but not write, so an open that also asks for writing meets a
    // sharing violation. The result is already in r when the handle is closed, so closing it
    // before the checks changes nothing.
    HANDLE other =
        CreateFileA("DATA.DAT", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    platform::OpenResult r = platform::open_file("DATA.DAT", platform::Creation::existing_only);
    CloseHandle(other);
    EXPECT_EQ(r.cause, platform::OpenCause::sharing_violation);
    EXPECT_EQ(r.error, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
    char text[512];
    std::size_t n = platform::error_text(r.error, text, sizeof text);
    ASSERT_GT(n, 2u);
    // The system's text keeps its own line end, and n counts it but not the NUL. The assertion
    // that n exceeds 2 keeps text + n - 2 inside the array.
    EXPECT_EQ(std::string(text + n - 2), "\r\n");
    EXPECT_EQ(std::strlen(text), n);
}

TEST_F(Win32Files, SystemTextIsCutToTheAreaAndAbsentForUnknownNumbers) {
    char text[8];
    std::size_t n = platform::error_text(ERROR_ACCESS_DENIED, text, sizeof text);
    // An area of 8 bytes holds 7 characters and the NUL. The line end survives the cut: five
    // characters of the message stay at 0 to 4, with CR LF at 5 and 6.
    ASSERT_EQ(n, 7u);
    EXPECT_EQ(std::string(text + 5), "\r\n");
    EXPECT_EQ(platform::error_text(0x2FFFFFFFu, text, sizeof text), 0u);
}

TEST_F(Win32Files, PositionSizeSeekAndCutWorkOnTheHandle) {
    make_file("RESULTS.DAT", "old contents, longer than the new\r\n");
    platform::OpenResult r = platform::open_file("RESULTS.DAT", platform::Creation::open_or_create);
    ASSERT_EQ(r.cause, platform::OpenCause::ok);
    ASSERT_TRUE(platform::is_disk_file(r.handle));
    EXPECT_FALSE(platform::is_terminal(r.handle));
    std::uint32_t error = 0;
    std::size_t written = 0;
    // Opening kept the old 35 bytes and starts at 0, so this overwrites the first 5 and leaves 30
    // old ones behind them until the cut below.
    ASSERT_TRUE(platform::write_all(r.handle, "new\r\n", 5, written, error));
    EXPECT_EQ(written, 5u);
    std::int64_t at = -1, size = -1;
    ASSERT_TRUE(platform::position(r.handle, at, error));
    EXPECT_EQ(at, 5);
    ASSERT_TRUE(platform::file_size(r.handle, size, error));
    EXPECT_EQ(size, 35);
    ASSERT_TRUE(platform::position(r.handle, at, error));
    EXPECT_EQ(at, 5) << "the size is taken without moving";
    // The cut falls at the current position, 5. Had file_size left the position at the end, 35,
    // nothing would be cut and the old tail would stay.
    ASSERT_TRUE(platform::set_end_of_file(r.handle, error));
    ASSERT_TRUE(platform::seek_end(r.handle, at, error));
    EXPECT_EQ(at, 5);
    ASSERT_TRUE(platform::seek(r.handle, 3, error));
    char buffer[8];
    std::size_t delivered = 0;
    ASSERT_TRUE(platform::read(r.handle, buffer, sizeof buffer, delivered, error));
    EXPECT_EQ(std::string(buffer, delivered), "\r\n");
    // Reading at the end is a success that delivers 0 bytes, not an error. Callers have to look at
    // the count to notice the end.
    ASSERT_TRUE(platform::read(r.handle, buffer, sizeof buffer, delivered, error));
    EXPECT_EQ(delivered, 0u) << "end of file";
    EXPECT_TRUE(platform::close(r.handle, error));
    EXPECT_EQ(contents("RESULTS.DAT"), "new\r\n");
    EXPECT_FALSE(platform::close(r.handle, error)) << "closed twice";
    EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
}

TEST_F(Win32Files, AppendHandleWritesAtTheEnd) {
    make_file("DIAG.LOG", "first\r\n");
    platform::Handle h = platform::open_append("DIAG.LOG");
    ASSERT_NE(h, platform::kInvalidHandle);
    std::uint32_t error = 0;
    std::size_t written = 0;
    ASSERT_TRUE(platform::write_all(h, "second\r\n", 8, written, error));
    ASSERT_TRUE(platform::close(h, error));
    // A missing file is created, not refused. The last check of this test tells the empty file
    // from an absent one.
    platform::Handle again = platform::open_append("NEW.LOG");
    created("NEW.LOG");
    ASSERT_NE(again, platform::kInvalidHandle);
    ASSERT_TRUE(platform::close(again, error));
    EXPECT_EQ(contents("DIAG.LOG"), "first\r\nsecond\r\n");
    EXPECT_EQ(contents("NEW.LOG"), "");
}

// A handle whose writes land at the end: wherever its own position was put,
// and whatever another writer added meanwhile (the run log's connection).
TEST_F(Win32Files, AtEndHandleWritesAtTheEndWhereverItsPosition) {
    make_file("KORVANTE.LOG", "old\r\n");
    platform::OpenResult r =
        platform::open_file("KORVANTE.LOG", platform::Creation::open_or_create, platform::WritePlace::at_end);
    ASSERT_EQ(r.cause, platform::OpenCause::ok);
    std::uint32_t error = 0;
    std::size_t written = 0;
    // The position is put at 0 on purpose. A write that followed it would turn the file into "new"
    // alone and leave the position at 5, not at 10.
    ASSERT_TRUE(platform::seek(r.handle, 0, error));
    ASSERT_TRUE(platform::write_all(r.handle, "new\r\n", 5, written, error));
    std::int64_t at = 0;
    ASSERT_TRUE(platform::position(r.handle, at, error));
    EXPECT_EQ(at, 10) << "the position follows the write's own bytes";
    // Back to writes at the position, as for the record that replaces a mark.
    ASSERT_TRUE(platform::set_write_place(r.handle, platform::WritePlace::at_position, error));
    // In this mode the seek counts again: three bytes replace "old" in place, and the rest of the
    // file keeps its length and contents.
    ASSERT_TRUE(platform::seek(r.handle, 0, error));
    ASSERT_TRUE(platform::write_all(r.handle, "OLD", 3, written, error));
    ASSERT_TRUE(platform::close(r.handle, error));
    EXPECT_EQ(contents("KORVANTE.LOG"), "OLD\r\nnew\r\n");
}

// A planned failure fails the one call it names, after the calls it lets
// pass, doing nothing; the standard streams are never failed; a refused
// close still lets go of the handle.
TEST_F(Win32Files, APlannedFailureFailsOnlyItsCall) {
    using platform::FileCall;
    created("RESULTS.DAT");
    platform::OpenResult r = platform::open_file("RESULTS.DAT", platform::Creation::open_or_create);
    ASSERT_EQ(r.cause, platform::OpenCause::ok);
    std::uint32_t error = 0;
    std::size_t written = 0;

    // The last argument is the number of calls to let pass. The write to standard error is not
    // counted, "ab" uses up the one pass, "cd" is refused with nothing written, and "ef" goes
    // through because the plan is then spent. The file ends as "abef".
    platform::plan_file_failure(FileCall::write, ERROR_DISK_FULL, 1);
    EXPECT_TRUE(platform::write_all(platform::standard_error(), "", 0, written, error));
    EXPECT_TRUE(platform::write_all(r.handle, "ab", 2, written, error));
    EXPECT_FALSE(platform::write_all(r.handle, "cd", 2, written, error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_DISK_FULL));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(platform::write_all(r.handle, "ef", 2, written, error));

    std::int64_t at = -1;
    // Without a count, the very next call of that kind is refused.
    platform::plan_file_failure(FileCall::seek, ERROR_SEEK);
    EXPECT_FALSE(platform::seek(r.handle, 1, error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_SEEK));
    ASSERT_TRUE(platform::position(r.handle, at, error));
    // Two accepted writes of 2 bytes each make 4. The refused seek to 1 must not show here.
    EXPECT_EQ(at, 4) << "the refused positioning moved the file";

    ASSERT_TRUE(platform::seek(r.handle, 0, error));
    char byte = 0;
    // Starts at a value no one-byte read can deliver, so the 0 checked below proves that the
    // refused call set it.
    std::size_t delivered = 9;
    platform::plan_file_failure(FileCall::read, ERROR_READ_FAULT);
    EXPECT_FALSE(platform::read(r.handle, &byte, 1, delivered, error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_READ_FAULT));
    EXPECT_EQ(delivered, 0u);

    platform::plan_file_failure(FileCall::close, ERROR_WRITE_FAULT);
    EXPECT_FALSE(platform::close(r.handle, error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_WRITE_FAULT));
    EXPECT_EQ(contents("RESULTS.DAT"), "abef");
    // The contents check could read the file even with this handle open, so only a second close,
    // failing on an invalid handle, proves that the refused one released it.
    EXPECT_FALSE(platform::close(r.handle, error)) << "the handle is still open";
    EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
}

// What the plot tool asks of a path, and the image it writes over an old one.
TEST_F(Win32Files, PathQuestionsAndTheWrittenImage) {
    make_file("DATA.DAT", "1 2\n");
    ASSERT_TRUE(CreateDirectoryA("ADIR", nullptr));
    created("ADIR");
    platform::PathKind kind{};
    std::uint32_t error = 0;
    ASSERT_TRUE(platform::path_kind("DATA.DAT", kind, error));
    EXPECT_EQ(kind, platform::PathKind::regular_file);
    ASSERT_TRUE(platform::path_kind("ADIR", kind, error));
    EXPECT_EQ(kind, platform::PathKind::directory);
    EXPECT_FALSE(platform::path_kind("MISSING.DAT", kind, error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(platform::may_read("DATA.DAT", error));
    EXPECT_FALSE(platform::may_read("MISSING.DAT", error));

    // Longer than the 6 bytes written next, so an open that did not empty the file would leave old
    // text after the image.
    make_file("IMAGE.SVG", "an older and longer image");
    platform::Handle image = platform::create_for_writing("IMAGE.SVG", error);
    ASSERT_NE(image, platform::kInvalidHandle);
    std::size_t written = 0;
    ASSERT_TRUE(platform::write_all(image, "<svg/>", 6, written, error));
    ASSERT_TRUE(platform::close(image, error));
    EXPECT_EQ(contents("IMAGE.SVG"), "<svg/>");
    EXPECT_EQ(platform::create_for_writing("NODIR\\IMAGE.SVG", error), platform::kInvalidHandle);
    EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
}

TEST(Win32Process, FloatingPointEnvironmentIsDoublePrecisionAllMasked) {
    platform::setup_floating_point();
    unsigned short control = 0;
    // Both control registers are read before the divisions below, because those operations set
    // sticky flags in the SSE register.
    __asm__ volatile("fnstcw %0" : "=m"(control));
    // Bit 6 is reserved and reads back set.
    EXPECT_EQ(control & ~0x0040u, 0x023Fu);
    unsigned int sse = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(sse));
    // All six SSE exceptions are masked, rounding is to nearest, and no exception flag is set yet.
    EXPECT_EQ(sse, 0x1F80u);
    // Volatile operands make the program do the arithmetic at run time, under the environment just
    // set, instead of the compiler folding it.
    volatile double zero = 0.0, big = 1e308;
    EXPECT_TRUE(std::isinf(1.0 / zero));
    EXPECT_TRUE(std::isinf(big * 10.0));
    EXPECT_TRUE(std::isnan(zero / zero));
}

TEST(Win32Process, ErrorDialogsAreSwitchedOff) {
    // Clearing the mode first means that the flags seen below come from the call under test. The
    // old mode is put back because it belongs to the whole process and child processes inherit it.
    UINT before = SetErrorMode(0);
    platform::suppress_error_dialogs();
    EXPECT_EQ(GetErrorMode(),
              static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX));
    SetErrorMode(before);
}

TEST(Win32Process, EnvironmentIsReadByName) {
    // Any inherited value is removed first, so that "yes" can come only from the next line.
    SetEnvironmentVariableA("KV_PROBE", nullptr);
    _putenv("KV_PROBE=yes");
    ASSERT_NE(platform::environment("KV_PROBE"), nullptr);
    EXPECT_STREQ(platform::environment("KV_PROBE"), "yes");
    EXPECT_EQ(platform::environment("KV_PROBE_UNSET"), nullptr);
}

// The unit table is held again by the thread that holds it (a failure inside
// a connection ends the process from there). A console event's thread that
// finds it held elsewhere waits a while, then goes on without it.
TEST(Win32Process, UnitTableIsHeldAgainByItsHolderAndAwaitedByAnEventAWhile) {
    platform::hold_unit_table();
    // This thread now holds the table twice. The release that follows gives back one hold, so the
    // other thread is still refused, and only the second release further down frees the table.
    ASSERT_TRUE(platform::hold_unit_table_for_event());
    platform::release_unit_table();
    const auto event_takes_it = [] {
        bool taken = false;
        // A separate thread is needed because a second hold by the owning thread succeeds at once.
        // The thread releases what it took itself, and taken is read only after the join.
        std::thread event([&taken] {
            taken = platform::hold_unit_table_for_event();
            if (taken) platform::release_unit_table();
        });
        event.join();
        return taken;
    };
    EXPECT_FALSE(event_takes_it());
    platform::release_unit_table();
    EXPECT_TRUE(event_takes_it());
}

TEST(Win32Traceback, WalkFromHereStartsInThisProgram) {
    std::uintptr_t pcs[20];
    bool failed = true;
    int n = platform::walk_stack(nullptr, pcs, 20, failed);
    ASSERT_GT(n, 2);
    EXPECT_LE(n, 20);
    char path[MAX_PATH];
    std::uintptr_t base = 0;
    ASSERT_TRUE(platform::module_of_address(pcs[0], path, sizeof path, base));
    EXPECT_EQ(std::string(path), g_self);
    // The module handle of a program is its load address, which is what the lookup must report as
    // the base.
    EXPECT_EQ(base, reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr)));
    EXPECT_FALSE(platform::module_of_address(0x10, path, sizeof path, base));
    // The walk above found more than two frames, so a limit of 3 is reached exactly and the walk
    // stops there.
    EXPECT_EQ(platform::walk_stack(nullptr, pcs, 3, failed), 3);
}

// ---- Child runs: faults, exits, console-event ends ----------------------

// The child reports what its fault handler saw through this file.
const char kFaultReport[] = "KV_FAULT_REPORT";

// Runs in the child, inside its fault handler. The line holds the kind, the code in eight hex
// digits, whether the fault has a code address, and whether the walk from the fault's own context
// begins at that address. The file name comes through the environment that run_self prepared, and
// fault_report builds the matching expected text.
void record_fault(const platform::Fault& fault) {
    std::uintptr_t pcs[20];
    bool failed = false;
    int n = platform::walk_stack(&fault.context, pcs, 20, failed);
    char line[128];
    int length = std::snprintf(line, sizeof line, "%d %08lX %d %d", static_cast<int>(fault.kind),
                               static_cast<unsigned long>(fault.code), fault.context.pc != 0,
                               n > 0 && pcs[0] == fault.context.pc);
    HANDLE h = CreateFileA(std::getenv(kFaultReport), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(h, line, static_cast<DWORD>(length), &put, nullptr);
    CloseHandle(h);
}

// Ends the child with a status that no system fault code used here shares: 161 is 0xA1, so the
// parent reads 0xC00000A1 and knows that the handler ran to its end.
void handle_and_end(const platform::Fault& fault) {
    record_fault(fault);
    platform::exit_process(0xC0000000u | 161u);
}

// Returning instead of exiting lets the fault go on to the system, which ends the process with the
// fault's own code.
void handle_and_pass_on(const platform::Fault& fault) { record_fault(fault); }

// Volatile hides the zero, and the null below, from the compiler. If it knew them, it could drop
// the undefined operation and no fault would occur.
volatile int g_zero = 0;
volatile int g_seven = 7;  // 1 / x the compiler computes without dividing
int* volatile g_null = nullptr;

// Raises as the subscript check does: shown from its caller outward.
FRAME_NEVER_INLINE void failed_check() { platform::raise_array_bounds_fault(FRAME_RETURN_ADDRESS()); }

// Runs one child case; its return value becomes the exit status. The fault and exit cases are
// meant to end the process before returning, so 99 means that such a call came back or that the
// name is unknown.
int run_child(const std::string& what) {
    if (what == "bounds") {
        platform::install_fault_guard(handle_and_end);
        failed_check();
    } else if (what == "bounds-passed-on") {
        platform::suppress_error_dialogs();  // no debugger to start, no box
        platform::install_fault_guard(handle_and_pass_on);
        platform::raise_array_bounds_fault(0);
    } else if (what == "access-violation") {
        platform::install_fault_guard(handle_and_end);
        *g_null = 1;
    } else if (what == "integer-divide") {
        platform::install_fault_guard(handle_and_end);
        return g_seven / g_zero;
    } else if (what.rfind("log-refused-after-", 0) == 0) {
        // The run log's record of three records, its write refused after
        // the given number of writes have passed.
        frame::connect_unit(10, "KORVANTE.LOG", 12, frame::ConnectMode::append);
        // The prefix has 18 characters, so index 18 is the digit: "log-refused-after-2" lets two
        // writes pass and refuses the third. Only one digit is read, so 9 is the largest count.
        // The plan is set after connecting, so counting starts from there.
        platform::plan_file_failure(platform::FileCall::write, ERROR_DISK_FULL, what[18] - '0');
        frame::Unit& log = *frame::find_unit(10);
        for (const char* record : {" DATA SET:DATA.DAT", " NUMBER OF DATA=           0", " "})
            frame::put_record(log, record, std::strlen(record));
        frame::disconnect_unit(10);
        return 0;
    } else if (what == "exit-29") {
        platform::exit_process(0xC000001Du);
    } else if (what.rfind("event-", 0) == 0) {
        // The digit after the six characters of "event-" is the event number.
        platform::exit_after_console_event(what[6] - '0');
    }
    return 99;
}

struct ChildEnd {
    DWORD status = 0;
    std::string report;
};

// Runs this program again with one case name and collects its exit status and fault report. The
// child inherits the current directory and the environment, which is how it finds both the test's
// files and the report's path.
ChildEnd run_self(const char* what) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string report = std::string(temp) + "kv_fault_" + what + ".txt";
    // A report left by an earlier run must not be taken for this child's.
    DeleteFileA(report.c_str());
    SetEnvironmentVariableA(kFaultReport, report.c_str());
    // The quotes keep a program path with spaces in one piece.
    std::string command = "\"" + g_self + "\" --child=" + what;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ChildEnd end;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "cannot start " << command;
        return end;
    }
    // A child that hangs is stopped after 60 seconds and reported as a failure, so it cannot block
    // the whole test run.
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        ADD_FAILURE() << what << " did not end";
    }
    GetExitCodeProcess(process.hProcess, &end.status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // A child that ends without a fault writes no report. The failed open is then normal, and the
    // report stays empty.
    HANDLE h = CreateFileA(report.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        char buffer[128];
        DWORD got = 0;
        ReadFile(h, buffer, sizeof buffer, &got, nullptr);
        end.report.assign(buffer, got);
        CloseHandle(h);
        DeleteFileA(report.c_str());
    }
    return end;
}

// The text record_fault writes when both of its checks hold. For an access violation it is the
// kind's number followed by "C0000005 1 1".
std::string fault_report(platform::FaultKind kind, DWORD code) {
    char line[64];
    std::snprintf(line, sizeof line, "%d %08lX 1 1", static_cast<int>(kind),
                  static_cast<unsigned long>(code));
    return line;
}

TEST(Win32Faults, ProcessorFaultsReachTheGuardWithTheirStateAndKind) {
    struct Case {
        const char* what;
        platform::FaultKind kind;
        DWORD code;
    } cases[] = {
        {"bounds", platform::FaultKind::array_bounds, EXCEPTION_ARRAY_BOUNDS_EXCEEDED},
        {"access-violation", platform::FaultKind::access_violation, EXCEPTION_ACCESS_VIOLATION},
        {"integer-divide", platform::FaultKind::integer_divide, EXCEPTION_INT_DIVIDE_BY_ZERO},
    };
    for (const Case& c : cases) {
        ChildEnd end = run_self(c.what);
        // The status is the same for each case because the handler chooses it. Only the report
        // tells the faults apart.
        EXPECT_EQ(end.status, 0xC00000A1u) << c.what;
        EXPECT_EQ(end.report, fault_report(c.kind, c.code)) << c.what;
    }
}

TEST(Win32Faults, FaultPassedOnEndsWithItsOwnCode) {
    ChildEnd end = run_self("bounds-passed-on");
    EXPECT_EQ(end.status, static_cast<DWORD>(EXCEPTION_ARRAY_BOUNDS_EXCEEDED));
    EXPECT_EQ(end.report, fault_report(platform::FaultKind::array_bounds, EXCEPTION_ARRAY_BOUNDS_EXCEEDED));
}

// A refused write takes the run record back: the log is as it was found,
// the end-of-file mark that its first record replaced included.
TEST_F(Win32Files, ARefusedLogWriteLeavesTheLogAsItWasFound) {
    // The second form carries an end-of-file mark and is 12 bytes long against 9, which is how the
    // failure message below tells the two apart.
    for (const std::string& before : {std::string("old run\r\n"), std::string("old run\r\n\x1A\r\n")}) {
        for (const char* what : {"log-refused-after-0", "log-refused-after-1", "log-refused-after-2"}) {
            // Written anew for every round, so that a log damaged in one round cannot mislead the
            // next.
            make_file("KORVANTE.LOG", before);
            ChildEnd end = run_self(what);
            EXPECT_EQ(end.status, 0xC0000026u) << what;  // 38, error during write
            EXPECT_EQ(contents("KORVANTE.LOG"), before) << what << (before.size() > 9 ? ", mark" : "");
        }
    }
    // Unrefused, the same record replaces the mark.
    make_file("KORVANTE.LOG", "old run\r\n\x1A\r\n");
    // Nine passes are more than this record uses, so nothing is refused and the child returns 0.
    EXPECT_EQ(run_self("log-refused-after-9").status, 0u);
    EXPECT_EQ(contents("KORVANTE.LOG"),
              "old run\r\n DATA SET:DATA.DAT\r\n NUMBER OF DATA=           0\r\n \r\n");
}

TEST(Win32Exits, StatusesKeepAllThirtyTwoBits) {
    EXPECT_EQ(run_self("exit-29").status, 0xC000001Du);
    // Control-C ends as a console program stopped by it; the others keep
    // their event number.
    EXPECT_EQ(run_self("event-0").status, 0xC000013Au);
    EXPECT_EQ(run_self("event-1").status, 1u);
    EXPECT_EQ(run_self("event-2").status, 2u);
}

}  // namespace

int main(int argc, char** argv) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    g_self = self;
    // The child case must be handled before the tests start. Otherwise each child would run the
    // whole suite and start children of its own. The prefix is 8 characters long, so the case name
    // begins at index 8.
    if (argc > 1 && std::strncmp(argv[1], "--child=", 8) == 0) return run_child(argv[1] + 8);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
