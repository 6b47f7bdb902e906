// A unit connected to a fresh file, for watching what a statement writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "frame/unit.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

class UnitFile {
public:
    explicit UnitFile(std::int32_t number)
        : number_(number),
          path_(directory_ / "unit.txt") {
        const std::string name = path_.string();
        frame::connect_unit(number_, name.data(), name.size(), frame::ConnectMode::replace);
    }
    ~UnitFile() { frame::disconnect_unit(number_); }
    UnitFile(const UnitFile&) = delete;
    UnitFile& operator=(const UnitFile&) = delete;

    frame::Unit& unit() { return *frame::find_unit(number_); }

    // Everything written so far (units are unbuffered by default).
    std::string contents() const { return support::read_file(path_); }

private:
    support::ScratchDirectory directory_;
    std::int32_t number_;
    std::filesystem::path path_;
};
