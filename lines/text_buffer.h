// Text of any length for the modes that print about many files or
// directories, in storage of its own: the program links no C++ string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "records/text_part.h"

namespace program {

using records::part_of;

// Bytes in storage of its own that grows as needed. A part that cannot be
// had is never written past the end, nor lost unseen: the buffer is failed
// from then on, takes nothing more, and a caller whose bytes must be whole
// asks failed(). Only clear() makes it whole again.
class Buffer {
public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { std::free(bytes_); }

    Buffer& append(std::string_view part) {
        if (failed_ || !reserve(length_ + part.size())) return *this;
        if (!part.empty()) std::memcpy(bytes_ + length_, part.data(), part.size());
        length_ += part.size();
        return *this;
    }
    Buffer& append(char c) { return append(std::string_view(&c, 1)); }
    void clear() {
        length_ = 0;
        failed_ = false;
    }
    std::size_t size() const { return length_; }
    bool failed() const { return failed_; }
    operator std::string_view() const { return {bytes_, length_}; }

    // Takes room for `wanted` bytes in all at once, so that a text of known
    // size is copied in once; false, and failed, when it cannot be had.
    bool reserve(std::size_t wanted) {
        if (wanted <= capacity_) return true;
        if (wanted > kLargest || !grow(wanted)) failed_ = true;
        return !failed_;
    }

    // A copy in storage the caller frees; nullptr when none can be had, or
    // when the buffer lost a part (a name cut short names another file).
    char* copy() const {
        if (failed_) return nullptr;
        auto* kept = static_cast<char*>(std::malloc(length_ + 1));
        if (kept == nullptr) return nullptr;
        if (length_ != 0) std::memcpy(kept, bytes_, length_);
        kept[length_] = '\0';
        return kept;
    }

private:
    // No allocation can hold more than the largest object: asking for more
    // is refused here, before the doubling below could overflow.
    static constexpr std::size_t kLargest = PTRDIFF_MAX;

    bool grow(std::size_t wanted) {
        std::size_t capacity = capacity_ == 0 ? 256 : capacity_;
        while (capacity < wanted) capacity = capacity > kLargest / 2 ? wanted : capacity * 2;
        auto* grown = static_cast<char*>(std::realloc(bytes_, capacity));
        if (grown == nullptr) return false;
        bytes_ = grown;
        capacity_ = capacity;
        return true;
    }
    char* bytes_ = nullptr;
    std::size_t length_ = 0;
    std::size_t capacity_ = 0;
    bool failed_ = false;
};

}  // namespace program
