// The ways a process ends under the frame, and the exact bytes of what the
// frame writes on the way: diagnostics, tracebacks, switches, console events.
#include <gtest/gtest.h>

#include <cstring>

#include "probe_runner.h"
#include "tests/support/symbols.h"

namespace {

using probe::in;
using probe::OpenScratchDir;
using probe::Options;
using probe::read_file;
using probe::run;
using probe::write_file;

const std::string kHeader =
    "Image              PC        Routine            Line        Source             \r\n";
const std::string kNote = "\r\nIncrementally linked image--PC correlation disabled.\r\n";

// Splits a severe diagnostic's traceback into its frame lines, checking the
// header before them and the empty line and note after them.
std::vector<std::string> frame_lines(const std::string& traceback) {
    std::vector<std::string> lines;
    EXPECT_EQ(traceback.substr(0, kHeader.size()), kHeader);
    EXPECT_GE(traceback.size(), kHeader.size() + kNote.size());
    if (traceback.size() < kHeader.size() + kNote.size()) return lines;
    EXPECT_EQ(traceback.substr(traceback.size() - kNote.size()), kNote);
    std::string body = traceback.substr(kHeader.size(), traceback.size() - kHeader.size() - kNote.size());
    for (std::size_t at = 0; at < body.size();) {
        std::size_t end = body.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "unterminated frame line";
            break;
        }
        lines.push_back(body.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

bool upper_hex(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// The frame-line shape: image in 17, two blanks, the PC in at least 8
// upper-case hexadecimal digits, then the three uncorrelated columns.
bool is_frame_line(const std::string& line) {
    const std::string tail = "  Unknown" + std::string(15, ' ') + "Unknown  Unknown";
    if (line.size() < 17 + 2 + 8 + tail.size()) return false;
    if (line.substr(17, 2) != "  ") return false;
    if (line.substr(line.size() - tail.size()) != tail) return false;
    std::string pc = line.substr(19, line.size() - tail.size() - 19);
    return pc.size() >= 8 && upper_hex(pc);
}

// The long layout: full module path, 16-digit absolute address, +offset.
bool is_verbose_frame_line(const std::string& line, const std::string& module) {
    if (line.substr(0, module.size() + 2) != module + "  ") return false;
    std::string rest = line.substr(module.size() + 2);
    auto plus = rest.find("  +");
    if (plus != 16) return false;
    return upper_hex(rest.substr(0, 16)) && rest.size() >= 16 + 3 + 8 && upper_hex(rest.substr(19));
}

TEST(SevereDiagnostic, ShowsTheLineTheTracebackAndTheNoteByteForByte) {
    OpenScratchDir dir;
    auto result = run({"read", "DATA.DAT"}, in(dir));
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 29);  // low 8 bits of 0xC000001D
    std::string line = "forrtl: severe (29): file not found, unit 11, file " + dir.at("DATA.DAT") + "\r\r\n";
    ASSERT_EQ(result.err.substr(0, line.size()), line);
    auto frames = frame_lines(result.err.substr(line.size()));
    ASSERT_GE(frames.size(), 3u);
    EXPECT_LE(frames.size(), 20u);
    for (const auto& frame : frames) EXPECT_TRUE(is_frame_line(frame)) << frame;
    // The first frames are the diagnostic routines of the probe's own image.
    EXPECT_EQ(frames[0].substr(0, 19), "frame_probe        ");
    EXPECT_EQ(result.out, "");
}

TEST(SevereDiagnostic, VerboseTracebackNamesTheModuleByItsFullPath) {
    OpenScratchDir dir;
    auto result = run({"read", "DATA.DAT"}, in(dir, {"FOR_ENABLE_VERBOSE_STACK_TRACE=y"}));
    EXPECT_EQ(result.status, 29);
    std::string traceback = result.err.substr(result.err.find("Image"));
    auto frames = frame_lines(traceback);
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(is_verbose_frame_line(frames[0], FRAME_PROBE)) << frames[0];
}

// Whether an integer division by zero faults: x86 traps it; ARM gives 0.
#if defined(__x86_64__) || defined(__i386__)
constexpr bool kIntegerDivisionByZeroFaults = true;
#else
constexpr bool kIntegerDivisionByZeroFaults = false;
#endif

// Each way out, with the status a caller sees.
TEST(ProcessEnd, EachPathEndsWithItsStatus) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;  // exit status, or -1 when it dies by `signal`
        int signal;
        const char* first_line;  // of the error stream; nullptr: nothing written
    } cases[] = {
        {{"normal", "RESULTS.DAT"}, {}, 0, 0, nullptr},
        {{"stop", "RESULTS.DAT", "0"}, {}, 0, 0, nullptr},
        {{"stop", "RESULTS.DAT", "1"}, {}, 1, 0, nullptr},
        {{"null", "RESULTS.DAT"},
         {},
         157,
         0,
         "forrtl: severe (157): Program Exception - access violation\r\r\n"},
        {{"divide-by-zero"},
         {},
         kIntegerDivisionByZeroFaults ? 164 : 0,
         0,
         kIntegerDivisionByZeroFaults
             ? "forrtl: severe (164): Program Exception - integer divide by zero\r\r\n"
             : nullptr},
        {{"stack-overflow"}, {}, 170, 0, "forrtl: severe (170): Program Exception - stack overflow\r\r\n"},
        {{"illegal-instruction"},
         {},
         168,
         0,
         "forrtl: severe (168): Program Exception - illegal instruction\r\r\n"},
        {{"breakpoint"}, {}, 159, 0, "forrtl: severe (159): Program Exception - breakpoint\r\r\n"},
        {{"bounds", "RESULTS.DAT"},
         {},
         161,
         0,
         "forrtl: severe (161): Program Exception - array bounds exceeded\r\r\n"},
        {{"diagnostic", "C00000C9"},
         {},
         201,
         0,
         "forrtl: severe (201): Intel Pentium fdiv flaw detected, please update the processor\r\r\n"},
        {{"check-divide"}, {}, 0, 0, nullptr},
        // Passed on: no diagnostic; a signal's default action, or the
        // software fault's own code.
        {{"null", "RESULTS.DAT"}, {"FOR_IGNORE_EXCEPTIONS=1"}, -1, SIGSEGV, nullptr},
        {{"divide-by-zero"},
         {"FOR_IGNORE_EXCEPTIONS=T"},
         kIntegerDivisionByZeroFaults ? -1 : 0,
         kIntegerDivisionByZeroFaults ? SIGFPE : 0,
         nullptr},
        {{"bounds", "RESULTS.DAT"}, {"FOR_IGNORE_EXCEPTIONS=yes"}, 0x8C, 0, nullptr},
    };
    for (const Case& c : cases) {
        OpenScratchDir dir;
        auto result = run(c.args, in(dir, c.env));
        std::string what = c.args[0] + (c.env.empty() ? "" : " " + c.env[0]);
        if (c.status >= 0) {
            EXPECT_TRUE(result.exited) << what;
            EXPECT_EQ(result.status, c.status) << what;
        } else {
            EXPECT_FALSE(result.exited) << what;
            EXPECT_EQ(result.signal, c.signal) << what;
        }
        if (c.first_line == nullptr) {
            EXPECT_EQ(result.err, "") << what;
        } else {
            EXPECT_EQ(result.err.substr(0, std::strlen(c.first_line)), c.first_line) << what;
            EXPECT_NE(result.err.find(kNote), std::string::npos) << what;
        }
        // Whatever was written before the end is in the file, except when a
        // signal was passed on and the process died before the exit handler
        // (the records are unbuffered, so they are there too).
        if (c.args.size() > 1 && c.args[1] == "RESULTS.DAT" && c.args[0] != "bounds") {
            EXPECT_EQ(read_file(dir.at("RESULTS.DAT")), "kept\r\n") << what;
        }
    }
}

// The exit handler runs on every path but a passed-on fault: what a buffered
// unit collected reaches its file only when it runs.
TEST(ProcessEnd, TheExitHandlerPassesOnCollectedRecords) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* file;
    } cases[] = {
        {{"normal", "RESULTS.DAT"}, {}, "kept\r\n"},
        {{"stop", "RESULTS.DAT", "0"}, {}, "kept\r\n"},
        {{"null", "RESULTS.DAT"}, {}, "kept\r\n"},
        {{"null", "RESULTS.DAT"}, {"FOR_IGNORE_EXCEPTIONS=1"}, ""},
    };
    for (const Case& c : cases) {
        OpenScratchDir dir;
        std::vector<std::string> env = c.env;
        env.push_back("FORT_BUFFERED=1");
        run(c.args, in(dir, env));
        EXPECT_EQ(read_file(dir.at("RESULTS.DAT")), c.file) << c.args[0] << c.env.size();
    }
}

