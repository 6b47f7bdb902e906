// The contract's world on the in-memory sibling: a directory of the file
// system in memory, empty for each case.
#include <cerrno>

#include "frame/platform_errno.h"
#include "frame/platform_memory.h"
#include "tests/frame/platform_contract.h"

namespace contract {

namespace {

namespace memory = frame::platform::memory;

// Puts every name under one fixed directory of the in-memory file system. That file system is
// state of the process, not of the object, so a second world made while one is alive would wipe
// the first one's files.
class MemoryWorld : public World {
public:
    MemoryWorld() {
        // The reset comes first, since after the next line it would clear the new directory too.
        memory::reset();
        memory::make_directory(kDirectory);
    }
    ~MemoryWorld() override { memory::reset(); }
    // "DATA.DAT" becomes "/contract/DATA.DAT".
    std::string path(const std::string& name) const override { return std::string(kDirectory) + "/" + name; }
    void put(const std::string& name, const std::string& bytes) override {
        memory::put_file(path(name), bytes);
    }
    bool put_read_only(const std::string& name, const std::string& bytes) override {
        memory::put_file(path(name), bytes, true);
        return true;
    }
    void make_directory(const std::string& name) override { memory::make_directory(path(name)); }
    std::string bytes(const std::string& name) const override {
        std::string held;
        // When this stores nothing in `held`, the caller gets an empty string and no sign of
        // failure.
        memory::file_bytes(path(name), held);
        return held;
    }
    ErrorNumbers errors() const override {
        return {ENOENT, ENOENT, EISDIR, EACCES, frame::platform::kSharingViolationError};
    }

private:
    static constexpr char kDirectory[] = "/contract";
};

}  // namespace

std::unique_ptr<World> make_world() { return std::make_unique<MemoryWorld>(); }

}  // namespace contract
