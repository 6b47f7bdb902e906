// A whole run on fuzzed DATA.DAT and NODI.DAT contents.
//
// The program ends its process on the read-error stop and on every severe
// diagnostic, so each input runs the real main program in a forked child, in a
// directory of its own. The fuzzer's own process reads the same two files
// through the reader as the main program does (end-of-file test, subscript
// check, one statement per point) and predicts the outcome: the read-error
// stop, the bounds fault, or a good run whose RESULTS.DAT and KORVANTE.LOG it
// builds with the renderers from the values it read and from KORVANTE. It also
// checks the fast evaluation against KORVANTE bit for bit. The child's exit
// status, streams and files must then be exactly the prediction, and nothing
// else may be left in the directory.
//
// Input: the DATA.DAT bytes, then a line holding only "%NODI%", then the
// NODI.DAT bytes; without that line the whole input is DATA.DAT and NODI.DAT
// holds "1.5".
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/process.h"
#include "frame/unit.h"
#include "program/korvante.h"
#include "program/korvante_fast.h"
#include "program/korvante_main.h"
#include "records/free_input.h"
#include "records/render.h"
#include "tests/support/scratch.h"

namespace {

constexpr char kSeparator[] = "%NODI%\n";
constexpr int kCapacity = 100;
constexpr char kReadErrorLine[] = " Il contenuto del file non e' conformeREAD ERROR\r\n";
constexpr char kBoundsLine[] = "forrtl: severe (161): Program Exception - array bounds exceeded\r\r\n";

std::string g_directory;

enum class Outcome { good, read_error, bounds };

struct Points {
    float first[kCapacity] = {};
    float second[kCapacity] = {};
    int count = 0;
};

std::string path_of(const char* name) { return g_directory + "/" + name; }

void write_file(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);
}

bool read_file(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char block[65536];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
        bytes.append(block, static_cast<std::size_t>(n));
    ::close(fd);
    return true;
}

void clear_directory() {
    DIR* directory = opendir(g_directory.c_str());
    if (directory == nullptr) std::abort();
    for (dirent* entry; (entry = readdir(directory)) != nullptr;) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            ::unlink(path_of(entry->d_name).c_str());
    }
    closedir(directory);
}

std::vector<std::string> directory_names() {
    std::vector<std::string> names;
    DIR* directory = opendir(g_directory.c_str());
    for (dirent* entry; (entry = readdir(directory)) != nullptr;) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    closedir(directory);
    return names;
}

// The main program's reading loop, through the same reader, on one file.
Outcome read_points(std::int32_t unit, const char* name, bool two_values, Points& points) {
    const std::string path = path_of(name);
    frame::connect_unit(unit, path.c_str(), path.size(), frame::ConnectMode::existing);
    Outcome outcome = Outcome::good;
    int I = 1;
    while (!records::eof_test(unit)) {
        if (I > kCapacity) {
            outcome = Outcome::bounds;
            break;
        }
        records::FreeReadStatement statement;
        records::ReadStatus status = records::free_read_begin(statement, unit, true);
        if (status == records::ReadStatus::ok)
            status = records::free_read_item(statement, points.first[I - 1], !two_values);
        if (status == records::ReadStatus::ok && two_values)
            status = records::free_read_item(statement, points.second[I - 1], true);
        if (status != records::ReadStatus::ok) {
            outcome = Outcome::read_error;
            break;
        }
        ++I;
    }
    points.count = I - 1;
    frame::disconnect_unit(unit);
    return outcome;
}

std::string field(bool (*render)(float, int, int, int, char*), float value) {
    char text[15];
    render(value, 15, 7, 2, text);
    return std::string(text, 15);
}

std::string fraction_field(float value) {
    char text[15];
    records::render_fraction_exponent(value, 15, 7, text);
    return std::string(text, 15);
}

std::string integer_field(std::int32_t value, int w, int m) {
    char text[16];
    records::render_integer(value, w, m, text);
    return std::string(text, static_cast<std::size_t>(w));
}

std::string point_records(const float* abscissae, const float* ordinates, int count) {
    std::string records;
    for (int i = 0; i < count; ++i) {
        records += " " + integer_field(i, 3, 3) + fraction_field(abscissae[i]) +
                   fraction_field(ordinates[i]) + "\r\n";
    }
    return records;
}

std::string expected_log(const Points& data, const Points& nodes, const float* values) {
    std::string log = " DATA SET:DATA.DAT" + std::string(248, ' ') + "\r\n";
    log += " NUMBER OF DATA=" + integer_field(data.count, 12, 1) + "\r\n";
    log += point_records(data.first, data.second, data.count);
    log += " NUMBER OF INTERPOLATED DATA=" + integer_field(nodes.count, 12, 1) + "\r\n";
    log += point_records(nodes.first, values, nodes.count);
    return log + " \r\n";
}