// The routine that holds a frame's PC, asked of the symbol tool: the PC
// column is the module-relative address it takes.
std::string routine_of_frame(const std::string& err, std::size_t index) {
    auto lines = frame_lines(err.substr(err.find("Image")));
    if (lines.size() <= index) return "";
    const std::string pc = lines[index].substr(19, lines[index].find(' ', 19) - 19);
    return support::routine_at(FRAME_PROBE, pc);
}

std::string routine_of_first_frame(const std::string& err) { return routine_of_frame(err, 0); }

TEST(ProcessEnd, TheTracebackStartsWhereItShould) {
    OpenScratchDir dir;
    // A processor fault: at the faulting instruction.
    EXPECT_EQ(routine_of_first_frame(run({"null", "RESULTS.DAT"}, in(dir)).err),
              "(anonymous namespace)::store_through_null()\n");
    // The subscript check's fault: at the check, the caller of the raise.
    EXPECT_EQ(routine_of_first_frame(run({"bounds", "RESULTS.DAT"}, in(dir)).err),
              "(anonymous namespace)::connect_then_exceed_bounds()\n");
    // Any other severe diagnostic: in the diagnostic routines themselves.
    EXPECT_EQ(routine_of_first_frame(run({"read", "DATA.DAT"}, in(dir)).err).substr(0, 22),
              "frame::print_traceback");
}

