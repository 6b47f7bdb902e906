// Whole files in and out, for tests that set up a run and read what it left.
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace support {

// A test's own set-up that cannot be done: the test fails with this text, and
// the scratch directories still go (their destructors run on the way out).
struct SetupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline std::string system_text() { return std::strerror(errno); }

// The bytes of `path`; empty when it cannot be read (a file the run did not
// write reads as empty, and the comparison that follows names it).
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or replaces `path` with exactly `bytes`.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw SetupError("cannot create " + path.string() + ": " + system_text());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw SetupError("cannot write " + path.string() + ": " + system_text());
}

}  // namespace support
