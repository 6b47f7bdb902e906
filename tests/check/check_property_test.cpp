// korvante --check against real runs, on generated input files that use the
// whole free-format syntax: the check's verdict is what the real program does
// with the same files, and for a rejection the file and line the check names
// are where the run's read failed. The line is confirmed by runs on the lines
// before it: the records before the failing read are accepted on their own,
// the records up to the named line are rejected. For a run that reads both
// files, the NaN and infinite results the check counts are those the run
// writes, and any of them makes the check's exit case "with warnings"; an
// output a run cannot open (a directory in its place) is predicted with the
// run's own status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/input_generator.h"

namespace {

using harness::Outcome;
using ScratchDir = harness::PrivateScratchDir;
using generated::Generator;

constexpr int kShards = 20;

// 500 inputs a shard, 10,000 in all; KORVANTE_INPUTS_PER_SHARD takes fewer
// where every run is slow (the sanitizer suite takes 100, every process
// start there being some seventeen times slower, and the arm64 suite under
// emulation 50). The release suite always takes them all.
int inputs_per_shard() {
    const char* set = std::getenv("KORVANTE_INPUTS_PER_SHARD");
    const int wanted = set != nullptr ? std::atoi(set) : 0;
    return wanted > 0 ? wanted : 500;
}

constexpr char kReadErrorLine[] = " Il contenuto del file non e' conformeREAD ERROR\r\n";

// The first `k` records of a file, terminators included.
std::string first_records(const std::string& text, std::int64_t k) {
    std::size_t end = 0;
    for (std::int64_t i = 0; i < k; ++i) {
        const std::size_t lf = text.find('\n', end);
        if (lf == std::string::npos) return text;
        end = lf + 1;
    }
    return text.substr(0, end);
}

// ---- Verdicts -------------------------------------------------------------------

enum class Verdict { accepted, rejected, too_many, other };

const char* name_of(Verdict verdict) {
    switch (verdict) {
        case Verdict::accepted: return "accepted";
        case Verdict::rejected: return "rejected";
        case Verdict::too_many: return "too many records";
        default: return "other";
    }
}

Verdict of_run(const Outcome& run) {
    if (run.status == 0 && run.out.empty() && run.err.empty()) return Verdict::accepted;
    if (run.status == 1 && run.out == kReadErrorLine && run.err.empty()) return Verdict::rejected;
    if (run.status == 161 && run.out.empty()) return Verdict::too_many;
    return Verdict::other;
}

std::string last_line(const std::string& text) {
    if (text.empty()) return "";
    const std::size_t start = text.rfind('\n', text.size() - 2);
    return text.substr(start == std::string::npos ? 0 : start + 1);
}

Verdict of_check(const Outcome& check) {
    const std::string fate = last_line(check.out);
    if (fate == "a run reads both files and runs normally\n" && check.status == 0) return Verdict::accepted;
    if (fate.rfind("a run ends normally, but ", 0) == 0 && check.status == 3) return Verdict::accepted;
    if (fate.rfind("a run stops with status 1: ", 0) == 0 && check.status == 1) return Verdict::rejected;
    if (fate.rfind("a run stops with status 161: ", 0) == 0 && check.status == 1) return Verdict::too_many;
    return Verdict::other;
}

// The first error the check names: its file and line, and the line on which
// the failing read began (a note says so when that is another line).
struct Located {
    std::string file;
    std::int64_t line = 0;
    std::int64_t read_began = 0;
};

std::int64_t number_at(const std::string& text, std::size_t at) {
    std::int64_t n = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') n = n * 10 + (text[at++] - '0');
    return n;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

bool locate_error(const std::string& err, Located& located) {
    const std::vector<std::string> lines = lines_of(err);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.find(": error: ") == std::string::npos) continue;
        if (line.size() < 10 || line[8] != ':') return false;
        located.file = line.substr(0, 8);
        located.line = number_at(line, 9);
        located.read_began = located.line;
        if (i + 1 < lines.size() && lines[i + 1].rfind(located.file + ":", 0) == 0 &&
            lines[i + 1].find(": note: the read of ") != std::string::npos) {
            located.read_began = number_at(lines[i + 1], 9);
        }
        return located.line > 0;
    }
    return false;
}

// The results a run wrote that are NaN or infinite.
std::int64_t non_finite_results(const std::string& results) {
    std::int64_t count = 0;
    for (const std::string& line : lines_of(results)) {
        if (line.find("NaN") != std::string::npos || line.find("Infinity") != std::string::npos) ++count;
    }
    return count;
}

// The NaN and infinite results the check's summary counts.
std::int64_t non_finite_predicted(const std::string& out) {
    std::int64_t count = 0;
    for (const char* kind : {" NaN\n", " NaN;", " infinite\n"}) {
        const std::size_t at = out.find(kind);
        if (at == std::string::npos) continue;
        std::size_t start = at;
        while (start > 0 && out[start - 1] >= '0' && out[start - 1] <= '9') --start;
        count += number_at(out, start);
    }
    return count;
}

std::int64_t count_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    std::size_t i = at + label.size();
    while (i < text.size() && text[i] == ' ') ++i;
    return number_at(text, i);
}

struct Tally {
    int accepted = 0;
    int rejected = 0;
    int too_many = 0;
    int located_beyond_the_first_line_of_a_read = 0;
    int output_faults = 0;
};

class CheckAgreesWithTheRun : public testing::TestWithParam<int> {};

