// Runs the frame probe in a child process with a chosen environment and
// directory, and collects its exit status and the bytes of its streams.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace probe {

using Result = support::Outcome;
using support::read_file;
using support::write_file;

struct Options {
    std::vector<std::string> env;  // NAME=value, the whole environment
    std::string cwd;
    bool unprivileged = false;  // run as nobody (permission bits apply)
    int closed_stream = -1;     // a standard stream the child starts without
};

// The probe's standard input is a pipe held open until the run is finished,
// so an action that reads it blocks until then.
inline support::Launch launch_of(const std::vector<std::string>& args, const Options& options) {
    support::Launch launch;
    launch.argv = {FRAME_PROBE};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.directory = options.cwd;
    launch.env = options.env;
    launch.clean_environment = true;
    launch.unprivileged = options.unprivileged;
    launch.closed_stream = options.closed_stream;
    launch.input = support::Input::pipe;
    return launch;
}

class Child : public support::Child {
public:
    Child(const std::vector<std::string>& args, const Options& options)
        : support::Child(launch_of(args, options)) {}
    bool wait_for(const std::string& marker) { return wait_for_output(marker); }
};

inline Result run(const std::vector<std::string>& args, const Options& options) {
    return support::run(launch_of(args, options));
}

// A scratch directory that the unprivileged user may use too.
class OpenScratchDir : public support::ScratchDirectory {
public:
    OpenScratchDir()
        : support::ScratchDirectory(support::Access::everyone) {}
};

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Options for a probe run in `dir` with exactly the environment `env`.
inline Options in(const OpenScratchDir& dir, std::vector<std::string> env = {}) {
    Options options;
    options.cwd = dir.path().string();
    options.env = std::move(env);
    return options;
}

}  // namespace probe
