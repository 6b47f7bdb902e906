// The error texts and the path folding of the errno siblings.
#include "frame/platform_errno.h"

#include <cstring>

namespace frame::platform {

namespace {

const char kSharingViolationText[] = "file is in use by another process";

// strerror_r comes in two shapes (GNU returns the text, XSI fills the buffer).
[[maybe_unused]] const char* text_of(char* returned, char*) { return returned; }
[[maybe_unused]] const char* text_of(int returned, char* buffer) { return returned == 0 ? buffer : nullptr; }

// Appends `part` (length n) at out[length]; false when it would not fit.
bool append_part(char* out, std::size_t capacity, std::size_t& length, const char* part, std::size_t n) {
    if (length + n + 1 > capacity) return false;
    std::memcpy(out + length, part, n);
    length += n;
    out[length] = '\0';
    return true;
}

}  // namespace

std::size_t join_and_fold(const char* directory, std::size_t directory_length, const char* name, char* out,
                          std::size_t capacity) {
    char joined[4096 + 512];
    std::size_t joined_length = 0;
    const std::size_t name_length = std::strlen(name);
    if (name_length == 0) return 0;
    if (name[0] != '/' && (!append_part(joined, sizeof joined, joined_length, directory, directory_length) ||
                           !append_part(joined, sizeof joined, joined_length, "/", 1)))
        return 0;
    if (!append_part(joined, sizeof joined, joined_length, name, name_length)) return 0;

    std::size_t length = 0;
    if (capacity < 2) return 0;
    out[0] = '\0';
    std::size_t i = 0;
    while (i < joined_length) {
        while (i < joined_length && joined[i] == '/') ++i;
        std::size_t start = i;
        while (i < joined_length && joined[i] != '/') ++i;
        std::size_t n = i - start;
        if (n == 0 || (n == 1 && joined[start] == '.')) continue;
        if (n == 2 && joined[start] == '.' && joined[start + 1] == '.') {
            while (length > 0 && out[length - 1] != '/') --length;
            if (length > 0) --length;  // the separator before the dropped component
            out[length] = '\0';
            continue;
        }
        if (!append_part(out, capacity, length, "/", 1)) return 0;
        if (!append_part(out, capacity, length, joined + start, n)) return 0;
    }
    if (length == 0 && !append_part(out, capacity, length, "/", 1)) return 0;
    return length;
}

std::size_t errno_text(std::uint32_t error, char* out, std::size_t capacity) {
    if (capacity < 3) return 0;
    const char* text = nullptr;
    char buffer[256];
    if (error == kSharingViolationError) {
        text = kSharingViolationText;
    } else {
        if (error > 0x7FFFFFFFu) return 0;
        buffer[0] = '\0';
        text = text_of(strerror_r(static_cast<int>(error), buffer, sizeof buffer), buffer);
        if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) return 0;
    }
    std::size_t n = std::strlen(text);
    if (n > capacity - 3) n = capacity - 3;
    std::memcpy(out, text, n);
    out[n] = '\r';
    out[n + 1] = '\n';
    out[n + 2] = '\0';
    return n + 2;
}

}  // namespace frame::platform
