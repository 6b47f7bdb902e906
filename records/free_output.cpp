#include "records/free_output.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "frame/diagnostics.h"
#include "records/render.h"

namespace records {

namespace {
constexpr int kRealDigits = kFreeFormatReal.digits;
constexpr int kRealExponentDigits = kFreeFormatReal.exponent_digits;

// The widest texts the two renderers give: "-2147483648", a sign and ten
// digits; and "-1.2345678E+20", a sign, a digit, the point, the digits, the
// letter and a signed exponent, whose two digits hold every single-precision
// exponent (-45 to 38). The specials are narrower (" -Infinity").
constexpr int kWidestInteger = 1 + std::numeric_limits<std::int32_t>::digits10 + 1;
constexpr int kWidestReal = 1 + 1 + 1 + kRealDigits + 1 + 1 + kRealExponentDigits;
static_assert(kRealExponentDigits >= 2, "two digits hold every single-precision exponent");
}  // namespace

// The statement holds its unit until finish(), so the console-event thread
// never disconnects it from under a record that is being assembled.
FreeFormatWriter::FreeFormatWriter(frame::Unit& unit)
    : unit_(unit),
      line_width_(std::min<int>(unit.line_width, frame::kFreeLineWidth)) {
    frame::begin_statement(unit_);
}

void FreeFormatWriter::begin_record() {
    used_ = 0;
    record_start_ = true;
    previous_ = ItemKind::none;
}

// Nothing reaches the unit before a record is finished; the unit then applies
// its buffering and its cut-after-first-write rule.
void FreeFormatWriter::finish_record() {
    frame::put_record(unit_, record_, static_cast<std::size_t>(used_));
    begin_record();
}

// A unit too narrow for what must go into one record cannot take the
// statement at all (it would otherwise start new records forever).
void FreeFormatWriter::require_line_width(int columns) {
    if (line_width_ < columns) frame::report_io_error(frame::diag::record_overflow, unit_, false);
}

void FreeFormatWriter::place_blank() { record_[used_++] = ' '; }

void FreeFormatWriter::place_bytes(const char* bytes, std::size_t count) {
    if (count == 0) return;
    std::memcpy(record_ + used_, bytes, count);
    used_ += static_cast<int>(count);
}

char* FreeFormatWriter::numeric_field(int width) {
    require_line_width(width);
    if (free_columns() < width) finish_record();
    char* field = record_ + used_;
    used_ += width;
    record_start_ = false;
    previous_ = ItemKind::numeric;
    return field;
}

// Numeric items follow each other without a separator: each field holds its
// widest value with a blank to spare, so the overflow flag never rises and
// two numbers never touch.
void FreeFormatWriter::put_int32(std::int32_t value) {
    static_assert(kIntegerWidth >= kWidestInteger + 1, "an integer field must hold -2147483648 and a blank");
    render_integer(value, kFreeFormatInteger, numeric_field(kIntegerWidth));
}

void FreeFormatWriter::put_real32(float value) {
    static_assert(kRealWidth >= kWidestReal + 1, "a real field must hold its widest value and a blank");
    render_general(value, kFreeFormatReal, numeric_field(kRealWidth));
}

void FreeFormatWriter::put_text(const char* bytes, std::size_t length) {
    require_line_width(2);  // an opening blank and at least one byte per record
    const std::size_t free_before = static_cast<std::size_t>(free_columns());

    // Separator: the opening blank of a record when the text fits behind it,
    // or one blank after a number. Two texts in a row get none.
    if (record_start_ && length <= free_before) {
        place_blank();
        record_start_ = false;
    } else if (previous_ == ItemKind::numeric && free_columns() >= 1) {
        place_blank();
    }

    // A text that does not fit moves to a new record, unless this one is empty.
    if (length > free_before && used_ > 0) finish_record();

    // Copy, spreading a long text over as many records as it needs.
    std::size_t rest = length;
    for (;;) {
        if (record_start_) {
            place_blank();
            record_start_ = false;
        }
        const std::size_t room = static_cast<std::size_t>(free_columns());
        if (rest <= room) {
            place_bytes(bytes, rest);
            break;
        }
        place_bytes(bytes, room);
        bytes += room;
        rest -= room;
        finish_record();
    }
    record_start_ = false;
    previous_ = ItemKind::text;
}

// The statement's last record ends the statement with it.
void FreeFormatWriter::finish() {
    if (used_ == 0) {
        require_line_width(2);
        place_blank();
    }
    frame::put_final_record(unit_, record_, static_cast<std::size_t>(used_));
    begin_record();
}

}  // namespace records