std::string expected_results(const Points& nodes, const float* values) {
    std::string results;
    for (int i = 0; i < nodes.count; ++i)
        results += field(records::render_general, nodes.first[i]) +
                   field(records::render_general, values[i]) + "\r\n";
    return results;
}

[[noreturn]] void broken(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "whole run: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// Runs the real main program in a child in the directory; its streams go to
// files there, which are read and removed again.
int run_child(std::string& out, std::string& err) {
    const std::string out_path = path_of("stdout.txt");
    const std::string err_path = path_of("stderr.txt");
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
        if (chdir(g_directory.c_str()) != 0) _exit(120);
        const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out_fd < 0 || err_fd < 0) _exit(121);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        setenv("FOR_DISABLE_STACK_TRACE", "TRUE", 1);
        alarm(20);  // a run that hangs dies by SIGALRM and is reported
        frame::process_entry(KORVANTE_MAIN);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {}
    read_file(out_path, out);
    read_file(err_path, err);
    ::unlink(out_path.c_str());
    ::unlink(err_path.c_str());
    if (err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos)
        broken("the run tripped a sanitizer", err);
    if (!WIFEXITED(status)) broken("the run died by a signal", std::to_string(WTERMSIG(status)));
    return WEXITSTATUS(status);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string directory = (support::temporary_directory() / "korvante-run-fuzz-XXXXXX").string();
    if (mkdtemp(directory.data()) == nullptr) std::abort();
    g_directory = directory;
    // The directory goes when the fuzzer ends (the children leave by _exit).
    std::atexit([] {
        clear_directory();
        ::rmdir(g_directory.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    std::string data = input;
    std::string nodes_text = "1.5\n";
    std::size_t at = input.rfind(kSeparator, 0) == 0 ? 0 : input.find(std::string("\n") + kSeparator);
    if (at != std::string::npos) {
        const std::size_t cut = at == 0 ? 0 : at + 1;
        data = input.substr(0, cut);
        nodes_text = input.substr(cut + sizeof kSeparator - 1);
    }
    clear_directory();
    write_file(path_of("DATA.DAT"), data);
    write_file(path_of("NODI.DAT"), nodes_text);

    Points points;
    Points nodes;
    Outcome outcome = read_points(11, "DATA.DAT", true, points);
    if (outcome == Outcome::good) outcome = read_points(21, "NODI.DAT", false, nodes);
    float values[kCapacity] = {};
    if (outcome == Outcome::good) {
        for (int k = 0; k < nodes.count; ++k)
            values[k] = KORVANTE(points.first, points.second, points.count, nodes.first[k]);
        float fast[kCapacity] = {};
        evaluate_all(points.first, points.second, points.count, nodes.first, fast, nodes.count);
        for (int k = 0; k < nodes.count; ++k) {
            if (std::bit_cast<std::uint32_t>(fast[k]) != std::bit_cast<std::uint32_t>(values[k]))
                broken("the fast evaluation differs from KORVANTE", std::to_string(k));
        }
    }

    std::string out;
    std::string err;
    const int status = run_child(out, err);
    std::string results;
    std::string log;
    const bool has_results = read_file(path_of("RESULTS.DAT"), results);
    const bool has_log = read_file(path_of("KORVANTE.LOG"), log);
    const std::size_t expected_files = 2 + (outcome == Outcome::good ? 2 : 0);
    if (directory_names().size() != expected_files) broken("files other than the expected ones were left");

    switch (outcome) {
        case Outcome::read_error:
            if (status != 1 || out != kReadErrorLine || !err.empty())
                broken("a rejected input did not stop as it should", out + err);
            if (has_results || has_log) broken("a rejected input wrote a file");
            break;
        case Outcome::bounds:
            if (status != 161 || !out.empty() || err.rfind(kBoundsLine, 0) != 0)
                broken("a 101st record did not end with 161", out + err);
            if (has_results || has_log) broken("a bounds fault wrote a file");
            break;
        case Outcome::good:
            if (status != 0 || !out.empty() || !err.empty())
                broken("a good run did not end cleanly", std::to_string(status) + out + err);
            if (!has_results || results != expected_results(nodes, values))
                broken("RESULTS.DAT differs", results);
            if (!has_log || log != expected_log(points, nodes, values)) broken("KORVANTE.LOG differs", log);
            break;
    }
    return 0;
}