// Where a function's return address waits for its return: in a link register
// (ARM), or on the stack (x86), where a fault that makes the stack unusable
// leaves it unreadable.
#if defined(__aarch64__)
constexpr bool kReturnAddressInALinkRegister = true;
#else
constexpr bool kReturnAddressInALinkRegister = false;
#endif

// A frame whose routine is any of the probe's own: a caller the compiler may
// reach the frame from by a tail call.
constexpr char kAnyRoutineOfTheProbe[] = "";

// The frames a walk shows from a fault with the stack pointer off every page:
// the faulting function, and its caller where the return address is at hand.
std::vector<std::string> frames_above_an_unusable_stack() {
    std::vector<std::string> frames = {"(anonymous namespace)::fault_with_unusable_stack_pointer()\n"};
    if (kReturnAddressInALinkRegister) frames.push_back(kAnyRoutineOfTheProbe);
    return frames;
}

// A fault that leaves the stack unusable, or a frame record overwritten, must
// not make the walk fault in turn: the walk ends at the frame it cannot read,
// the diagnostic stands with the frames taken so far, and the walk that could
// not go on shows as one empty line on standard output.
TEST(ProcessEnd, AFrameTheWalkCannotReadEndsTheTracebackThere) {
    struct Case {
        const char* action;
        int status;
        const char* line;
        std::vector<std::string> routines;  // of the frames shown, in order
    } cases[] = {
        {"unusable-stack-pointer", 170, "forrtl: severe (170): Program Exception - stack overflow\r\r\n",
         frames_above_an_unusable_stack()},
        {"corrupted-frame",
         157,
         "forrtl: severe (157): Program Exception - access violation\r\r\n",
         {"(anonymous namespace)::store_through_null()\n",
          "(anonymous namespace)::fault_below_a_corrupted_frame(int)\n"}},
    };
    for (const Case& c : cases) {
        OpenScratchDir dir;
        auto result = run({c.action}, in(dir));
        ASSERT_TRUE(result.exited) << c.action << " died by signal " << result.signal;
        EXPECT_EQ(result.status, c.status) << c.action;
        ASSERT_EQ(result.err.substr(0, std::strlen(c.line)), c.line) << c.action;
        auto frames = frame_lines(result.err.substr(std::strlen(c.line)));
        ASSERT_EQ(frames.size(), c.routines.size()) << c.action;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_TRUE(is_frame_line(frames[i])) << frames[i];
            const std::string routine = routine_of_frame(result.err, i);
            if (c.routines[i] == kAnyRoutineOfTheProbe) {
                EXPECT_TRUE(routine.size() > 1 && routine != "??\n")
                    << c.action << " frame " << i << ": " << routine;
            } else {
                EXPECT_EQ(routine, c.routines[i]) << c.action << " frame " << i;
            }
        }
        EXPECT_EQ(result.out, "\n") << c.action;
    }
}

