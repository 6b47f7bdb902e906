// The free-format reader on a long record: a data record whose two values are
// followed by megabytes of blanks, so that nearly all the time goes to finding
// the record's line feed. Bytes per second, through a read statement on a
// connected unit (file in the page cache) and through the record splitter on
// bytes held in memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/unit.h"
#include "records/free_input.h"
#include "records/input_records.h"
#include "tests/support/scratch.h"

namespace {

constexpr std::size_t kRecordBytes = std::size_t(16) << 20;
constexpr std::int32_t kUnit = 11;

std::string long_record() {
    std::string record = "1.5 2.5";
    record.resize(kRecordBytes - 1, ' ');
    return record + "\n";
}

// A temporary file holding one long record, removed at exit (the handler is
// registered after the string is made, so it runs before the string goes).
std::string g_record_path;

void remove_record_file() { unlink(g_record_path.c_str()); }

const std::string& record_file() {
    if (g_record_path.empty()) {
        std::string name = (support::temporary_directory() / "korvante-reader-XXXXXX").string();
        const int fd = mkstemp(name.data());
        const std::string record = long_record();
        if (fd < 0 || write(fd, record.data(), record.size()) != ssize_t(record.size())) std::abort();
        close(fd);
        g_record_path = name;
        std::atexit(remove_record_file);
    }
    return g_record_path;
}

void BM_ReaderLongRecord(benchmark::State& state) {
    char field[frame::kNameCapacity];
    std::memset(field, ' ', sizeof field);
    std::memcpy(field, record_file().data(), record_file().size());
    for (auto _ : state) {
        frame::connect_unit(kUnit, field, sizeof field, frame::ConnectMode::existing);
        records::FreeReadStatement statement;
        float x = 0.0f, y = 0.0f;
        records::ReadStatus status = records::free_read_begin(statement, kUnit);
        if (status == records::ReadStatus::ok) status = records::free_read_item(statement, x, false);
        if (status == records::ReadStatus::ok) status = records::free_read_item(statement, y, true);
        frame::disconnect_unit(kUnit);
        if (status != records::ReadStatus::ok || x != 1.5f || y != 2.5f) {
            state.SkipWithError("the read statement did not give 1.5 and 2.5");
            return;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kRecordBytes));
}
BENCHMARK(BM_ReaderLongRecord)->Unit(benchmark::kMillisecond);

struct Memory {
    const std::string* bytes;
    std::size_t offset;
};

frame::ReadOutcome read_memory(void* context, char* into, std::size_t wanted, std::size_t& delivered) {
    auto& memory = *static_cast<Memory*>(context);
    delivered = std::min(wanted, memory.bytes->size() - memory.offset);
    std::memcpy(into, memory.bytes->data() + memory.offset, delivered);
    memory.offset += delivered;
    return delivered == 0 ? frame::ReadOutcome::end_of_file : frame::ReadOutcome::ok;
}

void BM_RecordSplitterLongRecord(benchmark::State& state) {
    const std::string record = long_record();
    for (auto _ : state) {
        Memory memory{&record, 0};
        records::InputState* input = records::create_input_state();
        const records::ReadStatus first = records::deliver_record(*input, {&read_memory, &memory});
        const std::size_t length = input->record_end - input->record_start;
        const records::ReadStatus second = records::deliver_record(*input, {&read_memory, &memory});
        records::release_input_state(input);
        if (first != records::ReadStatus::ok || length != kRecordBytes - 1 ||
            second != records::ReadStatus::end_of_file) {
            state.SkipWithError("the record was not split off whole");
            return;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kRecordBytes));
}
BENCHMARK(BM_RecordSplitterLongRecord)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
