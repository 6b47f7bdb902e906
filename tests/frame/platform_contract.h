// The platform contract's cases, run on every sibling the build has: each
// test program links platform_contract_cases.cpp with the world of one
// sibling, which makes the files a case starts from and reads what the calls
// left, by means of its own (not through the platform layer under test).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace contract {

// The platform's own numbers for the refusals the cases provoke.
struct ErrorNumbers {
    std::uint32_t file_not_found;
    std::uint32_t path_not_found;  // a directory on the path is missing
    std::uint32_t directory;       // a directory opened as a file
    std::uint32_t access_denied;   // a write or a cut through a read-only handle
    std::uint32_t sharing;         // a file another connection holds
};

class World {
public:
    virtual ~World() = default;
    // The absolute name of `name` in the case's own directory.
    virtual std::string path(const std::string& name) const = 0;
    virtual void put(const std::string& name, const std::string& bytes) = 0;
    // A file this process may read but not write; false where the sibling
    // cannot make one (a POSIX process run as root writes any file).
    virtual bool put_read_only(const std::string& name, const std::string& bytes) = 0;
    virtual void make_directory(const std::string& name) = 0;
    virtual std::string bytes(const std::string& name) const = 0;
    virtual ErrorNumbers errors() const = 0;
};

// A fresh world, with a directory of its own; gone with the world.
std::unique_ptr<World> make_world();

}  // namespace contract
