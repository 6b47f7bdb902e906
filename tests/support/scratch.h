// Scratch directories for tests: all of a test process's directories live
// under one root of its own in $TMPDIR (or /tmp when it is unset), each is
// removed when it goes out of scope, and the root when the process ends. A
// process killed on the way (a time-out, a crash) leaves its root behind; the
// next test process to make one removes the roots whose process is gone.
#pragma once

#ifdef _WIN32
#include <process.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "tests/support/files.h"

namespace support {

namespace fs = std::filesystem;

inline constexpr char kRootPrefix[] = "korvante-tests-";

// The record layer's tests are built for Windows too: the few process calls
// the scratch directories need, both ways.
#ifdef _WIN32
inline int this_process() { return _getpid(); }
inline bool process_is_gone(int) { return false; }  // no stale roots are removed there
#else
inline int this_process() { return static_cast<int>(::getpid()); }
inline bool process_is_gone(int pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }
#endif

inline fs::path temporary_directory() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && *tmpdir != '\0' ? fs::path(tmpdir) : fs::path("/tmp");
}

// Gives the owner everything on every directory below `path`, so that what a
// test locked away (a directory without permissions) can be removed.
inline void unlock_tree(const fs::path& path) {
    std::error_code ignored;
    if (!fs::is_directory(fs::symlink_status(path, ignored))) return;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
}

inline void remove_tree(const fs::path& path) {
    unlock_tree(path);
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// The process a root was made by, from its name "korvante-tests-PID-XXXXXX";
// 0 when the name is not of that form.
inline int owner_of_root(const std::string& name) {
    const std::string prefix = kRootPrefix;
    if (name.rfind(prefix, 0) != 0) return 0;
    const std::string rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash) return 0;
    return static_cast<int>(std::strtol(rest.substr(0, dash).c_str(), nullptr, 10));
}

// Removes the roots left by test processes that no longer exist.
inline void remove_stale_roots(const fs::path& parent) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(parent, ignored)) {
        const int owner = owner_of_root(entry.path().filename().string());
        if (owner <= 0 || owner == this_process()) continue;
        if (process_is_gone(owner)) remove_tree(entry.path());
    }
}

// Makes a new directory "<stem>XXXXXX" in `parent`, the X a random name no
// other directory there has; its path, or throws.
inline fs::path make_unique_directory(const fs::path& parent, const std::string& stem) {
    static std::mt19937_64 engine(std::random_device{}() ^ static_cast<std::uint64_t>(this_process()));
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        for (int k = 0; k < 6; ++k) name += kLetters[engine() % (sizeof kLetters - 1)];
        std::error_code error;
        if (fs::create_directory(parent / name, error)) return parent / name;
        if (error) throw SetupError("cannot make a directory in " + parent.string() + ": " + error.message());
    }
    throw SetupError("no free directory name in " + parent.string());
}

// The root of this process's scratch directories, made on first use. Others
// may pass through it (mode 0711) to the directories a test opens to them.
class ScratchRoot {
public:
    static const fs::path& path() {
        static ScratchRoot root;
        return root.path_;
    }
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;

private:
    ScratchRoot()
        : owner_(this_process()) {
        const fs::path parent = temporary_directory();
        remove_stale_roots(parent);
        path_ = make_unique_directory(parent, kRootPrefix + std::to_string(owner_) + "-");
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    // Only the process that made it: a forked child that ends through exit()
    // (a death test) must not take the parent's directories with it.
    ~ScratchRoot() {
        if (this_process() == owner_) remove_tree(path_);
    }

    int owner_;
    fs::path path_;
};

enum class Access {
    owner_only,  // the test process alone
    everyone,    // an unprivileged program under test may create files here too
};

// A fresh, empty directory, removed with everything in it when it goes.
class ScratchDirectory {
public:
    explicit ScratchDirectory(Access access = Access::owner_only)
        : path_(make_unique_directory(ScratchRoot::path(), "")) {
        fs::permissions(path_, fs::perms::owner_all);
        if (access == Access::everyone) open_to_everyone();
    }
    ~ScratchDirectory() { remove_tree(path_); }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    // The full path of `name` here as text, as the diagnostics show it.
    std::string at(const std::string& name) const { return (path_ / name).string(); }

    void write(const std::string& name, const std::string& bytes) const { write_file(path_ / name, bytes); }
    std::string read(const std::string& name) const { return read_file(path_ / name); }
    bool has(const std::string& name) const {
        std::error_code ignored;
        return fs::exists(fs::symlink_status(path_ / name, ignored));
    }
    void open_to_everyone() const { fs::permissions(path_, fs::perms::all); }

private:
    fs::path path_;
};

// Copies the files of `from` (not its subdirectories) into the directory
// `into`: fixtures that the code under test locks or writes are used from a
// copy of the test's own, so tests running at the same time never share them.
inline void copy_files(const fs::path& from, const fs::path& into) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(from, error)) {
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), into / entry.path().filename().string(), error);
        if (error) throw SetupError("cannot copy " + entry.path().string() + ": " + error.message());
    }
    if (error) throw SetupError("cannot list " + from.string() + ": " + error.message());
}

}  // namespace support