// A real overflow, the recursion running into the stack's guard area: every
// frame can be read, so the traceback shows 20 frames of the recursion and
// nothing tells of a failed walk.
TEST(ProcessEnd, ARealStackOverflowShowsTwentyFramesOfTheRecursion) {
    OpenScratchDir dir;
    auto result = run({"stack-overflow"}, in(dir));
    ASSERT_TRUE(result.exited) << "died by signal " << result.signal;
    EXPECT_EQ(result.status, 170);
    auto frames = frame_lines(result.err.substr(result.err.find("Image")));
    ASSERT_EQ(frames.size(), 20u);
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{19}})
        EXPECT_EQ(routine_of_frame(result.err, i), "(anonymous namespace)::recurse(int)\n") << i;
    EXPECT_EQ(result.out, "");
}

TEST(Diagnostic, LesserSeveritiesPrintAndReturn) {
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"diagnostic", "800000C8", "control-C"},
         "forrtl: error (200): program aborting due to control-C event\r\r\n"},
        {{"diagnostic", "0"}, "forrtl (0): operation completed successfully\r\r\n"},
        {{"diagnostic", "800003E7"}, "forrtl: error (999): Message not found\r\n"},
        {{"diagnostic", "40000192"}, "forrtl: warning (402): Message not found\r\n"},
        {{"diagnostic", "40000193"}, "forrtl: info (403): Message not found\r\n"},
        // Bits 15-0 are printed as a signed 16-bit number.
        {{"diagnostic", "8000FFFF"}, "forrtl: error (-1): Message not found\r\n"},
    };
    for (const Case& c : cases) {
        OpenScratchDir dir;
        auto result = run(c.args, in(dir));
        EXPECT_EQ(result.status, 0) << c.args[1];
        EXPECT_EQ(result.err, c.err) << c.args[1];
        EXPECT_EQ(result.out, "returned\n") << c.args[1];
    }
}

TEST(Diagnostic, TheMessageAreaIsNeverOverrun) {
    OpenScratchDir dir;
    std::string huge(20000, 'h');
    auto result = run({"diagnostic", "C000001D", "11", huge}, in(dir));
    EXPECT_EQ(result.status, 29);
    // 16384 characters in all: the line cut short, then the note over the
    // end of the area (its two LFs are the only ones, each made CR LF).
    EXPECT_EQ(result.err.size(), 16384u + 2u);
    std::string start = "forrtl: severe (29): file not found, unit 11, file hhh";
    EXPECT_EQ(result.err.substr(0, start.size()), start);
    EXPECT_EQ(result.err.substr(result.err.size() - kNote.size()), kNote);
}

