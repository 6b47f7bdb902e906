// Runs the real korvante binary in a temporary directory and collects what it
// wrote: its files, its standard streams and its exit status.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harness {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Outcome {
    int exit_status = -1;  // the low 8 bits the platform keeps; -1 for a signal
    std::string out;
    std::string err;
};

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/korvante-e2e-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made != nullptr) path_ = made;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    void write(const std::string& name, const std::string& bytes) const { write_file(path_ / name, bytes); }
    // Lets an unprivileged program under test create files here.
    void open_to_everyone() const { chmod(path_.c_str(), 0777); }
    std::string read(const std::string& name) const { return read_file(path_ / name); }
    bool has(const std::string& name) const { return std::filesystem::exists(path_ / name); }

private:
    std::filesystem::path path_;
};

// The parent's environment without the run-time switches (a developer's own
// FORT_BUFFERED must not leak into a test), plus `extra` entries NAME=value.
inline std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "FOR", 3) == 0) continue;
        env.emplace_back(*entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

enum class Privileges { as_is, dropped };

// Runs the program with `directory` as current directory; with privileges
// dropped it runs as the unprivileged user, so that permission bits hold.
inline Outcome run_korvante(const std::filesystem::path& directory, const std::vector<std::string>& extra_env = {},
                            Privileges privileges = Privileges::as_is) {
    TempDir streams;
    const std::string out_path = (streams / "stdout").string();
    const std::string err_path = (streams / "stderr").string();
    std::vector<std::string> env = child_environment(extra_env);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    Outcome run;
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(directory.c_str()) != 0) _exit(127);
        char binary[] = KORVANTE_BINARY;
        char setpriv[] = "/usr/bin/setpriv";
        char uid[] = "--reuid=65534";
        char gid[] = "--regid=65534";
        char groups[] = "--clear-groups";
        char* plain[] = {binary, nullptr};
        char* dropped[] = {setpriv, uid, gid, groups, binary, nullptr};
        if (privileges == Privileges::dropped) {
            execve(setpriv, dropped, envp.data());
        } else {
            execve(binary, plain, envp.data());
        }
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    return run;
}

}  // namespace harness
