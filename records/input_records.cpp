#include "records/input_records.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace records {
namespace {

constexpr char kLineFeed = '\n';

std::size_t initial_capacity = kInputBufferCapacity;
std::size_t capacity_ceiling = std::numeric_limits<std::size_t>::max();

// Doubles the buffer; false when that is impossible, leaving it as it was.
bool enlarge(InputState& state) {
    if (state.capacity > capacity_ceiling / 2) return false;
    const std::size_t wanted = state.capacity * 2;
    void* grown = std::realloc(state.buffer, wanted);
    if (grown == nullptr) return false;
    state.buffer = static_cast<char*>(grown);
    state.capacity = wanted;
    return true;
}

}  // namespace

InputState* create_input_state() {
    void* memory = std::malloc(sizeof(InputState));
    if (memory == nullptr) return nullptr;
    auto* state = new (memory) InputState{};
    state->buffer = static_cast<char*>(std::malloc(initial_capacity));
    if (state->buffer == nullptr) {
        std::free(memory);
        return nullptr;
    }
    state->capacity = initial_capacity;
    return state;
}

void release_input_state(void* state) {
    if (state == nullptr) return;
    std::free(static_cast<InputState*>(state)->buffer);
    std::free(state);
}

bool input_exhausted(const InputState& state, std::int64_t read_position, std::int64_t file_size) {
    if (state.end_of_file) return true;
    const std::int64_t logical = read_position - static_cast<std::int64_t>(pending_file_bytes(state));
    return logical >= file_size;
}

// The read-ahead moves to the front and the rest of the buffer is filled.
// Only new bytes are searched for the line feed, so a record of any length
// costs time in proportion to its length.
ReadStatus fetch_and_deliver(InputState& state, const ByteSource& source) {
    std::memmove(state.buffer, state.buffer + state.ahead_start, state.ahead_length);
    std::size_t filled = state.ahead_length;
    state.ahead_start = 0;
    state.added_terminator_ahead = false;
    state.record_start = state.record_end = state.scan = 0;
    for (;;) {
        if (filled == state.capacity && !enlarge(state)) return ReadStatus::no_memory;
        const std::size_t wanted = state.capacity - filled;
        std::size_t delivered = 0;
        const frame::ReadOutcome outcome =
            source.read(source.context, state.buffer + filled, wanted, delivered);
        if (outcome == frame::ReadOutcome::failed) return ReadStatus::read_failed;
        if (outcome == frame::ReadOutcome::end_of_file || delivered == 0) {
            if (filled == 0) return ReadStatus::end_of_file;
            return take_record(state, 0, filled, filled);  // a final line without terminator
        }
        const void* lf = std::memchr(state.buffer + filled, kLineFeed, delivered);
        filled += delivered;
        state.ahead_length = filled;
        if (source.short_read_ends_input && delivered < wanted && state.buffer[filled - 1] != kLineFeed) {
            // The file has ended inside a line: that line is a record too.
            state.buffer[filled++] = kLineFeed;
            state.ahead_length = filled;
            state.added_terminator_ahead = true;
            if (lf == nullptr) lf = state.buffer + filled - 1;
        }
        if (lf != nullptr) {
            const auto terminator = static_cast<std::size_t>(static_cast<const char*>(lf) - state.buffer);
            return take_record(state, 0, terminator, filled);
        }
    }
}

ReadStatus fetch_ahead(InputState& state, const ByteSource& source) {
    if (state.ahead_length != 0) return ReadStatus::ok;
    if (state.ahead_start == state.capacity) {
        // No room behind the current record: it is given up, as a fetch does.
        state.ahead_start = 0;
        state.record_start = state.record_end = state.scan = 0;
    }
    std::size_t delivered = 0;
    const frame::ReadOutcome outcome = source.read(source.context, state.buffer + state.ahead_start,
                                                   state.capacity - state.ahead_start, delivered);
    if (outcome == frame::ReadOutcome::failed) return ReadStatus::read_failed;
    if (delivered == 0) return ReadStatus::end_of_file;
    state.ahead_length = delivered;
    state.added_terminator_ahead = false;
    return ReadStatus::ok;
}

void set_input_buffer_for_tests(std::size_t capacity, std::size_t ceiling) {
    initial_capacity = capacity == 0 ? kInputBufferCapacity : capacity;
    capacity_ceiling = ceiling == 0 ? std::numeric_limits<std::size_t>::max() : ceiling;
}

}  // namespace records
