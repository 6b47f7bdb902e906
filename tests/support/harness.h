// Runs the real korvante binary in a scratch directory and collects what it
// wrote: its files, its standard streams and its exit status.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

#ifdef KORVANTE_IN_PROCESS
#include "tests/support/in_process_run.h"
#endif

namespace harness {

using support::Outcome;
using support::read_file;
using support::write_file;
// A scratch directory of the test process alone.
using PrivateScratchDir = support::ScratchDirectory;

enum class Privileges { as_is, dropped };

// Runs the program with `directory` as current directory; with privileges
// dropped it runs as the unprivileged user, so that permission bits hold.
// The streams go to files: under Wine, helper processes may inherit them.
inline Outcome run_korvante(const std::filesystem::path& directory,
                            const std::vector<std::string>& extra_env = {},
                            Privileges privileges = Privileges::as_is) {
#ifdef KORVANTE_IN_PROCESS
    return in_process::run_korvante(directory, extra_env, privileges == Privileges::dropped);
#endif
    support::Launch launch;
    launch.argv = {KORVANTE_BINARY};
    launch.directory = directory;
    launch.env = extra_env;
    launch.capture = support::Capture::files;
    launch.unprivileged = privileges == Privileges::dropped;
#ifdef KORVANTE_EXE
    // The Wine stand-in runs the image it is given: as another user, that is
    // a copy the user can reach.
    support::ReachableCopies image;
    if (launch.unprivileged) launch.argv.push_back(image.add(KORVANTE_EXE).string());
#endif
    return support::run(launch);
}

// Runs the program with arguments (korvante --check) in `directory`.
inline Outcome run_korvante_with(const std::filesystem::path& directory,
                                 const std::vector<std::string>& arguments,
                                 Privileges privileges = Privileges::as_is,
                                 const std::vector<std::string>& extra_env = {}) {
    support::Launch launch;
    launch.env = extra_env;
    launch.argv = {KORVANTE_BINARY};
    launch.unprivileged = privileges == Privileges::dropped;
#ifdef KORVANTE_EXE
    // The stand-in runs the image it is given, with its arguments.
    support::ReachableCopies image;
    launch.argv.push_back(launch.unprivileged ? image.add(KORVANTE_EXE).string() : std::string(KORVANTE_EXE));
#endif
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    launch.directory = directory;
    launch.capture = support::Capture::files;
    return support::run(launch);
}

// The names in `directory`, sorted.
inline std::vector<std::string> listing(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace harness
