// Free-format output: one statement packs items into 80-column records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "frame/unit.h"
#include "records/layouts.h"

namespace records {

class FreeFormatWriter {
public:
    explicit FreeFormatWriter(frame::Unit& unit);
    void put_text(const char* bytes, std::size_t length);
    void put_int32(std::int32_t value);
    void put_real32(float value);
    void finish();

private:
    enum class ItemKind : std::uint8_t { none, text, numeric };

    // Columns a numeric item occupies; its field brings its own leading blanks.
    static constexpr int kIntegerWidth = kFreeFormatInteger.width;
    static constexpr int kRealWidth = kFreeFormatReal.width;

    int free_columns() const { return line_width_ - used_; }
    void place_blank();
    void place_bytes(const char* bytes, std::size_t count);
    // Makes room for a numeric field of `width` columns and returns where it goes.
    char* numeric_field(int width);
    void finish_record();
    void begin_record();
    void require_line_width(int columns);

    frame::Unit& unit_;
    int line_width_;
    char record_[frame::kFreeLineWidth];
    int used_ = 0;
    bool record_start_ = true;
    ItemKind previous_ = ItemKind::none;
};

// A refused write ends the process while a statement is alive: on a platform
// that ends a run by going back to its caller, it must leave nothing to destroy.
static_assert(std::is_trivially_destructible_v<FreeFormatWriter>);

}  // namespace records
