// The number layouts of the program's own records, each named once. The
// renderers give these their own compiled entry points; the free-format
// writer, the run log, the check and the plot take their widths from here.
// A new layout is one constant here (and, when it deserves one, an entry
// point of its own in render.cpp).
#pragma once

namespace records {

// A general real field: `width` columns, `digits` significant digits, the
// fixed form when the value's decimal exponent allows, else an exponent of
// `exponent_digits` digits.
struct GeneralLayout {
    int width;
    int digits;
    int exponent_digits;
};

// An exponent field 0.D...DE+xx: `width` columns, `digits` significant digits.
struct FractionExponentLayout {
    int width;
    int digits;
};

// An integer field: `width` columns, at least `min_digits` digits.
struct IntegerLayout {
    int width;
    int min_digits;
};

// A free-format real (RESULTS.DAT's two fields, the reals of any free-format
// record) and a free-format integer (the run log's counts).
inline constexpr GeneralLayout kFreeFormatReal{15, 7, 2};
inline constexpr IntegerLayout kFreeFormatInteger{12, 1};

// A run log point record's number (from 000) and its two reals.
inline constexpr IntegerLayout kLogPointNumber{3, 3};
inline constexpr FractionExponentLayout kLogReal{15, 7};

constexpr bool is_layout(const GeneralLayout& layout, int w, int d, int e) {
    return w == layout.width && d == layout.digits && e == layout.exponent_digits;
}
constexpr bool is_layout(const FractionExponentLayout& layout, int w, int d) {
    return w == layout.width && d == layout.digits;
}
constexpr bool is_layout(const IntegerLayout& layout, int w, int m) {
    return w == layout.width && m == layout.min_digits;
}

}  // namespace records
