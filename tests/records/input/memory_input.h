// Bytes held in memory as the source of an input state, so that records and
// statements can be checked without files, for any buffer capacity.
#pragma once

#include <cstring>
#include <string>

#include "records/input_records.h"
#include "records/input_scan.h"

namespace memory_input {

struct MemoryFile {
    std::string bytes;
    std::size_t position = 0;
    int reads = 0;
    bool fail = false;  // every read fails

    static frame::ReadOutcome read(void* context, char* into, std::size_t wanted, std::size_t& delivered) {
        auto& self = *static_cast<MemoryFile*>(context);
        ++self.reads;
        delivered = 0;
        if (self.fail) return frame::ReadOutcome::failed;
        const std::size_t left = self.bytes.size() - self.position;
        delivered = wanted < left ? wanted : left;
        std::memcpy(into, self.bytes.data() + self.position, delivered);
        self.position += delivered;
        return delivered == 0 ? frame::ReadOutcome::end_of_file : frame::ReadOutcome::ok;
    }
    records::ByteSource source() { return {&MemoryFile::read, this}; }
};

// The input buffer's first capacity and ceiling for what is made while it
// lives (0: the real ones), given back when it goes, whatever way the test ends.
class InputBufferLimits {
public:
    InputBufferLimits(std::size_t capacity, std::size_t ceiling) {
        records::set_input_buffer_for_tests(capacity, ceiling);
    }
    ~InputBufferLimits() { records::set_input_buffer_for_tests(0, 0); }
    InputBufferLimits(const InputBufferLimits&) = delete;
    InputBufferLimits& operator=(const InputBufferLimits&) = delete;
};

// An input state over a memory file with the given initial buffer capacity.
struct MemoryInput {
    MemoryFile file;
    records::InputState* state = nullptr;

    MemoryInput(std::string bytes, std::size_t capacity) {
        file.bytes = std::move(bytes);
        const InputBufferLimits limits(capacity, 0);
        state = records::create_input_state();
    }
    ~MemoryInput() { records::release_input_state(state); }
    MemoryInput(const MemoryInput&) = delete;
    MemoryInput& operator=(const MemoryInput&) = delete;

    bool eof_test() const {
        return records::input_exhausted(*state, static_cast<std::int64_t>(file.position),
                                        static_cast<std::int64_t>(file.bytes.size()));
    }
};

// One read statement of up to three variables, as the main program makes it:
// the first nonzero status ends it.
inline std::int32_t read_statement(MemoryInput& input, float* variables, int count) {
    records::FreeReadStatement statement;
    records::ReadStatus status = records::start_statement(statement, *input.state, input.file.source());
    for (int i = 0; status == records::ReadStatus::ok && i < count; ++i) {
        status = records::read_next_value(statement, variables[i], i == count - 1);
    }
    return records::status_number(status);
}

}  // namespace memory_input
