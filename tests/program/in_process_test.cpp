// Whole runs made in-process on the in-memory platform, one after another in
// one image: what the in-memory files add to the end-to-end cases (which run
// through it too, see CMakeLists.txt).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "frame/in_process.h"
#include "frame/platform_files.h"
#include "frame/platform_memory.h"
#include "program/korvante_main.h"
#include "program/run_facts.h"

namespace {

namespace memory = frame::platform::memory;

constexpr char kDirectory[] = "/run";
constexpr char kWorkedData[] = "0 1\r\n1 3\r\n2 9\r\n";
constexpr char kWorkedResults[] = "   1.500000       5.500000    \r\n";

struct RunOutcome {
    std::uint32_t status;
    std::string out;
    std::string err;
};

// A fresh file system holding the two inputs, then the run.
RunOutcome run_on(const std::string& data, const std::string& abscissae, std::int64_t space = -1) {
    memory::reset();
    memory::set_current_directory(kDirectory);
    memory::put_file(program::kDataFile, data);
    memory::put_file(program::kAbscissaFile, abscissae);
    memory::set_space(space);
    const std::uint32_t status = frame::run_in_process(program::korvante_main_afresh);
    return {status, memory::standard_output(), memory::standard_error()};
}

std::string file(const char* name) {
    std::string bytes;
    return memory::file_bytes(name, bytes) ? bytes : "<missing>";
}

// Each run starts from a fresh frame and program state, whatever the one
// before it left: values, connected units, a claimed end, a reported fault.
TEST(InProcess, EachRunStartsAfreshWhateverTheOneBeforeLeft) {
    const RunOutcome worked = run_on(kWorkedData, "1.5\r\n");
    ASSERT_EQ(worked.status, 0u) << worked.err;
    const std::string worked_log = file(program::kLogFile);
    EXPECT_EQ(file(program::kResultsFile), kWorkedResults);

    std::string hundred_and_one;
    for (int k = 0; k <= program::kCapacity; ++k) hundred_and_one += std::to_string(k) + " 1\n";
    struct Case {
        const char* what;
        std::string data;
        std::string abscissae;
        std::uint32_t status;  // the whole code, as the original platform gives it
        std::string out;
        std::string err_start;
        std::string results;
    } cases[] = {
        {"elements a read leaves unchanged keep their zero", "1.5 /\n", ",\n2\n", 0, "", "",
         "  0.0000000E+00  0.0000000E+00\r\n   2.000000      0.0000000E+00\r\n"},
        {"a read error's stop", "0 1\nx\n", "1\n", 1, " Il contenuto del file non e' conformeREAD ERROR\r\n",
         "", "<missing>"},
        {"more than 100 records", hundred_and_one, "1\n", 0xC00000A1u, "",
         "forrtl: severe (161): Program Exception - array bounds exceeded\r", "<missing>"},
        {"the worked example again", kWorkedData, "1.5\r\n", 0, "", "", kWorkedResults},
    };
    for (const Case& c : cases) {
        const RunOutcome run = run_on(c.data, c.abscissae);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << c.what << ": " << run.err;
        EXPECT_EQ(file(program::kResultsFile), c.results) << c.what;
    }
    EXPECT_EQ(file(program::kLogFile), worked_log);

    memory::reset();
    memory::set_current_directory(kDirectory);
    memory::put_file(program::kAbscissaFile, "1\n");
    EXPECT_EQ(frame::run_in_process(program::korvante_main_afresh), 0xC000001Du);
    EXPECT_EQ(memory::standard_error(),
              "forrtl: severe (29): file not found, unit 11, file /run/DATA.DAT\r\r\n");
}

// A stop whose exit handler is cut short by a refused close leaves a unit
// connected (here the console unit, on the file FOR_PRINT names); the next
// run gets a unit table of its own all the same, and its console message
// goes to standard output.
TEST(InProcess, AUnitAStopLeftConnectedDoesNotReachTheNextRun) {
    const std::string message = " Il contenuto del file non e' conformeREAD ERROR\r\n";
    memory::reset();
    memory::set_current_directory(kDirectory);
    memory::put_file(program::kDataFile, "0 1\nx\n");
    memory::set_environment("FOR_PRINT", "console.txt");
    frame::platform::plan_file_failure(frame::platform::FileCall::close, EIO);
    EXPECT_EQ(frame::run_in_process(program::korvante_main_afresh), 0xC000001Cu);
    EXPECT_EQ(memory::standard_error(),
              "forrtl: severe (28): CLOSE error, unit 11, file /run/DATA.DAT\r\r\n");
    EXPECT_EQ(file("console.txt"), message);

    const RunOutcome next = run_on("0 1\nx\n", "1\n");
    EXPECT_EQ(next.status, 1u) << next.err;
    EXPECT_EQ(next.out, message);
    EXPECT_EQ(next.err, "");
}

// Runs that keep the files of the ones before grow the log run after run, as
// runs of the program in one directory do; the handles of a run go with it,
// even when it stopped with files connected.
TEST(InProcess, RunsThatKeepTheFilesAppendToTheLog) {
    ASSERT_EQ(run_on(kWorkedData, "1.5\r\n").status, 0u);
    const std::string first = file(program::kLogFile);
    memory::put_file(program::kAbscissaFile, "1.5\r\nx\r\n");
    memory::clear_standard_streams();
    EXPECT_EQ(frame::run_in_process(program::korvante_main_afresh), 1u);
    memory::put_file(program::kAbscissaFile, "1.5\r\n");
    memory::clear_standard_streams();
    EXPECT_EQ(frame::run_in_process(program::korvante_main_afresh), 0u);
    EXPECT_EQ(memory::standard_output() + memory::standard_error(), "");
    EXPECT_EQ(file(program::kLogFile), first + first);
    EXPECT_EQ(file(program::kResultsFile), kWorkedResults);
}

// The ends of a text's records: the offset after each CR LF.
std::vector<std::size_t> record_ends(const std::string& text) {
    std::vector<std::size_t> ends;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ends.push_back(at + 2);
    return ends;
}

// A full disk in memory refuses a write as a real one does: the part that
// fits is taken, then the run record is taken back from the log, which is
// left as it was found, or the results are cut back to their last whole
// record, before diagnostic 38; buffered or not.
TEST(InProcess, AFullDiskLeavesWholeRecordsOnly) {
    const std::string data = kWorkedData;
    const std::string abscissae = "1.5\r\n0.5\r\n-1\r\n";
    ASSERT_EQ(run_on(data, abscissae).status, 0u);
    const std::string record = file(program::kLogFile);
    const std::string results = file(program::kResultsFile);
    const std::string earlier = "an earlier run\r\n";
    const auto held_before = static_cast<std::int64_t>(data.size() + abscissae.size() + earlier.size());
    struct Refusal {
        const char* file;
        const std::string& text;  // what the run writes there
        std::size_t unit;
        std::int64_t room_before;  // what the file system holds when it begins
    } refusals[] = {
        {program::kLogFile, record, 10, held_before},
        {program::kResultsFile, results, 31, held_before + static_cast<std::int64_t>(record.size())},
    };
    for (const Refusal& refusal : refusals) {
        const std::vector<std::size_t> ends = record_ends(refusal.text);
        // From the end of the log's header on: a refusal inside the header,
        // longer than its unit's record length, is left to the POSIX cases.
        const std::size_t first_room = refusal.unit == 10 ? ends[0] : 0;
        for (const char* buffered : {"FALSE", "TRUE"}) {
            for (std::size_t room = first_room; room < refusal.text.size(); ++room) {
                memory::reset();
                memory::set_environment("FORT_BUFFERED", buffered);
                memory::set_current_directory(kDirectory);
                memory::put_file(program::kDataFile, data);
                memory::put_file(program::kAbscissaFile, abscissae);
                memory::put_file(program::kLogFile, earlier);
                memory::set_space(refusal.room_before + static_cast<std::int64_t>(room));
                const std::uint32_t status = frame::run_in_process(program::korvante_main_afresh);
                const std::string context =
                    std::string(refusal.file) + ", buffered " + buffered + ", room " + std::to_string(room);
                EXPECT_EQ(status, 0xC0000026u) << context;
                EXPECT_EQ(memory::standard_error(),
                          "forrtl: No space left on device\r\n"
                          "forrtl: severe (38): error during write, unit " +
                              std::to_string(refusal.unit) + ", file /run/" + refusal.file + "\r\r\n")
                    << context;
                std::size_t whole = 0;
                for (std::size_t end : ends)
                    if (end <= room) whole = end;
                if (refusal.unit == 10) {
                    EXPECT_EQ(file(program::kLogFile), earlier) << context;
                    EXPECT_FALSE(memory::has_file(program::kResultsFile)) << context;
                } else {
                    EXPECT_EQ(file(program::kLogFile), earlier + record) << context;
                    EXPECT_EQ(file(program::kResultsFile), results.substr(0, whole)) << context;
                }
            }
        }
    }
}

}  // namespace
