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

// What a message is: the word it shows, and how the caps treat it.
enum class Kind : unsigned char {
    error,
    warning,
    note,             // goes with the error or warning before it: shown when that one is
    nan_result,       // a warning: a result that is NaN
    infinite_result,  // a warning: a result that is infinite
    few_digits,       // a warning: a result with fewer than 3 correct digits
    own_note,         // a note that goes with no other message (an extrapolated result)
    later_stop,       // an error: where a run stops once the first error is mended
};

// The plain kinds by their words: "error", "warning" and "note".
Kind kind_named(const char* word);

// A file shows at most this many errors and warnings, each with its notes,
// and this many notes of their own; the rest are counted by kind, and one
// line says how many, so that a file of garbage does not flood the terminal
// and notes never crowd out a warning. The error a run stops on, and the
// one it stops on once that is mended, are shown all the same.
inline constexpr std::size_t kWarningsPerFile = 50;
inline constexpr std::size_t kNotesPerFile = 50;
// A message draws at most two notes: where its read began, and a likely cause.
inline constexpr std::size_t kNotesPerMessage = 2;

// The lines of one file at most: the errors and warnings under the cap with
// their notes, the two stops beyond it with theirs, the notes of their own
// and the line counting the rest.
inline constexpr std::size_t kLinesPerFile =
    (kWarningsPerFile + 2) * (1 + kNotesPerMessage) + kNotesPerFile + 1;

// The lines of the outputs at most: a warning about the log (a device, a
// FIFO, a room that is close), then RESULTS.DAT refused with the run's first
// message; a refused log stops the look before RESULTS.DAT.
inline constexpr std::size_t kOutputLines = 3;

// The messages of the check: those of the two input files and the outputs'.
constexpr std::size_t kMessagesCapacity = (2 * kLinesPerFile + kOutputLines) * kLongestMessage;
using Messages = Text<kMessagesCapacity>;

// The messages of one file: "FILE:LINE:COLUMN: kind: text", shorter forms
// where no column or no line applies. The kind is a Kind or one of the plain
// words; the text is given in parts.
class Report {
public:
    Report(const char* label, Messages& messages)
        : label_(label),
          messages_(messages) {}

    template <typename Named, typename... Parts>
    void at_column(std::int64_t line, std::size_t column, Named kind, const Parts&... text) {
        if (!room(as_kind(kind))) return;
        messages_.append(label_).append(':').append(count_text(line)).append(':');
        messages_.append(count_text(static_cast<std::int64_t>(column)));
        put(as_kind(kind), text...);
    }
    template <typename Named, typename... Parts>
    void at_line(std::int64_t line, Named kind, const Parts&... text) {
        if (!room(as_kind(kind))) return;
        messages_.append(label_).append(':').append(count_text(line));
        put(as_kind(kind), text...);
    }
    template <typename Named, typename... Parts>
    void whole_file(Named kind, const Parts&... text) {
        if (!room(as_kind(kind))) return;
        messages_.append(label_);
        put(as_kind(kind), text...);
    }
    // The line for the messages beyond the caps, if there were any.
    void finish();

    std::int32_t warnings() const { return warnings_; }
    std::int32_t errors() const { return errors_; }

private:
    static Kind as_kind(Kind kind) { return kind; }
    static Kind as_kind(const char* word) { return kind_named(word); }
    bool room(Kind kind);
    static const char* word_of(Kind kind);
    void add_warning_kinds();
    template <typename... Parts>
    void put(Kind kind, const Parts&... text) {
        messages_.append(": ").append(word_of(kind)).append(": ");
        (messages_.append(text), ...);
        messages_.append('\n');
    }

    // The messages not shown, by kind.
    struct Hidden {
        std::int64_t errors = 0;
        std::int64_t warnings = 0;  // all of them, those on results included
        std::int64_t nan = 0;
        std::int64_t infinite = 0;
        std::int64_t few_digits = 0;
        std::int64_t notes = 0;
    };

    const char* label_;
    Messages& messages_;
    std::size_t shown_ = 0;            // errors and warnings shown under the cap
    std::size_t own_notes_shown_ = 0;  // notes of their own shown
    std::size_t notes_with_last_ = 0;  // notes shown with the latest error or warning
    bool last_shown_ = true;           // whether the latest error or warning was shown
    Hidden hidden_;
    std::int32_t warnings_ = 0;
    std::int32_t errors_ = 0;
};

}  // namespace program::check
