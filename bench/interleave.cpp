// Interleaved end-to-end timing: runs several programs, each in its own
// directory, in turn (every round each once, in a shuffled order) so that
// drifts of the machine's speed fall on all of them alike, and prints the median and the mean wall time of
// each. Before every run the run log is removed (not timed), so that every run
// appends to the same fresh file.
//
//   bench_interleave ROUNDS [-e NAME=VALUE] [-a ARG] [-s STATUS] DIR PROGRAM [...]
//
// "-e NAME=VALUE" adds one environment variable for the program after it,
// "-a ARG" one argument (--check), "-s STATUS" the exit status its runs end
// with (default 0; a run that ends otherwise is not counted).
// Output, one line per program: "<dir> <program> median_us mean_us runs".
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool remove_log = true;

struct Command {
    std::string directory;
    std::string program;
    std::string extra_variable;  // NAME=VALUE, or empty
    std::vector<double> micros;
    std::string argument;  // empty: none
    int expected_status = 0;
};

double now_micros() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// One run; false when the program could not start or did not end with 0.
bool run_once(Command& command) {
    const std::string log = command.directory + "/KORVANTE.LOG";
    if (remove_log) unlink(log.c_str());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, command.directory.c_str());
    // What a program says (the check's report) is not what is timed: away
    // from the terminal, as a script would keep it.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {command.program.data(), command.argument.empty() ? nullptr : command.argument.data(),
                    nullptr};
    // The environment is put together before the clock starts.
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
    if (!command.extra_variable.empty()) environment.push_back(command.extra_variable.data());
    environment.push_back(nullptr);
    pid_t pid = 0;
    const double start = now_micros();
    const int spawned =
        posix_spawn(&pid, command.program.c_str(), &actions, nullptr, argv, environment.data());
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    const double elapsed = now_micros() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != command.expected_status) return false;
    command.micros.push_back(elapsed);
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ROUNDS [-e NAME=VALUE] DIR PROGRAM ...\n", argv[0]);
        return 2;
    }
    // KORVANTE_BENCH_KEEP_LOG=1 lets the run log grow instead, as it does for
    // a user who runs the program again and again in one directory.
    remove_log = std::getenv("KORVANTE_BENCH_KEEP_LOG") == nullptr;
    const int rounds = std::atoi(argv[1]);
    std::vector<Command> commands;
    for (int a = 2; a < argc; a += 2) {
        std::string extra_variable;
        std::string argument;
        int expected_status = 0;
        for (;;) {
            const std::string option = argv[a];
            if (a + 1 >= argc || (option != "-e" && option != "-a" && option != "-s")) break;
            if (option == "-e") extra_variable = argv[a + 1];
            if (option == "-a") argument = argv[a + 1];
            if (option == "-s") expected_status = std::atoi(argv[a + 1]);
            a += 2;
        }
        if (a + 1 >= argc) {
            std::fprintf(stderr, "%s: a directory without a program\n", argv[0]);
            return 2;
        }
        // The program starts in its directory, so a relative path must not.
        char* program = realpath(argv[a + 1], nullptr);
        if (program == nullptr) {
            std::fprintf(stderr, "%s: no such program\n", argv[a + 1]);
            return 2;
        }
        commands.push_back({argv[a], program, extra_variable, {}, argument, expected_status});
        std::free(program);
    }

    // Warm the page cache and the loader before anything counts.
    for (int r = 0; r < 20; ++r)
        for (auto& command : commands) run_once(command);
    for (auto& command : commands) command.micros.clear();

    // A fresh order every round: a run leaves work behind (the file system
    // writing back what it wrote), and whatever runs next pays for it. A
    // rotation would give every program the same predecessor each round.
    std::vector<std::size_t> order(commands.size());
    for (std::size_t c = 0; c < order.size(); ++c) order[c] = c;
    std::mt19937 shuffler(20261222u);
    for (int r = 0; r < rounds; ++r) {
        std::shuffle(order.begin(), order.end(), shuffler);
        for (std::size_t c : order) {
            Command& command = commands[c];
            if (!run_once(command)) {
                std::fprintf(stderr, "%s in %s failed\n", command.program.c_str(), command.directory.c_str());
                return 1;
            }
        }
    }
    for (const auto& command : commands) {
        double sum = 0;
        for (double m : command.micros) sum += m;
        std::printf("%s %s %.1f %.1f %zu\n", command.directory.c_str(), command.program.c_str(),
                    median(command.micros), sum / double(command.micros.size()), command.micros.size());
    }
    return 0;
}
