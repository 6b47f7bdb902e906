// A whole run of the program made in this process on the in-memory platform,
// against a scratch directory's files: they are copied in, the run is made,
// and every file it left is written back, so that a case written for the
// program's own process reads the same outcome.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "frame/in_process.h"
#include "frame/platform_memory.h"
#include "program/korvante_main.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace in_process {

namespace fs = std::filesystem;
namespace memory = frame::platform::memory;

// A file its owner may not write is read-only to a user whom permission bits
// hold back.
inline bool held_back(const fs::path& path) {
    return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}

inline void copy_in(const fs::path& directory, bool unprivileged) {
    memory::set_current_directory(directory.string());
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (entry.is_directory()) {
            memory::make_directory(entry.path().string());
        } else if (entry.is_regular_file()) {
            memory::put_file(entry.path().string(), support::read_file(entry.path()),
                             unprivileged && held_back(entry.path()));
        }
    }
}

inline void copy_out(const fs::path& directory) {
    const std::string inside = directory.string() + "/";
    for (const std::string& name : memory::file_names()) {
        if (name.rfind(inside, 0) != 0) continue;
        std::string bytes;
        memory::file_bytes(name, bytes);
        if (!fs::exists(name) || support::read_file(name) != bytes) support::write_file(name, bytes);
    }
}

inline support::Outcome run_korvante(const fs::path& directory, const std::vector<std::string>& env,
                                     bool unprivileged) {
    memory::reset();
    copy_in(directory, unprivileged);
    for (const std::string& setting : env) {
        const std::size_t equals = setting.find('=');
        memory::set_environment(setting.substr(0, equals), setting.c_str() + equals + 1);
    }
    support::Outcome outcome;
    // A POSIX process shows the low 8 bits of its status.
    outcome.status = static_cast<int>(frame::run_in_process(program::korvante_main_afresh) & 0xFFu);
    outcome.exited = true;
    outcome.out = memory::standard_output();
    outcome.err = memory::standard_error();
    copy_out(directory);
    memory::reset();
    return outcome;
}

}  // namespace in_process
