// A unit connected to a fresh file, for watching what a statement writes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "frame/unit.h"

class UnitFile {
public:
    explicit UnitFile(std::int32_t number) : number_(number) {
        char pattern[] = "/tmp/korvante-out-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        path_ = pattern;
        const std::string name = path_.string();
        frame::connect_unit(number_, name.data(), name.size(), frame::ConnectMode::replace);
    }
    ~UnitFile() {
        frame::disconnect_unit(number_);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    UnitFile(const UnitFile&) = delete;
    UnitFile& operator=(const UnitFile&) = delete;

    frame::Unit& unit() { return *frame::find_unit(number_); }

    // Everything written so far (units are unbuffered by default).
    std::string contents() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::int32_t number_;
    std::filesystem::path path_;
};