TEST_P(CheckAgreesWithTheRun, OnGeneratedInputs) {
    Generator generate(static_cast<unsigned>(90001 + GetParam()));
    ScratchDir dir;
    ScratchDir confirm;
    Tally tally;
    const int inputs = inputs_per_shard();
    for (int i = 0; i < inputs; ++i) {
        const std::string data = generate.file(2);
        const std::string abscissae = generate.file(1);
        std::filesystem::remove(dir / "KORVANTE.LOG");
        std::filesystem::remove(dir / "RESULTS.DAT");
        dir.write("DATA.DAT", data);
        dir.write("NODI.DAT", abscissae);
        // Now and then an output a run cannot open: a directory in its place.
        const char* blocked = i % 10 != 3 ? nullptr : (i / 10) % 2 == 0 ? "KORVANTE.LOG" : "RESULTS.DAT";
        std::vector<std::string> names = {"DATA.DAT", "NODI.DAT"};
        if (blocked != nullptr) {
            std::filesystem::create_directory(dir / blocked);
            names.push_back(blocked);
            std::sort(names.begin(), names.end());
        }
        const Outcome check = harness::run_korvante_with(dir.path(), {"--check"});
        ASSERT_EQ(harness::listing(dir.path()), names) << "the check wrote a file";
        const Outcome run = harness::run_korvante_with(dir.path(), {});
        const std::string shown = "input " + std::to_string(i) + "\nDATA.DAT:\n" + data + "\nNODI.DAT:\n" +
                                  abscissae + "\ncheck:\n" + check.err + check.out;
        if (blocked != nullptr) {
            std::filesystem::remove(dir / "KORVANTE.LOG");
            std::filesystem::remove(dir / "RESULTS.DAT");
        }
        if (blocked != nullptr && run.status == 9) {
            // The run read both files and stopped on the output: so does the check.
            ++tally.output_faults;
            EXPECT_EQ(last_line(check.out),
                      std::string("a run stops with status 9: it cannot write ") + blocked + "\n")
                << shown;
            EXPECT_EQ(check.status, 1) << shown;
            continue;
        }
        const Verdict verdict = of_run(run);
        ASSERT_NE(verdict, Verdict::other) << shown << "\nrun: " << run.status << run.out << run.err;
        ASSERT_EQ(of_check(check), verdict) << shown << "\nthe run: " << name_of(verdict);

        if (verdict == Verdict::accepted) {
            ++tally.accepted;
            const std::string log = harness::read_file(dir.path() / "KORVANTE.LOG");
            EXPECT_EQ(count_after(check.out, "DATA.DAT: a run reads"), count_after(log, "NUMBER OF DATA="))
                << shown;
            EXPECT_EQ(count_after(check.out, "NODI.DAT: a run reads"),
                      count_after(log, "NUMBER OF INTERPOLATED DATA="))
                << shown;
            const std::int64_t non_finite =
                non_finite_results(harness::read_file(dir.path() / "RESULTS.DAT"));
            EXPECT_EQ(non_finite_predicted(check.out), non_finite) << shown;
            // A result that is NaN or infinite is never passed over as normal.
            if (non_finite > 0) {
                EXPECT_EQ(check.status, 3) << shown;
            }
            continue;
        }
        verdict == Verdict::rejected ? ++tally.rejected : ++tally.too_many;
        Located at;
        ASSERT_TRUE(locate_error(check.err, at)) << shown;
        ASSERT_TRUE(at.file == "DATA.DAT" || at.file == "NODI.DAT") << shown;
        if (at.line != at.read_began) ++tally.located_beyond_the_first_line_of_a_read;
        // Runs on parts of the failing file, beside a file that is known good.
        const bool data_fails = at.file == "DATA.DAT";
        const std::string& failing = data_fails ? data : abscissae;
        const auto run_with = [&](const std::string& part) {
            confirm.write("DATA.DAT", data_fails ? part : data);
            confirm.write("NODI.DAT", data_fails ? "" : part);
            std::filesystem::remove(confirm / "KORVANTE.LOG");
            std::filesystem::remove(confirm / "RESULTS.DAT");
            return of_run(harness::run_korvante_with(confirm.path(), {}));
        };
        EXPECT_EQ(run_with(first_records(failing, at.read_began - 1)), Verdict::accepted)
            << shown << "\nthe records before the failing read are not accepted on their own";
        if (verdict == Verdict::rejected) {
            EXPECT_EQ(run_with(first_records(failing, at.line)), Verdict::rejected)
                << shown << "\nthe records up to the line named are not rejected";
        }
        if (at.line > at.read_began) {
            // A slash ends the read begun earlier: nothing before the line named fails.
            EXPECT_EQ(run_with(first_records(failing, at.line - 1) + "/\n"), Verdict::accepted)
                << shown << "\nthe read fails before the line named";
        }
    }
    // Every shard meets every outcome, and reads spanning lines: the
    // generator's reach. Its inputs are the same on every machine, so a
    // sample of fewer inputs leaves that to the full count.
    if (inputs < 500) return;
    EXPECT_GT(tally.accepted, inputs / 10);
    EXPECT_GT(tally.rejected, inputs / 10);
    EXPECT_GT(tally.too_many, 0);
    EXPECT_GT(tally.located_beyond_the_first_line_of_a_read, 0);
    EXPECT_GT(tally.output_faults, 0);
    std::printf("accepted %d, rejected %d, too many records %d; %d located past the first line of the read\n",
                tally.accepted, tally.rejected, tally.too_many,
                tally.located_beyond_the_first_line_of_a_read);
}

INSTANTIATE_TEST_SUITE_P(Shards, CheckAgreesWithTheRun, testing::Range(0, kShards));

}  // namespace
