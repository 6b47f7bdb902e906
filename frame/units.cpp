// The unit table: connection, disconnection and the hand-off of records.
#include <atomic>
#include <cstring>
#include <type_traits>

#include "frame/unit.h"

#include "frame/compiler.h"
#include "frame/diagnostics.h"
#include "frame/fresh_start.h"
#include "frame/platform_files.h"
#include "frame/platform_process.h"
#include "frame/switches.h"
#include "frame/unit_table.h"

namespace frame {

namespace {

// The program connects at most a handful of units at a time.
constexpr int kSlotCount = kUnitCapacity;
// Every record ends with CR LF, so a block holds at most this many record ends.
constexpr int kMaxRecordEnds = kBlockBufferSize / 2 + 1;
// No record is being collected.
constexpr std::size_t kNoOpenRecord = ~std::size_t{0};

struct SlotBuffer;

struct Slot {
    bool in_use = false;
    Unit unit;
    int statements = 0;          // statements holding the unit (begin/end_statement)
    bool inspecting = false;     // connected by connect_unit_to_inspect
    std::size_t block_used = 0;  // bytes collected in the slot's block
    // How many whole records the block holds, and how many bytes of the
    // record that opens the block were already passed on earlier: what a
    // refused write needs to cut the file back to a record boundary.
    int record_end_count = 0;
    std::size_t open_record_passed = 0;
    // Where in the block the record being handed over starts, while it is
    // collected, and whether the block is being passed to the platform: an
    // end of the process that cuts the hand-off short (a fault, a console
    // event) must neither write that record half nor write it twice.
    std::size_t open_record_start = kNoOpenRecord;
    bool passing_on = false;
    // Where the block's first record ends: an unbuffered unit's block never
    // holds more than one, so its ends never touch the buffer's own list,
    // which lies a page away from the block.
    std::uint16_t first_record_end = 0;
    // The slot's block and record ends (g_slot_buffers, same index), set when
    // the slot is taken.
    SlotBuffer* buffer = nullptr;
    // An appending connection on a disk file adds its records whole or not at
    // all: where its first record goes (-1: not such a connection), how many
    // bytes it has passed to the file since, and where the end-of-file mark
    // that its first record replaces lay (-1: none).
    std::int64_t appended_from = -1;
    std::int64_t appended = 0;
    std::int64_t mark_at = -1;
};

// The large part of a slot: the block and where each record after its first
// ends. Kept apart, with no initializer, so that it lies in zeroed storage
// and start-up touches none of it (a slot sets its counts before using
// either).
struct SlotBuffer {
    char block[kBlockBufferSize];
    std::uint16_t record_ends[kMaxRecordEnds];
};
static_assert(kBlockBufferSize <= 0xFFFF, "record ends are kept in 16 bits");

Slot g_slots[kSlotCount];
SlotBuffer g_slot_buffers[kSlotCount];

SlotBuffer& buffer_of(const Slot& slot) { return *slot.buffer; }

// Where the block's record number i (from 0) ends.
std::uint16_t record_end(const Slot& slot, int i) {
    return i == 0 ? slot.first_record_end : buffer_of(slot).record_ends[i];
}

void add_record_end(Slot& slot, std::size_t end) {
    const auto at = static_cast<std::uint16_t>(end);
    if (slot.record_end_count == 0) {
        slot.first_record_end = at;
    } else {
        buffer_of(slot).record_ends[slot.record_end_count] = at;
    }
    ++slot.record_end_count;
}
std::atomic<bool> g_exit_handler_armed{false};

// Runs `work` with the unit table held, around connection, disconnection and
// the hand-off of a record, so that a console-event handler running beside
// the main thread never tears a unit from under it. No guard object: a
// failure inside ends the process with the table still held (as the process
// end wants it), and an in-process run that ends there leaves no destructor
// behind on the way back to its caller.
template <typename Work>
FRAME_ALWAYS_INLINE decltype(auto) with_unit_table_held(Work&& work) {
    platform::hold_unit_table();
    if constexpr (std::is_void_v<decltype(work())>) {
        work();
        platform::release_unit_table();
    } else {
        decltype(auto) result = work();
        platform::release_unit_table();
        return result;
    }
}

void arm_exit_handler() { g_exit_handler_armed.store(true); }

// The slot last asked for: a statement's records all go to one unit, and
// whatever slot it names, comparing its unit's address with the one asked
// for is a right answer.
Slot* g_recent_slot = &g_slots[0];

Slot* slot_of(const Unit& unit) {
    if (&g_recent_slot->unit == &unit) [[likely]]
        return g_recent_slot;
    for (Slot& slot : g_slots) {
        if (&slot.unit == &unit) {
            g_recent_slot = &slot;
            return &slot;
        }
    }
    return nullptr;
}

Slot* find_slot(std::int32_t number) {
    for (Slot& slot : g_slots) {
        if (slot.in_use && slot.unit.number == number) return &slot;
    }
    return nullptr;
}

// A fresh record for the unit number: the default layout, nothing connected;
// nullptr when every slot holds another unit.
Slot* take_free_slot(std::int32_t number) {
    Slot* slot = find_slot(number);
    if (slot == nullptr) {
        for (Slot& candidate : g_slots) {
            if (!candidate.in_use) {
                slot = &candidate;
                break;
            }
        }
    }
    if (slot == nullptr) return nullptr;
    slot->in_use = true;
    slot->inspecting = false;
    slot->buffer = &g_slot_buffers[slot - g_slots];
    slot->unit = Unit{};
    slot->unit.number = number;
    slot->statements = 0;
    slot->block_used = 0;
    slot->record_end_count = 0;
    slot->open_record_passed = 0;
    slot->open_record_start = kNoOpenRecord;
    slot->passing_on = false;
    slot->appended_from = -1;
    slot->appended = 0;
    slot->mark_at = -1;
    return slot;
}

// take_free_slot for a connection of the run's: a full table ends the process.
Slot& take_slot(std::int32_t number) {
    Slot* slot = take_free_slot(number);
    if (slot == nullptr) issue_severe(diag::insufficient_memory);
    return *slot;
}

void release_record_state(Unit& unit) {
    if (unit.record_state != nullptr && unit.release_record_state != nullptr) {
        unit.release_record_state(unit.record_state);
    }
    unit.record_state = nullptr;
    unit.release_record_state = nullptr;
}

void set_name(Unit& unit, const char* name) {
    std::size_t n = std::strlen(name);
    if (n > static_cast<std::size_t>(kNameCapacity)) n = kNameCapacity;
    std::memcpy(unit.name, name, n);
    unit.name[n] = '\0';
    unit.name_length = n;
}

bool is_standard_handle(platform::Handle handle) {
    return handle == platform::standard_output() || handle == platform::standard_error();
}

// Cuts the file back to the end of the last whole record after a write that
// took only `written` bytes of the block, so no file ends inside a record.
// Standard output is the caller's file, which may hold more than this run
// wrote or be shared with others: it is never cut.
void cut_back_to_whole_record(Slot& slot, std::size_t written) {
    Unit& unit = slot.unit;
    if (!unit.disk_file || is_standard_handle(unit.handle)) return;
    std::uint32_t ignored = 0;
    std::int64_t at = 0;
    if (!platform::position(unit.handle, at, ignored)) return;
    std::int64_t block_start = at - static_cast<std::int64_t>(written);
    std::int64_t keep = block_start - static_cast<std::int64_t>(slot.open_record_passed);
    for (int i = 0; i < slot.record_end_count; ++i) {
        if (record_end(slot, i) <= written) keep = block_start + record_end(slot, i);
    }
    if (keep < 0) keep = 0;
    if (platform::seek(unit.handle, keep, ignored)) platform::set_end_of_file(unit.handle, ignored);
}

constexpr char kEndOfFileMark[] = {'\x1A', '\r', '\n'};

// Takes back what an appending connection wrote after one of its writes was
// refused (`partial` bytes of that write reached the file): the file ends
// where the connection found it, with the end-of-file mark its first record
// replaced. Done only when the file holds nothing but that and this
// connection's bytes; lines another program appended meanwhile lie among
// them and are never cut, so then only the part of a record that the refused
// write left at the very end is taken back.
// A program that takes no lock can still append between the look at the
// file's end and the cut, and its line then goes with the cut; nothing can
// keep it out. So the cut is made ready before that look and follows it at
// once.
void take_back_appended(Slot& slot, std::size_t partial) {
    Unit& unit = slot.unit;
    const std::int64_t ours = slot.appended + static_cast<std::int64_t>(partial);
    if (ours == 0) return;  // nothing of this connection reached the file
    // The mark's bytes stay until the first record has been written whole.
    const bool mark_in_place = slot.mark_at >= 0 && unit.cut_after_first_write;
    std::int64_t expected = slot.appended_from + ours;
    if (mark_in_place && expected < slot.mark_at + 3) expected = slot.mark_at + 3;
    const std::int64_t end = slot.mark_at >= 0 ? slot.mark_at + 3 : slot.appended_from;
    std::uint32_t ignored = 0;
    // A write leaves the position after its own bytes, wherever they landed.
    std::int64_t after_ours = -1;
    if (!platform::position(unit.handle, after_ours, ignored)) after_ours = -1;
    // The look decides between two cuts: all of this connection's bytes, when
    // nothing of others' lies among them, or only the part record that the
    // refused write left, when that ends the file. Where this connection's
    // bytes end tells beforehand which of the two to make ready.
    const bool part_only = partial > 0 && !mark_in_place && after_ours > expected;
    const std::int64_t part_cut = after_ours - static_cast<std::int64_t>(partial);
    // A first record shorter than the mark left the file ending before the
    // mark's end: the mark written back ends it there, with no cut.
    const bool cut_to_end = end <= expected;
    if (part_only ? !platform::seek(unit.handle, part_cut, ignored)
                  : cut_to_end && !platform::seek(unit.handle, end, ignored))
        return;
    std::int64_t size = 0;
    if (!platform::file_size(unit.handle, size, ignored)) return;
    if (size == expected) {
        if (cut_to_end && ((part_only && !platform::seek(unit.handle, end, ignored)) ||
                           !platform::set_end_of_file(unit.handle, ignored)))
            return;
        if (slot.mark_at < 0) return;
        // The mark back over the first bytes of the record that replaced it.
        std::size_t written = 0;
        if (platform::set_write_place(unit.handle, platform::WritePlace::at_position, ignored) &&
            platform::seek(unit.handle, slot.mark_at, ignored))
            platform::write_all(unit.handle, kEndOfFileMark, sizeof kEndOfFileMark, written, ignored);
        return;
    }
    if (partial > 0 && !mark_in_place && after_ours == size &&
        (part_only || platform::seek(unit.handle, part_cut, ignored)))
        platform::set_end_of_file(unit.handle, ignored);
}

// Before the first record replaces an end-of-file mark: the mark must still
// end the file. When another program has appended after it meanwhile, the
// records go after those lines, and the mark stays where it is.
void confirm_mark_ends_the_file(Slot& slot) {
    Unit& unit = slot.unit;
    if (slot.mark_at < 0) return;
    std::uint32_t ignored = 0;
    std::int64_t size = 0;
    if (platform::file_size(unit.handle, size, ignored) && size == slot.mark_at + 3) return;
    if (!platform::set_write_place(unit.handle, platform::WritePlace::at_end, ignored)) return;
    unit.cut_after_first_write = false;
    slot.mark_at = -1;
    slot.appended_from = size;
}

// What follows a write that was refused, or the first write of a unit that
// cuts its file after it: false with the unit's platform error number set
// when the write or the cut failed.
bool settle_pass(Slot& slot, bool written_whole, std::size_t written, std::uint32_t error) {
    Unit& unit = slot.unit;
    if (!written_whole) {
        if (slot.appended_from >= 0) {
            take_back_appended(slot, written);
        } else {
            cut_back_to_whole_record(slot, written);
        }
        unit.platform_error = error;
        return false;
    }
    // The first record written ends the file right after itself.
    unit.cut_after_first_write = false;
    if (!platform::set_end_of_file(unit.handle, error)) {
        unit.platform_error = error;
        return false;
    }
    // The mark replaced, the further records of an appending connection go
    // to the file's end.
    if (slot.mark_at >= 0 && !platform::set_write_place(unit.handle, platform::WritePlace::at_end, error)) {
        unit.platform_error = error;
        return false;
    }
    return true;
}

// Passes the collected bytes to the platform. False with the unit's platform
// error number set when it refused; the collection is dropped either way.
// Compiled into each caller: every record of an unbuffered unit comes here.
FRAME_ALWAYS_INLINE bool pass_on_block(Slot& slot) {
    const std::size_t used = slot.block_used;
    if (used == 0) return true;
    Unit& unit = slot.unit;
    SlotBuffer& buffer = buffer_of(slot);
    std::size_t written = 0;
    std::uint32_t error = 0;
    slot.passing_on = true;
    if (unit.cut_after_first_write) [[unlikely]]
        confirm_mark_ends_the_file(slot);
    bool ok = platform::write_all(unit.handle, buffer.block, used, written, error);
    if (!ok || unit.cut_after_first_write) [[unlikely]]
        ok = settle_pass(slot, ok, written, error);
    if (ok) {
        slot.appended += static_cast<std::int64_t>(used);
        const int ends = slot.record_end_count;
        slot.open_record_passed =
            ends > 0 ? used - record_end(slot, ends - 1) : slot.open_record_passed + used;
    }
    slot.block_used = 0;
    slot.record_end_count = 0;
    slot.passing_on = false;
    return ok;
}

// Collects bytes in the block, passing it on each time it is full.
bool collect(Slot& slot, const char* bytes, std::size_t length) {
    while (length > 0) {
        std::size_t room = kBlockBufferSize - slot.block_used;
        std::size_t n = length < room ? length : room;
        std::memcpy(buffer_of(slot).block + slot.block_used, bytes, n);
        slot.block_used += n;
        bytes += n;
        length -= n;
        if (slot.block_used == kBlockBufferSize) {
            if (!pass_on_block(slot)) return false;
            slot.open_record_start = 0;  // its beginning went with the full block
        }
    }
    return true;
}

// Drops the unit's name, buffers and handle; the unit is no longer connected.
void release_unit(Unit& unit) {
    Slot* slot = slot_of(unit);
    release_record_state(unit);
    if (unit.handle != platform::kInvalidHandle && !is_standard_handle(unit.handle)) {
        std::uint32_t ignored = 0;
        platform::close(unit.handle, ignored);
    }
    std::int32_t number = unit.number;
    unit = Unit{};
    unit.number = number;
    if (slot != nullptr) {
        slot->block_used = 0;
        slot->record_end_count = 0;
        slot->statements = 0;
        slot->open_record_start = kNoOpenRecord;
        slot->passing_on = false;
    }
}

[[noreturn]] void fail_connection(Unit& unit, DiagnosticCode code, std::uint32_t error) {
    unit.platform_error = error;
    report_io_error(code, unit, true);
}

DiagnosticCode code_of(platform::OpenCause cause) {
    switch (cause) {
        case platform::OpenCause::not_found: return diag::file_not_found;
        case platform::OpenCause::access_denied: return diag::permission_denied;
        case platform::OpenCause::directory: return diag::permission_denied;
        case platform::OpenCause::no_device: return diag::no_such_device;
        case platform::OpenCause::already_exists: return diag::cannot_overwrite;
        case platform::OpenCause::bad_name: return diag::file_name_error;
        default: return diag::open_failure;
    }
}

// Only these causes leave the platform's text to show before the diagnostic.
bool shows_system_text(platform::OpenCause cause) {
    return cause == platform::OpenCause::sharing_violation || cause == platform::OpenCause::other;
}

enum class Placement : std::uint8_t { at_start, cut_to_empty, at_end };

// Positions an append unit at the end, or on a trailing end-of-file mark.
// Editors that end a text file with the mark 0x1A store it as a record of its
// own, 0x1A CR LF: the third byte from the end is the one to look at. The new
// records start on the mark, so the log never holds text after an end of
// file, and the cut after the first write takes what is left of the three.
// True when it stopped on the mark: older bytes then follow the position.
// The unit's writes land at the file's end, so that lines others append
// meanwhile are kept; only the record that replaces a mark is written at
// the mark's place.
bool position_for_append(Slot& slot) {
    Unit& unit = slot.unit;
    std::uint32_t error = 0;
    std::int64_t size = 0;
    if (!platform::seek_end(unit.handle, size, error)) fail_connection(unit, diag::needs_seek, error);
    slot.appended_from = size;
    if (size < 3) return false;
    if (!platform::seek(unit.handle, size - 3, error)) fail_connection(unit, diag::needs_seek, error);
    char last[3];
    std::size_t delivered = 0;
    if (!platform::read(unit.handle, last, sizeof last, delivered, error))
        fail_connection(unit, diag::open_failure, error);
    if (delivered != sizeof last || last[0] != '\x1A') return false;
    if (!platform::seek(unit.handle, size - 3, error)) fail_connection(unit, diag::needs_seek, error);
    if (!platform::set_write_place(unit.handle, platform::WritePlace::at_position, error))
        fail_connection(unit, diag::needs_seek, error);
    slot.appended_from = size - 3;
    slot.mark_at = size - 3;
    return true;
}

void connect_named(Slot& slot, const char* name_field, std::size_t field_length, platform::Creation creation,
                   Placement placement) {
    Unit& unit = slot.unit;
    char resolved[kNameCapacity + 1];
    resolve_file_name(name_field, field_length, resolved);
    set_name(unit, resolved);

    const platform::WritePlace write_place =
        placement == Placement::at_end ? platform::WritePlace::at_end : platform::WritePlace::at_position;
    platform::OpenResult opened = platform::open_file(unit.name, creation, write_place);
    if (opened.cause != platform::OpenCause::ok) {
        fail_connection(unit, code_of(opened.cause), shows_system_text(opened.cause) ? opened.error : 0);
    }
    unit.handle = opened.handle;
    unit.read_only = opened.read_only;
    unit.disk_file = platform::is_disk_file(unit.handle);

    std::uint32_t error = 0;
    // Only a disk file has a length to cut; a device such as /dev/null has none.
    if (placement == Placement::cut_to_empty && unit.disk_file &&
        !platform::set_end_of_file(unit.handle, error)) {
        fail_connection(unit, diag::write_error, error);
    }
    // A file just cut to empty, or positioned at its end, ends after its
    // first record anyway: only a file with older bytes after the position
    // needs the cut.
    bool older_bytes_follow = unit.disk_file && placement == Placement::at_start;
    if (placement == Placement::at_end && unit.disk_file) older_bytes_follow = position_for_append(slot);
    unit.cut_after_first_write = older_bytes_follow;
    unit.buffered = switch_on(EnvironmentVariable::buffered_units);
    unit.connected = true;
    arm_exit_handler();
}

// Closes a unit; a refused write of the collected output or a refused close
// is reported at once (by the exit handler without the system text line).
void disconnect_slot(Slot& slot, bool from_exit_handler) {
    Unit& unit = slot.unit;
    if (!unit.connected) return;
    // A standard handle is the caller's stream: whatever a record cut short
    // left in the block is not written there at the end.
    if (is_standard_handle(unit.handle)) slot.block_used = 0;
    bool passed = pass_on_block(slot);  // leaves the error number on the unit
    bool closed = true;
    if (!is_standard_handle(unit.handle)) {
        std::uint32_t error = 0;
        closed = platform::close(unit.handle, error);
        if (passed && !closed) unit.platform_error = error;
    }
    release_record_state(unit);
    unit.handle = platform::kInvalidHandle;
    unit.connected = false;
    if (!passed || !closed) {
        DiagnosticCode failure = passed ? diag::close_error : diag::write_error;
        if (from_exit_handler) {
            unit.platform_error = 0;
            Insert inserts[] = {number_insert(unit.number), text_insert(unit.name)};
            issue_severe(failure, inserts, 2);
        }
        report_io_error(failure, unit, false);
    }
    release_unit(unit);
}

}  // namespace

bool try_lock_units_for_event() { return platform::hold_unit_table_for_event(); }

void start_units_afresh() {
    for (Slot& slot : g_slots) {
        // A unit the process end left connected lets go of its reader's state.
        release_record_state(slot.unit);
        slot = Slot{};
    }
    g_recent_slot = &g_slots[0];
    g_exit_handler_armed.store(false);
}

bool disarm_exit_handler() { return g_exit_handler_armed.exchange(false); }

Unit* find_unit(std::int32_t number) {
    Slot* slot = find_slot(number);
    return slot == nullptr ? nullptr : &slot->unit;
}

std::size_t resolve_file_name(const char* name_field, std::size_t field_length,
                              char (&resolved)[kNameCapacity + 1]) {
    std::size_t length = field_length < static_cast<std::size_t>(kNameCapacity)
                             ? field_length
                             : static_cast<std::size_t>(kNameCapacity);
    std::size_t start = 0;
    while (start < length && name_field[start] == ' ') ++start;
    std::size_t end = length;
    // A name field is mostly trailing blanks: pass over them eight at a time.
    constexpr char kEightBlanks[] = "        ";
    while (end >= start + 8 && std::memcmp(name_field + end - 8, kEightBlanks, 8) == 0) end -= 8;
    while (end > start && (name_field[end - 1] == ' ' || name_field[end - 1] == '\0')) --end;
    // A NUL inside the name ends it, as it would for the platform's call.
    std::size_t n = 0;
    while (start + n < end && name_field[start + n] != '\0') ++n;
    std::memcpy(resolved, name_field + start, n);
    resolved[n] = '\0';
    if (n == 0) return 0;
    char full[kNameCapacity + 1];
    std::size_t full_length = platform::full_path(resolved, full, sizeof full);
    if (full_length == 0) return n;  // does not fit: the trimmed name stays
    std::memcpy(resolved, full, full_length + 1);
    return full_length;
}

void connect_unit(std::int32_t number, const char* name_field, std::size_t field_length, ConnectMode mode) {
    platform::answer_console_event();
    with_unit_table_held([&] {
        Slot& slot = take_slot(number);
        switch (mode) {
            case ConnectMode::existing:
                connect_named(slot, name_field, field_length, platform::Creation::existing_only,
                              Placement::at_start);
                break;
            case ConnectMode::replace:
                connect_named(slot, name_field, field_length, platform::Creation::open_or_create,
                              Placement::cut_to_empty);
                break;
            case ConnectMode::append:
                connect_named(slot, name_field, field_length, platform::Creation::open_or_create,
                              Placement::at_end);
                break;
        }
    });
}

namespace {

InspectRefusal refusal_of(platform::OpenCause cause) {
    switch (cause) {
        case platform::OpenCause::ok: return InspectRefusal::none;
        case platform::OpenCause::not_found: return InspectRefusal::not_found;
        case platform::OpenCause::directory: return InspectRefusal::directory;
        case platform::OpenCause::access_denied: return InspectRefusal::access_denied;
        default: return InspectRefusal::other;
    }
}

// A full table refuses the look as a missing file does: the caller says so
// and goes on.
InspectConnection no_free_unit() {
    InspectConnection connection;
    connection.refusal = InspectRefusal::no_free_unit;
    connection.run_diagnostic = message_number(diag::insufficient_memory);
    return connection;
}

}  // namespace

InspectConnection connect_unit_to_inspect(std::int32_t number, const char* name_field,
                                          std::size_t field_length) {
    return with_unit_table_held([&] {
        InspectConnection connection;
        Slot* free_slot = take_free_slot(number);
        if (free_slot == nullptr) return no_free_unit();
        Slot& slot = *free_slot;
        Unit& unit = slot.unit;
        char resolved[kNameCapacity + 1];
        resolve_file_name(name_field, field_length, resolved);
        set_name(unit, resolved);
        const platform::OpenResult opened = platform::open_to_inspect(unit.name);
        connection.refusal = refusal_of(opened.cause);
        if (opened.cause != platform::OpenCause::ok) {
            connection.run_diagnostic = message_number(code_of(opened.cause));
            release_unit(unit);
            slot.in_use = false;
            return connection;
        }
        unit.handle = opened.handle;
        unit.read_only = true;
        unit.disk_file = platform::is_disk_file(unit.handle);
        unit.connected = true;
        slot.inspecting = true;
        arm_exit_handler();
        return connection;
    });
}

InspectConnection connect_unit_to_bytes(std::int32_t number, const char* bytes, std::size_t size) {
    return with_unit_table_held([&] {
        InspectConnection connection;
        Slot* free_slot = take_free_slot(number);
        if (free_slot == nullptr) return no_free_unit();
        Unit& unit = free_slot->unit;
        // Never null, so that empty bytes still mark the unit as one in memory.
        unit.memory = size == 0 ? "" : bytes;
        unit.memory_size = size;
        unit.read_only = true;
        unit.disk_file = true;
        unit.connected = true;
        free_slot->inspecting = true;
        return connection;
    });
}

namespace {

ConnectionForecast forecast_of(const platform::OutputProspect& prospect) {
    ConnectionForecast forecast;
    if (prospect.cause != platform::OpenCause::ok) {
        forecast.diagnostic = message_number(code_of(prospect.cause));
        if (shows_system_text(prospect.cause)) forecast.system_error = prospect.error;
    } else if (prospect.read_only) {
        // Opened for reading only: the first write, or the cut, is refused.
        forecast.diagnostic = message_number(diag::write_error);
        forecast.system_error = prospect.error;
    }
    return forecast;
}

}  // namespace

ConnectionForecast output_forecast(const char* name_field, std::size_t field_length) {
    char resolved[kNameCapacity + 1];
    resolve_file_name(name_field, field_length, resolved);
    return forecast_of(platform::prospect_for_output(resolved));
}

ConnectionForecast input_forecast(const char* name_field, std::size_t field_length) {
    char resolved[kNameCapacity + 1];
    resolve_file_name(name_field, field_length, resolved);
    platform::OutputProspect prospect = platform::prospect_for_input(resolved);
    // A read-only input is read normally.
    prospect.read_only = false;
    return forecast_of(prospect);
}

void disconnect_unit(std::int32_t number) {
    platform::answer_console_event();
    with_unit_table_held([&] {
        Slot* slot = find_slot(number);
        if (slot == nullptr) return;
        disconnect_slot(*slot, false);
        slot->in_use = false;
    });
}

bool disconnect_inspected_unit(std::int32_t number, std::uint32_t& error) {
    platform::answer_console_event();
    return with_unit_table_held([&] {
        Slot* slot = find_slot(number);
        if (slot == nullptr) return true;
        if (!slot->inspecting) {
            disconnect_slot(*slot, false);
            slot->in_use = false;
            return true;
        }
        // Read only: nothing was collected to pass on. Every platform lets go
        // of the handle even when it refuses the close, so the unit is free.
        Unit& unit = slot->unit;
        bool closed = true;
        if (unit.connected && unit.handle != platform::kInvalidHandle && !is_standard_handle(unit.handle))
            closed = platform::close(unit.handle, error);
        unit.handle = platform::kInvalidHandle;
        release_unit(unit);
        slot->in_use = false;
        slot->inspecting = false;
        return closed;
    });
}

void disconnect_all_units(bool skip_held) {
    with_unit_table_held([&] {
        for (Slot& slot : g_slots) {
            if (!slot.in_use) continue;
            // Its write was cut short: what reached the file stays, and the
            // unit is left to the process end, so that nothing is written
            // twice and no end waits on a write that cannot finish.
            if (slot.passing_on) continue;
            // A record cut short while collected is dropped; those before it stay.
            if (slot.open_record_start != kNoOpenRecord) slot.block_used = slot.open_record_start;
            if (skip_held && slot.statements > 0) {
                // A statement of the main thread has it: leave the unit to the
                // process end, but let what it completed reach the file.
                pass_on_block(slot);
                continue;
            }
            disconnect_slot(slot, true);
            slot.in_use = false;
        }
    });
}

namespace {

// A name that does not fit a unit's name names no file of its own: cut to
// the limit it would name another.
bool fits_a_name(const char* name) {
    std::size_t start = 0;
    while (name[start] == ' ') ++start;
    std::size_t end = start + std::strlen(name + start);
    while (end > start && name[end - 1] == ' ') --end;
    return end - start <= static_cast<std::size_t>(kNameCapacity);
}

}  // namespace

Unit& console_output_unit() {
    platform::answer_console_event();
    return with_unit_table_held([&]() -> Unit& {
        Slot* existing = find_slot(kConsoleOutputUnit);
        if (existing != nullptr && existing->unit.connected) return existing->unit;
        Slot& slot = take_slot(kConsoleOutputUnit);
        // FOR_PRINT with a name too long is not opened: standard output, as without it.
        if (const char* print = environment_value(EnvironmentVariable::print_file);
            print != nullptr && fits_a_name(print)) {
            connect_named(slot, print, std::strlen(print), platform::Creation::open_or_create,
                          Placement::at_start);
            return slot.unit;
        }
        Unit& unit = slot.unit;
        set_name(unit, "CONOUT$");
        unit.handle = platform::standard_output();
        unit.disk_file = platform::is_disk_file(unit.handle);
        unit.connected = true;  // never buffered, never cut: the caller's stream
        arm_exit_handler();
        return unit;
    });
}

void begin_statement(Unit& unit) {
    platform::answer_console_event();
    with_unit_table_held([&] {
        if (Slot* slot = slot_of(unit)) ++slot->statements;
    });
}

namespace {

// The statement on the slot's unit is over; its count never goes below zero.
void leave_statement(Slot& slot) {
    if (slot.statements > 0) --slot.statements;
}

}  // namespace

void end_statement(Unit& unit) {
    with_unit_table_held([&] {
        if (Slot* slot = slot_of(unit)) leave_statement(*slot);
    });
    platform::answer_console_event();
}

namespace {

// A record that does not start an unbuffered unit's empty block: collected
// behind the records already there, the block passed on when it fills (and,
// for an unbuffered unit, when the record is complete).
// False when a write was refused (the unit keeps its error number).
FRAME_NEVER_INLINE bool collect_record(Slot& slot, const char* bytes, std::size_t length) {
    Unit& unit = slot.unit;
    const std::size_t start = slot.block_used;
    slot.open_record_start = start;
    bool ok = true;
    if (length + 2 < static_cast<std::size_t>(kBlockBufferSize) - start) {
        // The usual record: it and its end fit with room to spare, so the
        // block does not fill and nothing is passed on while collecting.
        char* at = buffer_of(slot).block + start;
        std::memcpy(at, bytes, length);
        at[length] = '\r';
        at[length + 1] = '\n';
        const std::size_t end = start + length + 2;
        slot.block_used = end;
        slot.open_record_start = kNoOpenRecord;
        // Two bytes a record at least: the block's ends always have room.
        add_record_end(slot, end);
    } else {
        ok = collect(slot, bytes, length) && collect(slot, "\r\n", 2);
        slot.open_record_start = kNoOpenRecord;
        if (ok) {
            if (slot.record_end_count < kMaxRecordEnds && slot.block_used > 0) {
                add_record_end(slot, slot.block_used);
            }
            if (slot.block_used == 0) slot.open_record_passed = 0;  // ended with a full block
        }
    }
    if (ok && !unit.buffered) ok = pass_on_block(slot);
    return ok;
}

// The hand-off of one record to a slot's unit, the unit table held; false
// when a write was refused, for the caller to report.
FRAME_ALWAYS_INLINE bool hand_off(Slot& slot, const char* bytes, std::size_t length) {
    Unit& unit = slot.unit;
    if (!unit.connected) return true;
    if (unit.buffered || slot.block_used != 0 || length + 2 >= static_cast<std::size_t>(kBlockBufferSize))
        [[unlikely]] {
        return collect_record(slot, bytes, length);
    }
    // The record of an unbuffered unit with nothing collected: it fills the
    // block from its first byte and goes to the file at once. Cut short
    // while copied, it leaves the block empty; while passed on, the slot is
    // left alone (passing_on), so the counts need to hold the record only
    // for a refused write's cut.
    char* const block = buffer_of(slot).block;
    slot.open_record_start = 0;
    std::memcpy(block, bytes, length);
    block[length] = '\r';
    block[length + 1] = '\n';
    const std::size_t end = length + 2;
    slot.open_record_start = kNoOpenRecord;
    slot.passing_on = true;
    std::size_t written = 0;
    std::uint32_t error = 0;
    if (unit.cut_after_first_write) [[unlikely]]
        confirm_mark_ends_the_file(slot);
    bool ok = platform::write_all(unit.handle, block, end, written, error);
    if (!ok || unit.cut_after_first_write) [[unlikely]] {
        slot.block_used = end;
        slot.first_record_end = static_cast<std::uint16_t>(end);
        slot.record_end_count = 1;
        ok = settle_pass(slot, ok, written, error);
        slot.block_used = 0;
        slot.record_end_count = 0;
    }
    // The block ended with the record: nothing of an open one was passed on.
    if (ok) {
        slot.open_record_passed = 0;
        slot.appended += static_cast<std::int64_t>(end);
    }
    slot.passing_on = false;
    return ok;
}

}  // namespace

void put_record(Unit& unit, const char* bytes, std::size_t length) {
    platform::answer_console_event();
    with_unit_table_held([&] {
        Slot* slot = slot_of(unit);
        if (slot != nullptr && !hand_off(*slot, bytes, length)) [[unlikely]]
            report_io_error(diag::write_error, unit, false);
    });
}

void put_final_record(Unit& unit, const char* bytes, std::size_t length) {
    platform::answer_console_event();
    with_unit_table_held([&] {
        if (Slot* slot = slot_of(unit)) {
            if (!hand_off(*slot, bytes, length)) [[unlikely]]
                report_io_error(diag::write_error, unit, false);
            leave_statement(*slot);
        }
    });
    platform::answer_console_event();
}

bool put_final_record_or_hold(Unit& unit, const char* bytes, std::size_t length) {
    platform::answer_console_event();
    platform::hold_unit_table();
    if (Slot* slot = slot_of(unit)) {
        // Refused: the table stays held and the statement open, as while the
        // refusal is reported from inside the hand-off.
        if (!hand_off(*slot, bytes, length)) [[unlikely]]
            return false;
        leave_statement(*slot);
    }
    platform::release_unit_table();
    platform::answer_console_event();
    return true;
}

void report_refused_record(Unit& unit) { report_io_error(diag::write_error, unit, false); }

ReadOutcome read_bytes(Unit& unit, char* into, std::size_t wanted, std::size_t& delivered) {
    platform::answer_console_event();
    delivered = 0;
    if (unit.memory != nullptr) [[unlikely]] {
        const std::size_t left = unit.memory_size - unit.memory_at;
        delivered = wanted < left ? wanted : left;
        if (delivered != 0) std::memcpy(into, unit.memory + unit.memory_at, delivered);
        unit.memory_at += delivered;
        return delivered == 0 && wanted > 0 ? ReadOutcome::end_of_file : ReadOutcome::ok;
    }
    std::uint32_t error = 0;
    if (!platform::read(unit.handle, into, wanted, delivered, error)) {
        unit.platform_error = error;
        return ReadOutcome::failed;
    }
    return delivered == 0 && wanted > 0 ? ReadOutcome::end_of_file : ReadOutcome::ok;
}

bool read_position(Unit& unit, std::int64_t& position) {
    if (unit.memory != nullptr) {
        position = static_cast<std::int64_t>(unit.memory_at);
        return true;
    }
    std::uint32_t error = 0;
    if (platform::position(unit.handle, position, error)) return true;
    unit.platform_error = error;
    return false;
}

bool current_file_size(Unit& unit, std::int64_t& size) {
    if (unit.memory != nullptr) {
        size = static_cast<std::int64_t>(unit.memory_size);
        return true;
    }
    std::uint32_t error = 0;
    if (platform::file_size(unit.handle, size, error)) return true;
    unit.platform_error = error;
    return false;
}

bool is_terminal(const Unit& unit) { return unit.memory == nullptr && platform::is_terminal(unit.handle); }

void release_failed_connection(Unit& unit) { release_unit(unit); }

}  // namespace frame
