// The error texts of the errno siblings.
#include "frame/platform_errno.h"

#include <cstring>

namespace frame::platform {

namespace {

const char kSharingViolationText[] = "file is in use by another process";

// strerror_r comes in two shapes (GNU returns the text, XSI fills the buffer).
[[maybe_unused]] const char* text_of(char* returned, char*) { return returned; }
[[maybe_unused]] const char* text_of(int returned, char* buffer) { return returned == 0 ? buffer : nullptr; }

}  // namespace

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
