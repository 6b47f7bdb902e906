// The number renderers on arbitrary bit patterns and field parameters,
// against fields built here from the C library's exactly rounded digits
// ("%.*e" and "%.*f" on the value widened to double, which is exact; glibc
// rounds the exact binary value half to even).
//
// Input: one byte choosing the renderer and its parameters, then four bytes
// of the value's bit pattern (an int32 for the integer renderer). Every field
// is rendered into a buffer of exactly w bytes, so a write past the field is
// a finding of the address sanitizer.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "records/render.h"

namespace {

struct Field {
    std::string text;
    bool overflow = false;
    bool implementer_choice = false;  // the rules leave this case open
};

Field asterisks(int w) { return {std::string(static_cast<std::size_t>(w), '*'), true, false}; }

std::string right_aligned(const std::string& body, int w) {
    return std::string(static_cast<std::size_t>(w) - body.size(), ' ') + body;
}

// " NaN", " Infinity" or " -Infinity", padded to w; narrower fields are open.
Field special(float value, int w) {
    const std::string text = std::isnan(value) ? " NaN" : std::signbit(value) ? " -Infinity" : " Infinity";
    if (static_cast<int>(text.size()) > w) return {"", false, true};
    return {text + std::string(static_cast<std::size_t>(w) - text.size(), ' '), false, false};
}

// |value| to `significant` digits: the digits and x with 10^(x-1) <= a < 10^x
// after rounding (a ~ 0.D * 10^x).
struct Digits {
    std::string digits;
    int x;
};
Digits significant_digits(float magnitude, int significant) {
    char text[256];
    std::snprintf(text, sizeof text, "%.*e", significant - 1, static_cast<double>(magnitude));
    Digits out;
    out.digits.push_back(text[0]);
    const char* point = std::strchr(text, '.');
    const char* letter = std::strchr(text, 'e');
    if (point != nullptr) out.digits.append(point + 1, letter);
    out.x = std::atoi(letter + 1) + 1;
    return out;
}

std::string exponent_text(int exponent, int width, bool& fits) {
    const int magnitude = std::abs(exponent);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*d", width, magnitude);
    fits = static_cast<int>(std::strlen(digits)) <= width;
    return std::string(exponent >= 0 ? "+" : "-") + digits;
}

Field expected_integer(std::int32_t value, int w, int m) {
    const std::int64_t wide = value;
    std::string digits = wide == 0 ? "" : std::to_string(wide < 0 ? -wide : wide);
    if (static_cast<int>(digits.size()) < m)
        digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
    const std::string body = (value < 0 ? "-" : "") + digits;
    if (static_cast<int>(body.size()) > w) return asterisks(w);
    return {right_aligned(body, w), false, false};
}

Field expected_fixed(float value, int w, int q) {
    if (!std::isfinite(value)) return special(value, w);
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", q, std::fabs(static_cast<double>(value)));
    std::string whole(text, std::strcspn(text, "."));
    const std::string fraction = q > 0 ? std::string(std::strchr(text, '.') + 1) : "";
    const bool n_is_zero = std::strspn(text, "0.") == std::strlen(text);
    if (whole == "0") whole.clear();
    const std::string sign = std::signbit(value) && !n_is_zero ? "-" : "";
    std::string body = sign + whole + "." + fraction;
    if (whole.empty() && static_cast<int>(body.size()) < w) body = sign + "0." + fraction;
    if (static_cast<int>(body.size()) > w) return asterisks(w);
    return {right_aligned(body, w), false, false};
}

Field expected_exponent(float value, int w, int d, int e) {
    if (!std::isfinite(value)) return special(value, w);
    std::string digits(static_cast<std::size_t>(d) + 1, '0');
    int exponent = 0;
    if (value != 0) {
        const Digits rounded = significant_digits(std::fabs(value), d + 1);
        digits = rounded.digits;
        exponent = rounded.x - 1;
    }
    bool fits = true;
    std::string body = digits.substr(0, 1) + "." + digits.substr(1) + "E" + exponent_text(exponent, e, fits);
    if (value != 0 && std::signbit(value)) body.insert(0, "-");
    if (!fits || static_cast<int>(body.size()) > w) return asterisks(w);
    return {right_aligned(body, w), false, false};
}

Field expected_general(float value, int w, int d, int e) {
    if (!std::isfinite(value)) return special(value, w);
    if (value == 0) return expected_exponent(value, w, d, e);
    const Digits rounded = significant_digits(std::fabs(value), d);
    if (rounded.x >= 0 && rounded.x <= d) {
        // Also where the fixed part is narrower than its d digits and point:
        // that part is then all asterisks, the blanks follow.
        Field fixed = expected_fixed(value, w - (e + 2), d - rounded.x);
        fixed.text += std::string(static_cast<std::size_t>(e) + 2, ' ');
        return fixed;
    }
    return expected_exponent(value, w, d, e);
}

Field expected_fraction_exponent(float value, int w, int d) {
    if (!std::isfinite(value)) return w >= 10 ? special(value, w) : Field{"", false, true};
    if (d < 1) return asterisks(w);
    std::string digits(static_cast<std::size_t>(d), '0');
    int x = 0;
    if (value != 0) {
        const Digits rounded = significant_digits(std::fabs(value), d);
        digits = rounded.digits;
        x = rounded.x;
    }
    bool fits = true;
    const std::string body = "." + digits + "E" + exponent_text(x, 2, fits);
    const bool negative = value != 0 && std::signbit(value);
    const int room = w - static_cast<int>(body.size()) - (negative ? 1 : 0);
    if (room < 0) return asterisks(w);
    const std::string text = std::string(negative ? "-" : "") + (room >= 1 ? "0" : "") + body;
    return {right_aligned(text, w), false, false};
}

struct Case {
    const char* renderer;
    int w, a, b;  // the field parameters after the value, in call order
};

[[noreturn]] void mismatch(const Case& c, std::uint32_t bits, const Field& want, const std::string& got,
                           bool got_overflow) {
    std::fprintf(stderr, "%s(bits %08X, %d, %d, %d): got \"%s\"%s, expected \"%s\"%s\n", c.renderer, bits,
                 c.w, c.a, c.b, got.c_str(), got_overflow ? " (did not fit)" : "", want.text.c_str(),
                 want.overflow ? " (did not fit)" : "");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 7) return 0;
    const int which = data[0] % 5;
    std::uint32_t bits = 0;
    std::memcpy(&bits, data + 1, 4);
    const float value = std::bit_cast<float>(bits);
    const int p = data[5];
    const int r = data[6];

