// Text of any length for the modes that print about many files or
// directories, in storage of its own: the program links no C++ string.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "records/text_part.h"

namespace program {

using records::part_of;

// Bytes in storage of its own that grows as needed; a part that cannot be
// had is dropped rather than written past the end.
class Buffer {
public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { std::free(bytes_); }

    Buffer& append(std::string_view part) {
        if (!reserve(length_ + part.size())) return *this;
        if (!part.empty()) std::memcpy(bytes_ + length_, part.data(), part.size());
        length_ += part.size();
        return *this;
    }
    Buffer& append(char c) { return append(std::string_view(&c, 1)); }
    void clear() { length_ = 0; }
    std::size_t size() const { return length_; }
    operator std::string_view() const { return {bytes_, length_}; }

    // A copy in storage the caller frees; nullptr when none can be had.
    char* copy() const {
        auto* kept = static_cast<char*>(std::malloc(length_ + 1));
        if (kept == nullptr) return nullptr;
        if (length_ != 0) std::memcpy(kept, bytes_, length_);
        kept[length_] = '\0';
        return kept;
    }

private:
    bool reserve(std::size_t wanted) {
        if (wanted <= capacity_) return true;
        std::size_t capacity = capacity_ == 0 ? 256 : capacity_;
        while (capacity < wanted) capacity *= 2;
        auto* grown = static_cast<char*>(std::realloc(bytes_, capacity));
        if (grown == nullptr) return false;
        bytes_ = grown;
        capacity_ = capacity;
        return true;
    }
    char* bytes_ = nullptr;
    std::size_t length_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace program