TEST(Diagnostic, TooManyOpenFilesIs30WithoutSystemText) {
    OpenScratchDir dir;
    auto result = run({"few-handles", "KORVANTE.LOG"}, in(dir, {"FOR_DISABLE_STACK_TRACE=1"}));
    EXPECT_EQ(result.status, 30);
    EXPECT_EQ(result.err,
              "forrtl: severe (30): open failure, unit 10, file " + dir.at("KORVANTE.LOG") + "\r\r\n");
}

TEST(Diagnostic, SystemTextLineForKnownAndUnknownErrorNumbers) {
    struct Case {
        const char* error;
        const char* name;
        std::string err;
    } cases[] = {
        {"5", "/d/NODI.DAT",
         "forrtl: Input/output error\r\n"
         "forrtl: severe (39): error during read, unit 21, file /d/NODI.DAT\r\r\n"},
        {"123456", "/d/NODI.DAT",
         "forrtl: FormatMessage failed for sysmem message number 123456\r\n"
         "forrtl: severe (39): error during read, unit 21, file /d/NODI.DAT\r\r\n"},
        // No error number: no system text; no name stored: "Unknown".
        {"0", "", "forrtl: severe (39): error during read, unit 21, file Unknown\r\r\n"},
    };
    for (const Case& c : cases) {
        OpenScratchDir dir;
        auto result = run({"report", c.error, c.name}, in(dir, {"FOR_DISABLE_STACK_TRACE=1"}));
        EXPECT_EQ(result.status, 39);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST(Diagnostic, AnUnknownSevereCodeStillEndsTheProcessWithItsCode) {
    OpenScratchDir dir;
    auto result = run({"diagnostic", "C000012C"}, in(dir));
    EXPECT_EQ(result.status, 0x2C);
    EXPECT_EQ(result.err.substr(0, 42), "forrtl: severe (300): Message not found\r\nI");
}

// The switch rule, seen through FOR_DISABLE_STACK_TRACE: on, a severe
// diagnostic is its single line.
TEST(Switches, OnAndOffValues) {
    OpenScratchDir dir;
    const std::string line =
        "forrtl: severe (29): file not found, unit 11, file " + dir.at("DATA.DAT") + "\r\r\n";
    for (std::string value : {"TRUE", "yes", "1", "007", "t", "Yonder"}) {
        auto result = run({"read", "DATA.DAT"}, in(dir, {"FOR_DISABLE_STACK_TRACE=" + value}));
        EXPECT_EQ(result.err, line) << value;
        EXPECT_EQ(result.status, 29);
    }
    for (std::string value : {"0", "FALSE", "no", "", "1a", "000", "-1"}) {
        auto result = run({"read", "DATA.DAT"}, in(dir, {"FOR_DISABLE_STACK_TRACE=" + value}));
        EXPECT_EQ(result.err.substr(0, line.size() + kHeader.size()), line + kHeader) << value;
    }
}

TEST(Switches, Fort0AppendsEveryDiagnosticToItsFile) {
    OpenScratchDir dir;
    for (int i = 0; i < 2; ++i) {
        auto result = run({"read", "DATA.DAT"}, in(dir, {"FORT0=errors.txt"}));
        EXPECT_EQ(result.status, 29);
        EXPECT_EQ(result.err, "");
    }
    std::string log = read_file(dir.at("errors.txt"));
    std::string line = "forrtl: severe (29): file not found, unit 11, file " + dir.at("DATA.DAT") + "\r\r\n";
    auto second = log.find(line, 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(log.substr(0, line.size()), line);
    EXPECT_EQ(log.substr(0, second), log.substr(second));  // the same message twice
    EXPECT_EQ(log.substr(second - kNote.size(), kNote.size()), kNote);
}

TEST(Switches, Fort0AlsoTakesTheSystemTextLine) {
    OpenScratchDir dir;
    auto result = run({"console", "x"}, in(dir, {"FORT0=errors.txt", "FOR_PRINT=/dev/full"}));
    EXPECT_EQ(result.err, "");
    std::string log = read_file(dir.at("errors.txt"));
    EXPECT_EQ(log.substr(0, log.find("Image")),
              "forrtl: No space left on device\r\n"
              "forrtl: severe (38): error during write, unit -1, file /dev/full\r\r\n");
}

TEST(Switches, DiagnosticLogFileWithTheDisplayOff) {
    OpenScratchDir dir;
    auto result = run({"read", "DATA.DAT"},
                      in(dir, {"FOR_DIAGNOSTIC_LOG_FILE=diag.log", "FOR_DISABLE_DIAGNOSTIC_DISPLAY=TRUE"}));
    EXPECT_EQ(result.status, 29);
    EXPECT_EQ(result.err, "");
    std::string log = read_file(dir.at("diag.log"));
    std::string line = "forrtl: severe (29): file not found, unit 11, file " + dir.at("DATA.DAT") + "\r\r\n";
    EXPECT_EQ(log.substr(0, line.size()), line);
    frame_lines(log.substr(line.size()));

    // A log that cannot be opened: nothing logged, the display unaffected.
    auto unlogged = run({"read", "DATA.DAT"}, in(dir, {"FOR_DIAGNOSTIC_LOG_FILE=no/such/dir/x"}));
    EXPECT_EQ(unlogged.err.substr(0, line.size()), line);

    // Display on: the error stream and the log receive the same bytes.
    OpenScratchDir other;
    auto shown = run({"read", "DATA.DAT"}, in(other, {"FOR_DIAGNOSTIC_LOG_FILE=diag.log"}));
    EXPECT_EQ(read_file(other.at("diag.log")), shown.err);
}

TEST(Switches, TheSystemTextLineIsNeitherLoggedNorSuppressed) {
    OpenScratchDir dir;
    auto result = run({"console", "x"}, in(dir, {"FOR_PRINT=/dev/full", "FOR_DIAGNOSTIC_LOG_FILE=diag.log",
                                                 "FOR_DISABLE_DIAGNOSTIC_DISPLAY=1"}));
    EXPECT_EQ(result.status, 38);
    EXPECT_EQ(result.err, "forrtl: No space left on device\r\n");
    std::string log = read_file(dir.at("diag.log"));
    EXPECT_EQ(log.substr(0, 9), "forrtl: s");
}

TEST(StartUp, FloatingPointEnvironmentIsSetBeforeTheMainProgram) {
#if defined(__x86_64__) || defined(__i386__)
    OpenScratchDir dir;
    auto result = run({"fp-state"}, in(dir));
    // x87: 53-bit precision, nearest, all six masks; SSE: all masks, nearest,
    // no flush-to-zero, no flags raised.
    EXPECT_EQ(result.out, "x87=023F sse=1F80\n");
#elif defined(__aarch64__)
    OpenScratchDir dir;
    auto result = run({"fp-state"}, in(dir));
    // Nearest, no flush-to-zero, NaNs propagated, no traps; no flags raised.
    EXPECT_EQ(result.out, "fpcr=00000000 fpsr=00000000\n");
#else
    GTEST_SKIP() << "the control words checked here are x86 and ARM ones";
#endif
}

TEST(Switches, RunFlawedPentiumAndNoErrorDialogsChangeNothingOnASoundProcessor) {
    OpenScratchDir dir;
    for (std::string env : {"FOR_RUN_FLAWED_PENTIUM=1", "FOR_NOERROR_DIALOGS=1"}) {
        auto result = run({"check-divide"}, in(dir, {env}));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "sound\n");
        EXPECT_EQ(result.err, "");
    }
}

// A console event: diagnostic 200, the exit handler, then death by the same
// signal, so the caller sees an interrupted run.
TEST(ConsoleEvent, EndsWithDiagnostic200AndTheSignal) {
    struct Case {
        int signal;
        const char* name;
    } cases[] = {{SIGINT, "control-C"}, {SIGQUIT, "control-BREAK"}, {SIGHUP, "window-CLOSE"}};
    for (const Case& c : cases) {
        OpenScratchDir dir;
        probe::Child child({"interrupt", "KORVANTE.LOG", "one", "two"}, in(dir));
        ASSERT_TRUE(child.wait_for("ready\n"));
        child.signal(c.signal);
        auto result = child.finish();
        EXPECT_FALSE(result.exited) << c.name;
        EXPECT_EQ(result.signal, c.signal) << c.name;
        EXPECT_EQ(result.err,
                  std::string("forrtl: error (200): program aborting due to ") + c.name + " event\r\r\n");
        EXPECT_EQ(read_file(dir.at("KORVANTE.LOG")), "one\r\ntwo\r\n") << c.name;
    }
}

// Whether a statement holds the unit (left to the process end) or not
// (disconnected by the event's exit handler), its collected records arrive.
TEST(ConsoleEvent, RecordsCollectedByABufferedUnitReachTheFile) {
    for (std::string action : {"interrupt", "idle"}) {
        OpenScratchDir dir;
        probe::Child child({action, "KORVANTE.LOG", "one", "two"}, in(dir, {"FORT_BUFFERED=1"}));
        ASSERT_TRUE(child.wait_for("ready\n"));
        EXPECT_EQ(read_file(dir.at("KORVANTE.LOG")), "") << action;
        child.signal(SIGINT);
        auto result = child.finish();
        EXPECT_EQ(result.signal, SIGINT) << action;
        EXPECT_EQ(read_file(dir.at("KORVANTE.LOG")), "one\r\ntwo\r\n") << action;
    }
}

// The main thread blocked in a write to a full pipe holds the units; the event
// thread must not wait for it for ever: it leaves them to the process end.
TEST(ConsoleEvent, AMainThreadStuckInAWriteDoesNotHoldTheEventUp) {
    OpenScratchDir dir;
    probe::Child child({"flood"}, in(dir));
    ASSERT_TRUE(child.wait_for("ready\n"));
    usleep(100 * 1000);  // the pipe fills within a few writes
    child.signal(SIGINT);
    child.wait_for_exit_unread();
    auto result = child.finish();
    EXPECT_EQ(result.signal, SIGINT);
    EXPECT_EQ(result.err, "forrtl: error (200): program aborting due to control-C event\r\r\n");
}

// An event that comes while the main thread is outside the frame (computing)
// is answered at its next call into the frame, or at the latest before the
// normal end, and one that comes just before a blocking call wakes it: the
// exit handler still passes on what a buffered unit holds, and nothing after
// the event is written.
TEST(ConsoleEvent, AnEventWhileComputingIsAnsweredAtTheNextFrameCall) {
    for (std::string then : {"record", "return", "read"}) {
        OpenScratchDir dir;
        probe::Child child({"event-outside", then, "KORVANTE.LOG", "before"}, in(dir, {"FORT_BUFFERED=1"}));
        ASSERT_TRUE(child.wait_for("ready\n"));
        child.signal(SIGINT);
        auto result = child.finish();
        EXPECT_FALSE(result.exited) << then;
        EXPECT_EQ(result.signal, SIGINT) << then;
        EXPECT_EQ(result.err, "forrtl: error (200): program aborting due to control-C event\r\r\n") << then;
        EXPECT_EQ(read_file(dir.at("KORVANTE.LOG")), "before\r\n") << then;
    }
}

TEST(ConsoleEvent, ShutDownIsNotHandled) {
    OpenScratchDir dir;
    probe::Child child({"interrupt", "KORVANTE.LOG", "one"}, in(dir));
    ASSERT_TRUE(child.wait_for("ready\n"));
    child.signal(SIGTERM);
    auto result = child.finish();
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_EQ(result.err, "");
}

}  // namespace
