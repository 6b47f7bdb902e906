// The unit table: numbered units connected to named files or to the console.
// A Unit is set only by this layer; the record layer reads it and hands it
// records to write or asks it for bytes to read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/platform.h"

namespace frame {

enum class ConnectMode : std::uint8_t {
    existing,  // the file must exist
    replace,   // open or create, then cut to length 0
    append,    // open or create, positioned at the end
};

inline constexpr int kNameCapacity = 256;
inline constexpr std::int32_t kDefaultRecordLength = 132;
inline constexpr std::int16_t kFreeLineWidth = 80;
inline constexpr std::int32_t kBlockBufferSize = 8192;
inline constexpr std::int32_t kConsoleOutputUnit = -1;
// How many units may be connected at a time.
inline constexpr int kUnitCapacity = 16;

struct Unit {
    std::int32_t number = 0;
    bool connected = false;
    char name[kNameCapacity + 1] = {};  // full path, "CONOUT$", or empty
    std::size_t name_length = 0;
    platform::Handle handle = platform::kInvalidHandle;
    bool read_only = false;
    bool disk_file = false;
    // Every unit holds stream records, each ended by CR LF when written and by
    // LF when read, its characters written as they stand; formatted records
    // grow past the record length, which is only where their buffer starts.
    std::int32_t record_length = kDefaultRecordLength;
    std::int16_t line_width = kFreeLineWidth;
    bool buffered = false;
    bool cut_after_first_write = false;
    std::uint32_t platform_error = 0;  // left by a failed platform call
    // A unit connected to bytes in memory (connect_unit_to_bytes) reads them
    // in place of a file; it has no handle.
    const char* memory = nullptr;
    std::size_t memory_size = 0;
    std::size_t memory_at = 0;

    // State the record layer keeps for the unit while it is connected (the
    // input buffer and its read-ahead). Created by the record layer on first
    // use, released by disconnection through the function it registered.
    void* record_state = nullptr;
    void (*release_record_state)(void*) = nullptr;
};

// The unit's record, or nullptr when the number has none yet. Not connecting.
Unit* find_unit(std::int32_t number);

// Connects the unit to the file named by the blank-padded name field. On
// failure reports through report_io_error, which ends the process.
void connect_unit(std::int32_t number, const char* name_field, std::size_t field_length, ConnectMode mode);

// Why a connection for inspection was refused. no_free_unit: every unit of
// the table is connected already.
enum class InspectRefusal : std::uint8_t { none, not_found, directory, access_denied, no_free_unit, other };

struct InspectConnection {
    InspectRefusal refusal = InspectRefusal::none;
    // The number of the diagnostic a run's connection of the file raises for
    // the same cause (29 for a missing file), 0 when connected.
    std::uint32_t run_diagnostic = 0;
};

// Connects the unit to an existing file for reading only, to look at a file
// that a run may be using at the same time: takes no sharing lock, creates
// and changes nothing. A refusal is returned, not reported, and leaves the
// unit unconnected.
InspectConnection connect_unit_to_inspect(std::int32_t number, const char* name_field,
                                          std::size_t field_length);

// Connects the unit, for reading only, to `size` bytes in memory, read as a
// disk file of those bytes: a repair is judged by the run's own reading before
// anything is written. The bytes must outlive the connection, which
// disconnect_inspected_unit ends. Refused only when every unit is connected.
InspectConnection connect_unit_to_bytes(std::int32_t number, const char* bytes, std::size_t size);

// What a run's connection of a file would end with: the diagnostic's number
// (0: it goes through) and the platform's error number that the line before
// it shows (0: no such line).
struct ConnectionForecast {
    std::uint32_t diagnostic = 0;
    std::uint32_t system_error = 0;
};

// A run's connection of the named file for output (replace or append), and
// its first write. Found without creating, writing or locking anything.
ConnectionForecast output_forecast(const char* name_field, std::size_t field_length);

// A run's connection of the named existing file for input: a lock another
// program holds. Looked at, never taken.
ConnectionForecast input_forecast(const char* name_field, std::size_t field_length);

// Disconnects and keeps the file. An unconnected unit is left alone.
void disconnect_unit(std::int32_t number);

// Disconnects a unit connected by connect_unit_to_inspect. Such a unit was
// only read, so a refused close loses nothing: it is returned (false, the
// platform's error number in `error`), not reported, and the unit is
// disconnected all the same, its handle let go of. Any other unit is
// disconnected as disconnect_unit does it.
bool disconnect_inspected_unit(std::int32_t number, std::uint32_t& error);

// The console output unit -1, connected on first use (standard output, or the
// file FOR_PRINT names).
Unit& console_output_unit();

// The name a unit keeps for a name field: trimmed, then made absolute when the
// full path fits in 256 characters. Writes a NUL-terminated name, returns its length.
std::size_t resolve_file_name(const char* name_field, std::size_t field_length,
                              char (&resolved)[kNameCapacity + 1]);

// A read or write statement holds its unit from beginning to end, so that a
// console event never disconnects a unit from under it.
void begin_statement(Unit& unit);
void end_statement(Unit& unit);

// Hands one completed record to the unit: its bytes, then CR LF. Applies the
// unit's buffering and its cut-after-first-write rule. A refused write ends the
// process with diagnostic 38.
void put_record(Unit& unit, const char* bytes, std::size_t length);

// The last record of a statement: put_record, then end_statement, in one call.
void put_final_record(Unit& unit, const char* bytes, std::size_t length);

// put_final_record for a record in storage the caller must let go of before
// the process ends: false when the write was refused, with the unit table
// still held and the statement open; the caller releases its storage and
// then calls report_refused_record, which ends the process with diagnostic 38.
bool put_final_record_or_hold(Unit& unit, const char* bytes, std::size_t length);
[[noreturn]] void report_refused_record(Unit& unit);

// Input primitives for the record reader.
enum class ReadOutcome : std::uint8_t { ok, end_of_file, failed };

// Reads up to `wanted` bytes at the file's current position. `delivered` is 0
// with end_of_file at the end of the file; on failure the unit's
// platform_error holds the platform's error number.
ReadOutcome read_bytes(Unit& unit, char* into, std::size_t wanted, std::size_t& delivered);

// The position up to which the platform has read the file, and the file's
// current size. Neither moves the file position. False when the platform fails.
bool read_position(Unit& unit, std::int64_t& position);
bool current_file_size(Unit& unit, std::int64_t& size);

// True when the unit is connected to a terminal device.
bool is_terminal(const Unit& unit);

}  // namespace frame
