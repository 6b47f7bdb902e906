// The korvante-plot executable on real runs: a well-formed image with a
// marker per point, the run's files only read, a clear word for a directory
// that holds no usable run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;  // exit status, or -1 when the process did not exit
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` in `directory`; standard output and error
// go to files, so a large image cannot block the child.
Outcome run(const char* program, const fs::path& directory, std::vector<std::string> arguments) {
    const fs::path out_file = fs::temp_directory_path() / ("korvante_plot_out_" + std::to_string(getpid()));
    const fs::path err_file = fs::temp_directory_path() / ("korvante_plot_err_" + std::to_string(getpid()));
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen(out_file.c_str(), "w", stdout) || !freopen(err_file.c_str(), "w", stderr)) _exit(126);
        if (chdir(directory.c_str()) != 0) _exit(127);
        std::vector<char*> argv{const_cast<char*>(program)};
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    Outcome outcome;
    if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    outcome.out = slurp(out_file);
    outcome.err = slurp(err_file);
    fs::remove(out_file);
    fs::remove(err_file);
    return outcome;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t count_of(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

// Every file of a directory with its bytes and modification time.
struct Snapshot {
    std::vector<std::string> names;
    std::vector<std::string> contents;
    std::vector<fs::file_time_type> times;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const fs::path& directory) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(directory)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    Snapshot s;
    for (const auto& p : paths) {
        s.names.push_back(p.filename().string());
        s.contents.push_back(read_file(p));
        s.times.push_back(fs::last_write_time(p));
    }
    return s;
}

// RESULTS.DAT of the worked example: (0, 1), (1, 3), (2, 9) at 1.5.
constexpr char kWorkedResults[] = "   1.500000       5.500000    \r\n";

class PlotTool : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/korvante_plot_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch_ = pattern;
    }
    void TearDown() override { fs::remove_all(scratch_); }

    void write(const fs::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // A run directory with the results file korvante writes for the inputs.
    fs::path run_directory(const std::string& data, const std::string& abscissae, const std::string& results) {
        const fs::path dir = scratch_ / "run";
        fs::create_directories(dir);
        write(dir / "DATA.DAT", data);
        write(dir / "NODI.DAT", abscissae);
        write(dir / "RESULTS.DAT", results);
        return dir;
    }
    bool well_formed(const fs::path& svg) {
        const std::string command = std::string(KORVANTE_XMLLINT) + " --noout '" + svg.string() + "'";
        return std::system(command.c_str()) == 0;
    }

    fs::path scratch_;
};

TEST_F(PlotTool, RungeExampleGivesAWellFormedImageAndTouchesNothing) {
    const fs::path example = fs::path(KORVANTE_EXAMPLES) / "runge";
    const Snapshot before = snapshot(example);
    const fs::path image = scratch_ / "runge.svg";

    const Outcome plotted = run(KORVANTE_PLOT_BINARY, scratch_, {example.string(), "-o", image.string()});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    EXPECT_EQ(plotted.err, "");
    EXPECT_EQ(plotted.out, "");
    EXPECT_TRUE(well_formed(image));
    const std::string svg = read_file(image);
    EXPECT_EQ(count_of(svg, "class=\"data-point\""), 11u);
    EXPECT_EQ(count_of(svg, "class=\"interpolated-point\""), 41u);
    EXPECT_EQ(snapshot(example), before);
}

TEST_F(PlotTool, ImageGoesToStandardOutputWithoutDashO) {
    const fs::path example = fs::path(KORVANTE_EXAMPLES) / "runge";
    const Outcome plotted = run(KORVANTE_PLOT_BINARY, example, {});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    EXPECT_EQ(plotted.out.rfind("<?xml", 0), 0u);
    EXPECT_EQ(count_of(plotted.out, "class=\"data-point\""), 11u);
    EXPECT_NE(plotted.out.find("<title>korvante: .</title>"), std::string::npos);
}

TEST_F(PlotTool, NonFiniteResultsAreReadAndMarked) {
    // Equal abscissae: the program writes Infinity, NaN and -Infinity, texts
    // its own reader refuses as numbers.
    run_directory("0 1\n0 2\n1 3\n", "0.5\n0\n2\n3\n",
                  "  0.5000000     Infinity      \r\n"
                  "  0.0000000E+00 NaN           \r\n"
                  "   2.000000     -Infinity     \r\n"
                  "   3.000000     -Infinity     \r\n");
    const fs::path image = scratch_ / "equal.svg";
    const Outcome plotted = run(KORVANTE_PLOT_BINARY, scratch_, {"run", "-o", image.string()});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    EXPECT_TRUE(well_formed(image));
    const std::string svg = read_file(image);
    EXPECT_EQ(count_of(svg, "class=\"interpolated-point infinite\""), 3u);
    EXPECT_EQ(count_of(svg, "class=\"interpolated-point nan\""), 1u);
}

TEST_F(PlotTool, DirectoryWithoutTheFilesIsNamedClearly) {
    struct Case {
        std::vector<const char*> present;
        const char* lacking;
    };
    const Case cases[] = {
        {{}, "lacks DATA.DAT, NODI.DAT, RESULTS.DAT"},
        {{"DATA.DAT", "NODI.DAT"}, "lacks RESULTS.DAT"},
        {{"NODI.DAT", "RESULTS.DAT"}, "lacks DATA.DAT"},
    };
    for (const Case& c : cases) {
        const fs::path dir = scratch_ / "partial";
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* name : c.present) write(dir / name, "1 2\n");
        const Snapshot before = snapshot(dir);
        const Outcome plotted = run(KORVANTE_PLOT_BINARY, scratch_, {"partial"});
        EXPECT_EQ(plotted.status, 1);
        EXPECT_EQ(plotted.out, "");
        EXPECT_NE(plotted.err.find(std::string("korvante-plot: partial ") + c.lacking), std::string::npos)
            << plotted.err;
        EXPECT_NE(plotted.err.find("run korvante there first"), std::string::npos);
        EXPECT_EQ(plotted.err.find("forrtl"), std::string::npos) << plotted.err;
        EXPECT_EQ(snapshot(dir), before);
    }
    const Outcome nowhere = run(KORVANTE_PLOT_BINARY, scratch_, {"no-such-directory"});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err, "korvante-plot: no directory no-such-directory\n");
}

TEST_F(PlotTool, RunThatDoesNotHoldTogetherIsRefused) {
    const fs::path dir = run_directory("0 1\n1 3\n2 9\n", "1.5\n", kWorkedResults);
    write(dir / "DATA.DAT", "0 1\n1 3\n2 10\n");  // changed after the run
    Outcome plotted = run(KORVANTE_PLOT_BINARY, scratch_, {"run"});
    EXPECT_EQ(plotted.status, 1);
    EXPECT_EQ(plotted.out, "");
    EXPECT_NE(plotted.err.find("does not belong to DATA.DAT and NODI.DAT; run korvante again"),
              std::string::npos)
        << plotted.err;

    write(dir / "DATA.DAT", "0 1\n1 x\n");
    plotted = run(KORVANTE_PLOT_BINARY, scratch_, {"run"});
    EXPECT_EQ(plotted.status, 1);
    EXPECT_NE(plotted.err.find("DATA.DAT: read 2 is not conforming"), std::string::npos) << plotted.err;

    write(dir / "DATA.DAT", "0 1\n1 3\n2 9\n");
    write(dir / "RESULTS.DAT", "   1.500000       5.500000    \r\n   2.000000       9.000000    \r\n");
    plotted = run(KORVANTE_PLOT_BINARY, scratch_, {"run"});
    EXPECT_EQ(plotted.status, 1);
    EXPECT_NE(plotted.err.find("does not belong"), std::string::npos) << plotted.err;

    std::string many;
    for (int i = 0; i < 101; ++i) many += std::to_string(i) + " 1\n";
    write(dir / "DATA.DAT", many);
    plotted = run(KORVANTE_PLOT_BINARY, scratch_, {"run"});
    EXPECT_EQ(plotted.status, 1);
    EXPECT_NE(plotted.err.find("DATA.DAT holds more than 100 data points"), std::string::npos) << plotted.err;

    write(dir / "DATA.DAT", "0 1\n1 3\n2 9\n");
    write(dir / "RESULTS.DAT", kWorkedResults);
    plotted = run(KORVANTE_PLOT_BINARY, scratch_, {"run"});
    EXPECT_EQ(plotted.status, 0) << plotted.err;
}

TEST_F(PlotTool, UnreadableFileIsNamedNotDiagnosed) {
    // Root reads anything: the plot runs as an unprivileged user.
    const fs::path dir = run_directory("0 1\n1 3\n2 9\n", "1.5\n", kWorkedResults);
    fs::permissions(scratch_, fs::perms::all);
    fs::permissions(dir, fs::perms::all);
    fs::permissions(dir / "DATA.DAT", fs::perms::none);
    const Outcome plotted = run("/usr/bin/setpriv", scratch_,
                                {"--reuid=65534", "--regid=65534", "--clear-groups", KORVANTE_PLOT_BINARY, "run"});
    EXPECT_EQ(plotted.status, 1);
    EXPECT_EQ(plotted.err, "korvante-plot: cannot read DATA.DAT in run: Permission denied\n");
    EXPECT_EQ(plotted.err.find("forrtl"), std::string::npos) << plotted.err;
}

TEST_F(PlotTool, NeverWritesAFileOfTheProgram) {
    const fs::path dir = run_directory("0 1\n1 3\n2 9\n", "1.5\n", kWorkedResults);
    write(dir / "KORVANTE.LOG", "a run record\r\n");
    const Snapshot before = snapshot(dir);
    for (const char* name : {"RESULTS.DAT", "KORVANTE.LOG", "run/DATA.DAT", "run/NODI.DAT"}) {
        const Outcome plotted = run(KORVANTE_PLOT_BINARY, scratch_, {"run", "-o", name});
        EXPECT_EQ(plotted.status, 2) << name;
        EXPECT_NE(plotted.err.find("will not write an image named"), std::string::npos) << plotted.err;
    }
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_FALSE(fs::exists(scratch_ / "RESULTS.DAT"));
}

TEST_F(PlotTool, WrongArgumentsAreRefused) {
    const std::vector<std::vector<std::string>> cases = {
        {"-x"}, {"a", "b"}, {"-o"}, {".", "-o", "a.svg", "-o", "b.svg"}};
    for (const auto& arguments : cases) {
        const Outcome plotted = run(KORVANTE_PLOT_BINARY, scratch_, arguments);
        EXPECT_EQ(plotted.status, 2) << arguments[0];
        EXPECT_NE(plotted.err.find("(see --help)"), std::string::npos) << plotted.err;
    }
    const Outcome help = run(KORVANTE_PLOT_BINARY, scratch_, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: korvante-plot [DIR] [-o FILE]\n", 0), 0u);
}

}  // namespace
