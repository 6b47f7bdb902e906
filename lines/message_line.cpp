#include "lines/message_line.h"

#include <cstdlib>
#include <cstring>

#include "frame/platform_files.h"
#include "frame/process.h"
#include "records/render.h"

namespace program {

void write_parts(Stream stream, std::initializer_list<std::string_view> parts) {
    std::size_t length = 0;
    for (const std::string_view part : parts) length += part.size();
    // A refused write to standard output is the caller's to find out (the
    // check's summary asks for itself); a message line has no one to tell.
    const auto put = [stream](const char* bytes, std::size_t size) {
        if (stream == Stream::error)
            frame::write_standard_error(bytes, size);
        else
            static_cast<void>(frame::write_standard_output(bytes, size));
    };
    auto* line = static_cast<char*>(std::malloc(length == 0 ? 1 : length));
    if (line == nullptr) {
        for (const std::string_view part : parts) put(part.data(), part.size());
        return;
    }
    char* at = line;
    for (const std::string_view part : parts) {
        if (!part.empty()) std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    put(line, length);
    std::free(line);
}

void refuse_argument(const char* argument, const char* refusal) {
    write_parts(Stream::error, {kProgramLead, "unexpected argument '", argument, "'", refusal, "\n"});
}

std::string_view system_error_text(unsigned error) {
    static char text[512];
    std::size_t length = frame::platform::error_text(error, text, sizeof text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' '))
        --length;
    return {text, length};
}

Decimal::Decimal(long long n) {
    if (n < 0) n = 0;  // counts only
    // Above the 32-bit range in parts of nine digits, with leading zeros.
    constexpr long long kNineDigits = 1000000000;
    char field[11];
    if (n >= kNineDigits) {
        const Decimal high(n / kNineDigits);
        const std::string_view high_digits = high;
        std::memcpy(digits_, high_digits.data(), high_digits.size());
        records::render_integer(static_cast<std::int32_t>(n % kNineDigits), 9, 9, field);
        std::memcpy(digits_ + high_digits.size(), field, 9);
        length_ = high_digits.size() + 9;
        return;
    }
    records::render_integer(static_cast<std::int32_t>(n), 11, 1, field);
    std::size_t first = 0;
    while (field[first] == ' ') ++first;  // the field ends in a digit
    length_ = sizeof field - first;
    std::memcpy(digits_, field + first, length_);
}

}  // namespace program
