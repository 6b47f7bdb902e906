// The contract's world on the POSIX sibling: a scratch directory on disk.
#include <cerrno>
#include <filesystem>

#include <unistd.h>

#include "frame/platform_errno.h"
#include "tests/frame/platform_contract.h"
#include "tests/support/scratch.h"

namespace contract {

namespace {

// Works on real files inside a scratch directory that the world owns, so the directory object
// lives exactly as long as the world.
class PosixWorld : public World {
public:
    std::string path(const std::string& name) const override { return directory_.at(name); }
    void put(const std::string& name, const std::string& bytes) override { directory_.write(name, bytes); }
    bool put_read_only(const std::string& name, const std::string& bytes) override {
        // Root is not held back by permission bits and could still write the file; false comes
        // before anything is created.
        if (geteuid() == 0) return false;
        directory_.write(name, bytes);
        // Replaces the whole mode, leaving 0400. It must follow the write, which an ordinary owner
        // could not open the file for afterwards.
        std::filesystem::permissions(directory_ / name, std::filesystem::perms::owner_read);
        return true;
    }
    void make_directory(const std::string& name) override {
        std::filesystem::create_directory(directory_ / name);
    }
    std::string bytes(const std::string& name) const override { return directory_.read(name); }
    ErrorNumbers errors() const override {
        return {ENOENT, ENOENT, EISDIR, EACCES, frame::platform::kSharingViolationError};
    }

private:
    support::ScratchDirectory directory_;
};

}  // namespace

std::unique_ptr<World> make_world() { return std::make_unique<PosixWorld>(); }

}  // namespace contract
