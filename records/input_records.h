// The unit input state and the splitting of input into records. The state is
// kept on the unit (Unit::record_state); the bytes come from a ByteSource, which
// for a unit is the frame's read_bytes, so that records can also be split from
// bytes held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/unit.h"
#include "records/read_status.h"

namespace records {

// Delivers up to `wanted` bytes; `delivered` 0 with end_of_file at the end.
struct ByteSource {
    frame::ReadOutcome (*read)(void* context, char* into, std::size_t wanted,
                               std::size_t& delivered) = nullptr;
    void* context = nullptr;
    // A file on disk delivers all it holds: a read that gives fewer bytes
    // than asked has met the end. A pipe gives what its writer has written
    // so far, and only a read that gives nothing is the end.
    bool short_read_ends_input = true;
};

inline constexpr std::size_t kInputBufferCapacity = 8192;

struct InputState {
    char* buffer = nullptr;  // malloc'ed, grows by doubling
    std::size_t capacity = 0;
    std::size_t record_start = 0;  // current record, its terminator excluded
    std::size_t record_end = 0;
    std::size_t scan = 0;         // next unread byte of the current record
    std::size_t ahead_start = 0;  // bytes fetched after the record's terminator
    std::size_t ahead_length = 0;
    // The line feed added after a final line without one, while it is still
    // in the read-ahead: it is no byte of the file.
    bool added_terminator_ahead = false;
    bool end_of_file = false;  // a statement on the unit ended with end of file
    // Records split off so far, so the current record's 1-based number: the
    // line of the file that messages about it name.
    std::int64_t records_delivered = 0;
};

// A fresh, empty state with a buffer of the initial capacity, or nullptr when
// the memory cannot be had. Never throws.
InputState* create_input_state();
// Frees a state made by create_input_state (the unit's release function).
void release_input_state(void* state);

// The byte of a record that stands for the end of the file when it is the
// record's only one.
inline constexpr char kEndOfFileMark = 26;

// Makes [start, terminator) the current record; the read-ahead, which ends at
// `fetched_end`, now begins after the terminator. end_of_file for a record
// that is a lone end-of-file mark.
inline ReadStatus take_record(InputState& state, std::size_t start, std::size_t terminator,
                              std::size_t fetched_end) {
    ++state.records_delivered;
    std::size_t end = terminator;
    if (end > start && state.buffer[end - 1] == '\r') --end;  // exactly one
    state.record_start = start;
    state.record_end = end;
    state.scan = start;
    state.ahead_start = terminator < fetched_end ? terminator + 1 : fetched_end;
    state.ahead_length = fetched_end - state.ahead_start;
    if (state.ahead_length == 0) state.added_terminator_ahead = false;
    if (end - start == 1 && state.buffer[start] == kEndOfFileMark) return ReadStatus::end_of_file;
    return ReadStatus::ok;
}

// deliver_record where the read-ahead holds no whole record: fetches more.
ReadStatus fetch_and_deliver(InputState& state, const ByteSource& source);

// Splits off the next record: end_of_file at the end of the input or for a
// record that is a lone byte 26. Inline: nearly every record is taken whole
// from the read-ahead, and that path is short.
inline ReadStatus deliver_record(InputState& state, const ByteSource& source) {
    const char* const ahead = state.buffer + state.ahead_start;
    if (const void* lf = std::memchr(ahead, '\n', state.ahead_length)) {
        const auto terminator = static_cast<std::size_t>(static_cast<const char*>(lf) - state.buffer);
        return take_record(state, state.ahead_start, terminator, state.ahead_start + state.ahead_length);
    }
    return fetch_and_deliver(state, source);
}

// The file bytes fetched but not yet delivered as records.
inline std::size_t pending_file_bytes(const InputState& state) {
    return state.ahead_length - (state.added_terminator_ahead ? 1 : 0);
}

// The end of the bytes fetched into the buffer: the current record and the
// read-ahead after it lie before it, and every byte before it was written.
inline const char* fetched_end(const InputState& state) {
    return state.buffer + state.ahead_start + state.ahead_length;
}

// For a source with no size to ask (a pipe): reads more input behind an
// empty read-ahead, waiting for its writer if need be, so that the
// end-of-file test can tell whether another record follows: ok when bytes
// came (or were already there), end_of_file, or read_failed.
ReadStatus fetch_ahead(InputState& state, const ByteSource& source);

// The end-of-file test's answer from where the platform has read to and the
// file's size: true when the file holds no byte beyond the terminator of the
// last record delivered.
bool input_exhausted(const InputState& state, std::int64_t read_position, std::int64_t file_size);

// For tests: the capacity new states start with, and a ceiling above which an
// enlargement fails as if the memory were exhausted. 0 restores the defaults.
void set_input_buffer_for_tests(std::size_t initial_capacity, std::size_t capacity_ceiling);

}  // namespace records
