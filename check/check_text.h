// The check's texts: built in storage of fixed size, one line a message in
// the form "FILE:LINE:COLUMN: kind: text", numbers shown by the program's
// own renderers. Shared by the parts of the check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "program/run_facts.h"
#include "records/input_scan.h"
#include "records/layouts.h"
#include "records/render.h"

namespace program::check {

// A text built in place, at most Capacity bytes: what would go beyond is cut,
// never written past the end. The check's texts are all built so, and none
// of them needs storage from the C++ library.
template <std::size_t Capacity>
class Text {
public:
    Text& append(std::string_view part) {
        const std::size_t room = Capacity - length_;
        const std::size_t taken = part.size() < room ? part.size() : room;
        if (taken != 0) std::memcpy(bytes_ + length_, part.data(), taken);
        length_ += taken;
        return *this;
    }
    Text& append(char c) {
        if (length_ < Capacity) bytes_[length_++] = c;
        return *this;
    }
    void clear() { length_ = 0; }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    operator std::string_view() const { return {bytes_, length_}; }

private:
    char bytes_[Capacity] = {};
    std::size_t length_ = 0;
};

// The longest message, its place and its newline included. The longest text
// is what is left on a line of data points: 40 quoted bytes, each as \xNN,
// two values and the words around them, some 300 bytes; with a line and a
// column of 19 digits each it still fits.
constexpr std::size_t kLongestMessage = 384;
using Line = Text<kLongestMessage>;

// A line or column number has at most 20 digits; a value is shown from its
// free-format field; quoted input is at most 40 bytes of four characters each.
using Count = Text<20>;
using Value = Text<records::kFreeFormatReal.width>;
using Quoted = Text<2 + 4 * records::kPlaceTextLimit>;

template <typename... Parts>
Line joined(const Parts&... parts) {
    Line line;
    (line.append(parts), ...);
    return line;
}

// A count or line number (never negative), by the integer renderer.
Count count_text(std::int64_t n);
// A value as a person writes it: the free-format field, without its blanks
// and trailing zeros.
Value value_text(float value);
// A value given by its decimal digits, the same way; its exponent takes as
// many digits as it needs.
using WideValueText = Text<records::kDecimalFieldCapacity>;
WideValueText value_text(const records::DecimalReal& value);
// Quoted input: at most 40 bytes, every byte outside printable ASCII as \xNN.
Quoted quoted(const char* bytes, std::size_t length);
Quoted quoted(std::string_view text);

// A file draws at most this many messages; the rest are counted, and one
// line says how many, so that a file of garbage does not flood the terminal.
// The first error, where a run stops, is shown all the same.
inline constexpr std::size_t kMessagesPerFile = 50;

// The messages of the check: those of the two input files, their lines of
// messages not shown, and one line for each output file.
constexpr std::size_t kMessagesCapacity = (2 * (kMessagesPerFile + 4) + 2) * kLongestMessage;
using Messages = Text<kMessagesCapacity>;

// The messages of one file: "FILE:LINE:COLUMN: kind: text", shorter forms
// where no column or no line applies. The text is given in parts.
class Report {
public:
    Report(const char* label, Messages& messages)
        : label_(label),
          messages_(messages) {}

    template <typename... Parts>
    void at_column(std::int64_t line, std::size_t column, const char* kind, const Parts&... text) {
        if (!room(kind)) return;
        messages_.append(label_).append(':').append(count_text(line)).append(':');
        messages_.append(count_text(static_cast<std::int64_t>(column)));
        put(kind, text...);
    }
    template <typename... Parts>
    void at_line(std::int64_t line, const char* kind, const Parts&... text) {
        if (!room(kind)) return;
        messages_.append(label_).append(':').append(count_text(line));
        put(kind, text...);
    }
    template <typename... Parts>
    void whole_file(const char* kind, const Parts&... text) {
        if (!room(kind)) return;
        messages_.append(label_);
        put(kind, text...);
    }
    // The line for the messages beyond the cap, if there were any.
    void finish();

    std::int32_t warnings() const { return warnings_; }
    std::int32_t errors() const { return errors_; }

private:
    bool room(const char* kind);
    template <typename... Parts>
    void put(const char* kind, const Parts&... text) {
        messages_.append(": ").append(kind).append(": ");
        (messages_.append(text), ...);
        messages_.append('\n');
    }
    const char* label_;
    Messages& messages_;
    std::size_t shown_ = 0;
    std::int64_t hidden_ = 0;
    std::int32_t warnings_ = 0;
    std::int32_t errors_ = 0;
    bool past_cap_for_error_ = false;  // showing the first error and its notes
};

}  // namespace program::check
