// The diagnostic templates' placeholders, formatted by the frame itself:
// %d %i %ld (signed decimal), %lx %8.8x (hexadecimal), %s, %.*s, %c, %%.
#include <cstring>

#include "frame/message_text.h"

namespace frame {

namespace {

// A bounded output: characters past the capacity are dropped, the text stays
// NUL-terminated.
struct Output {
    char* out;
    std::size_t capacity;  // NUL included
    std::size_t length = 0;

    void put(char c) {
        if (length + 1 < capacity) out[length++] = c;
    }
    void put(const char* text, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) put(text[i]);
    }
};

void put_unsigned(Output& output, std::uint64_t value, unsigned base, int min_digits) {
    // 64 bits need at most 20 decimal or 16 hexadecimal digits.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    while (n < min_digits && n < static_cast<int>(sizeof digits)) digits[n++] = '0';
    while (n > 0) output.put(digits[--n]);
}

void put_signed(Output& output, std::int64_t value) {
    if (value < 0) {
        output.put('-');
        put_unsigned(output, static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(value), 10, 1);
    } else {
        put_unsigned(output, static_cast<std::uint64_t>(value), 10, 1);
    }
}

// The next insert, or an empty one when the call brought too few.
Insert take(const Insert* inserts, int count, int& next) {
    if (next < count) return inserts[next++];
    return Insert{};
}

}  // namespace

std::size_t format_template(const char* pattern, const Insert* inserts, int count, char* out,
                            std::size_t capacity) {
    if (capacity == 0) return 0;
    Output output{out, capacity};
    int next = 0;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p != '%') {
            output.put(*p);
            continue;
        }
        const char* rest = p + 1;
        if (*rest == '%') {
            output.put('%');
            p = rest;
        } else if (*rest == 'd' || *rest == 'i') {
            put_signed(output, static_cast<std::int32_t>(take(inserts, count, next).number));
            p = rest;
        } else if (std::strncmp(rest, "ld", 2) == 0) {
            put_signed(output, take(inserts, count, next).number);
            p = rest + 1;
        } else if (std::strncmp(rest, "lx", 2) == 0) {
            put_unsigned(output, static_cast<std::uint64_t>(take(inserts, count, next).number), 16, 1);
            p = rest + 1;
        } else if (std::strncmp(rest, "8.8x", 4) == 0) {
            put_unsigned(output, static_cast<std::uint32_t>(take(inserts, count, next).number), 16, 8);
            p = rest + 3;
        } else if (*rest == 's') {
            Insert insert = take(inserts, count, next);
            if (insert.text != nullptr) output.put(insert.text, std::strlen(insert.text));
            p = rest;
        } else if (std::strncmp(rest, ".*s", 3) == 0) {
            std::int64_t precision = take(inserts, count, next).number;
            Insert insert = take(inserts, count, next);
            if (insert.text != nullptr) {
                std::size_t n = 0;
                while (insert.text[n] != '\0' && (precision < 0 || n < static_cast<std::size_t>(precision)))
                    ++n;
                output.put(insert.text, n);
            }
            p = rest + 2;
        } else if (*rest == 'c') {
            output.put(static_cast<char>(take(inserts, count, next).number));
            p = rest;
        } else {
            output.put('%');  // not a placeholder of the catalogue: as it stands
        }
    }
    output.out[output.length] = '\0';
    return output.length;
}

}  // namespace frame