    // Parameters: the program's own (w 15, d 7, e 2; w 3, m 3; w 12, m 1)
    // half of the time, small arbitrary ones otherwise.
    const bool program_parameters = (p & 0x80) == 0;
    Case c{};
    switch (which) {
        case 0:
            c = program_parameters ? Case{"render_integer", 12, 1, 0}
                                   : Case{"render_integer", 1 + p % 16, r % 14, 0};
            break;
        case 1: c = Case{"render_fixed", 1 + p % 48, r % 40, 0}; break;
        case 2: c = Case{"render_exponent", 1 + p % 40, r % 24, 1 + (r >> 5) % 4}; break;
        case 3:
            c = program_parameters ? Case{"render_general", 15, 7, 2}
                                   : Case{"render_general", 1 + p % 40, 1 + r % 20, 1 + (r >> 5) % 4};
            break;
        default:
            c = program_parameters ? Case{"render_fraction_exponent", 15, 7, 0}
                                   : Case{"render_fraction_exponent", 1 + p % 40, r % 24, 0};
            break;
    }
    // A fixed part of negative width is no field the rules describe.
    if (which == 3 && c.w < c.b + 2) return 0;

    Field want;
    char* out = new char[static_cast<std::size_t>(c.w)];
    bool overflow = false;
    switch (which) {
        case 0: {
            const std::int32_t integer = std::bit_cast<std::int32_t>(bits);
            want = expected_integer(integer, c.w, c.a);
            overflow = records::render_integer(integer, c.w, c.a, out);
            break;
        }
        case 1:
            want = expected_fixed(value, c.w, c.a);
            overflow = records::render_fixed(value, c.w, c.a, out);
            break;
        case 2:
            want = expected_exponent(value, c.w, c.a, c.b);
            overflow = records::render_exponent(value, c.w, c.a, c.b, out);
            break;
        case 3:
            want = expected_general(value, c.w, c.a, c.b);
            overflow = records::render_general(value, c.w, c.a, c.b, out);
            break;
        default:
            want = expected_fraction_exponent(value, c.w, c.a);
            overflow = records::render_fraction_exponent(value, c.w, c.a, out);
            break;
    }
    const std::string got(out, static_cast<std::size_t>(c.w));
    delete[] out;
    if (want.implementer_choice) return 0;
    if (got != want.text || overflow != want.overflow) mismatch(c, bits, want, got, overflow);
    return 0;
}
