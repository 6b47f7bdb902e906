// Free-format output: one statement packs items into 80-column records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/unit.h"

namespace records {

class FreeFormatWriter {
public:
    explicit FreeFormatWriter(frame::Unit& unit);
    void put_text(const char* bytes, std::size_t length);
    void put_int32(std::int32_t value);
    void put_real32(float value);
    void finish();
    // (state: the writer's business)
};

}  // namespace records
