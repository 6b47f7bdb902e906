// korvante --check, the outputs: whether a run could open the run log and
// RESULTS.DAT as it opens them and write to them all it writes, looked at
// without creating, writing or locking anything. A run opens the log first;
// when the log fails it never reaches RESULTS.DAT.
//
// What a write meets is known without writing for a regular file (the
// file-size limit, the room on its file system), for the devices whose
// answer the kernel fixes (the null device takes everything, the full device
// refuses everything) and for a FIFO (read or not); any other device is
// warned about, never called clean.
#include <cstring>

#include "check/check_parts.h"
#include "frame/diagnostics.h"
#include "frame/platform_files.h"
#include "frame/unit.h"
#include "program/results.h"
#include "program/run_log.h"

namespace program::check {

namespace {

// A room this close to what a run writes is warned about: a file system
// gives out blocks for its own records of a file too, and any other program
// writing there meanwhile takes from the same room.
constexpr std::int64_t kCloseBlocks = 8;

constexpr std::uint32_t kWriteError = frame::message_number(frame::diag::write_error);

// Why, in the file's own terms: `kind_known` says whether the name exists,
// and `kind` what it names.
const char* reason_for(std::uint32_t diagnostic, bool kind_known, frame::platform::PathKind kind,
                       bool appends) {
    switch (diagnostic) {
        case 9:
            if (!kind_known) return "its directory does not let this user create it";
            if (kind == frame::platform::PathKind::directory) return "a directory, not a file";
            // A run opens it to read as well as to write, writable or not.
            return appends ? "this user may not read it, and a run opens it to read its last bytes and append"
                           : "this user may not read it, and a run opens it to read and write";
        case 29: return "a directory on its path is missing";
        case 30: return "another run holds it (its lock)";
        case 38: return "read-only for this user: a run opens it, and its first write fails";
        default: return "a run cannot open it";
    }
}

// The name as a path, for what it names.
void path_of(const FileNameField& field, char (&path)[kFileNameField + 1]) {
    std::size_t length = kFileNameField;
    while (length > 0 && field[length - 1] == ' ') --length;
    std::memcpy(path, field.data(), length);
    path[length] = '\0';
}

struct Output {
    const char* label;
    const FileNameField& field;
    std::int32_t unit;
    bool appends;  // the log keeps what it holds; RESULTS.DAT is cut to empty first
};

// What the outputs before this one take from a file system's room, and
// whether one after it writes to the same one: the room left is then said
// once, after both.
struct Taken {
    std::uint64_t volume = 0;
    std::int64_t bytes = 0;
    bool later_beside = false;
};

std::int64_t whole_blocks(std::int64_t bytes, std::int64_t block) {
    return (bytes + block - 1) / block * block;
}

// A write refused: the error, then the run's first line.
std::uint32_t refused(Report& report, const Output& output, const frame::ConnectionForecast& forecast,
                      const Line& why) {
    report.whole_file("error", why, ": a run stops with status ", count_text(forecast.diagnostic));
    note_first_message(report, forecast, output.unit, output.field);
    return forecast.diagnostic;
}

// What the run's `bytes` meet in a regular file; 0 when they all go.
std::uint32_t judge_file(Report& report, const Output& output, const frame::platform::WriteProspect& prospect,
                         std::int64_t bytes, Taken& taken) {
    // The log's first record starts at its end, or on its end-of-file mark.
    const std::int64_t start = !output.appends ? 0 : prospect.size - (prospect.mark_at_end ? 3 : 0);
    const std::int64_t end = start + bytes;
    const bool limited = prospect.size_limit >= 0 && end > prospect.size_limit;
    // The largest end the room lets the file reach: what it holds (RESULTS.DAT
    // gives back its storage when cut) and the whole blocks left.
    bool roomy = true;
    std::int64_t room_end = 0;
    if (prospect.room >= 0) {
        const std::int64_t block = prospect.block > 0 ? prospect.block : 1;
        std::int64_t room = prospect.room - (taken.volume == prospect.volume ? taken.bytes : 0);
        if (!output.appends) room += prospect.allocated;
        const std::int64_t held = output.appends ? prospect.allocated : 0;
        room_end = held + (room > 0 ? room / block * block : 0);
        roomy = end <= room_end;
        const std::int64_t need = whole_blocks(end, block) - held;
        taken.volume = prospect.volume;
        taken.bytes += need > 0 ? need : 0;
        if (roomy && !limited && !taken.later_beside && room_end - end < kCloseBlocks * block) {
            report.whole_file("warning", "its file system has room for the ", count_text(bytes),
                              " bytes a run writes with only ", count_text(room_end - end),
                              " bytes to spare (blocks of ", count_text(block),
                              "): a run stops with status 38 if anything else writes there first");
        }
    }
    // Of the two, the run meets first the one its writes reach first; at the
    // same byte the size limit is asked first.
    if (limited && (roomy || prospect.size_limit <= room_end)) {
        return refused(
            report, output, {kWriteError, prospect.too_large},
            joined("a run writes ", count_text(bytes), " bytes, to an end at byte ", count_text(end),
                   ", past the file-size limit of ", count_text(prospect.size_limit), " bytes"));
    }
    if (!roomy) {
        return refused(
            report, output, {kWriteError, prospect.no_room},
            joined("its file system has room for only ", count_text(room_end > start ? room_end - start : 0),
                   " of the ", count_text(bytes), " bytes a run writes"));
    }
    return 0;
}

// What takes the writes to the file `field` names.
frame::platform::WriteProspect writes_to(const FileNameField& field) {
    char resolved[frame::kNameCapacity + 1];
    frame::resolve_file_name(field.data(), field.size(), resolved);
    return frame::platform::prospect_for_writes(resolved);
}

// What the run's `bytes` meet in the output; 0 when they all go.
std::uint32_t judge_writes(Report& report, const Output& output,
                           const frame::platform::WriteProspect& prospect, std::int64_t bytes, Taken& taken) {
    if (bytes == 0) return 0;  // no write, nothing refused
    using frame::platform::WriteTaker;
    switch (prospect.taker) {
        case WriteTaker::file: return judge_file(report, output, prospect, bytes, taken);
        case WriteTaker::takes_all: return 0;
        case WriteTaker::refuses:
            return refused(report, output, {kWriteError, prospect.refusal},
                           joined("a device that refuses every write"));
        case WriteTaker::no_reader:
            return refused(report, output, {kWriteError, prospect.refusal},
                           joined("a FIFO that no program reads: a run's first write is refused"));
        case WriteTaker::reader:
            report.whole_file("warning", "a FIFO: a run writes its ", count_text(bytes),
                              " bytes as the program reading it takes them, and stops with status 38 if that "
                              "program stops reading first");
            return 0;
        case WriteTaker::reader_unseen:
            report.whole_file("warning",
                              "a FIFO that a program may be waiting to open for reading: if one is, a "
                              "run writes its ",
                              count_text(bytes),
                              " bytes to it; if not, a run's first write is "
                              "refused and it stops with status 38");
            return 0;
        case WriteTaker::unknown_device:
            report.whole_file("warning", "a device: what it does with the ", count_text(bytes),
                              " bytes a run writes cannot be known without writing them");
            return 0;
    }
    return 0;
}

// The diagnostic of the output, 0 when a run gets through.
std::uint32_t diagnostic_of(const Output& output, const frame::platform::WriteProspect& prospect,
                            std::int64_t bytes, Messages& messages, Taken& taken, std::int32_t& warnings) {
    const FileNameField& field = output.field;
    Report report(output.label, messages);
    const frame::ConnectionForecast forecast = frame::output_forecast(field.data(), field.size());
    std::uint32_t diagnostic = forecast.diagnostic;
    if (diagnostic != 0) {
        char path[kFileNameField + 1];
        path_of(field, path);
        frame::platform::PathKind kind{};
        std::uint32_t error = 0;
        const bool kind_known = frame::platform::path_kind(path, kind, error);
        refused(report, output, forecast, joined(reason_for(diagnostic, kind_known, kind, output.appends)));
    } else {
        diagnostic = judge_writes(report, output, prospect, bytes, taken);
    }
    warnings += report.warnings();
    return diagnostic;
}

}  // namespace

void note_first_message(Report& report, const frame::ConnectionForecast& forecast, std::int32_t unit,
                        const FileNameField& field) {
    char resolved[frame::kNameCapacity + 1];
    frame::resolve_file_name(field.data(), field.size(), resolved);
    char line[kLongestMessage];
    const std::size_t length =
        frame::first_report_line(frame::severe(static_cast<std::uint16_t>(forecast.diagnostic)), unit,
                                 resolved, forecast.system_error, line, sizeof line);
    report.whole_file("note", "a run's first message: ", std::string_view(line, length));
}

OutputsCheck check_outputs(std::string_view directory, std::int32_t points, std::int32_t abscissae,
                           Messages& messages) {
    using frame::platform::WriteProspect;
    using frame::platform::WriteTaker;
    OutputsCheck outputs;
    // The log is named by its bare text; blank padded, it names the same file.
    static constexpr FileNameField kLogFileField = blank_padded(kLogFile);
    FileNameField log_field{};
    FileNameField results_field{};
    // A name that does not fit a field is not looked at (the check of another
    // directory than the current one makes the longer name).
    const bool log_named = name_field_in(directory, kLogFile, kLogFileField, log_field) == nullptr;
    const bool results_named =
        name_field_in(directory, kResultsFile, kResultsFileField, results_field) == nullptr;
    const Output log{kLogFile, log_field, kLogUnit, true};
    const Output results{kResultsFile, results_field, kResultsUnit, false};
    // Each looked at once (a FIFO's look reads the process table): RESULTS.DAT beside the
    // log on one file system, the room is said after both.
    const WriteProspect log_writes = log_named ? writes_to(log_field) : WriteProspect{};
    const WriteProspect results_writes = results_named ? writes_to(results_field) : WriteProspect{};
    Taken taken;
    taken.later_beside = log_named && results_named && results_bytes(abscissae) > 0 &&
                         log_writes.taker == WriteTaker::file && results_writes.taker == WriteTaker::file &&
                         log_writes.volume == results_writes.volume;
    struct Planned {
        const Output& output;
        const WriteProspect& prospect;
        std::int64_t bytes;
        bool named;
    };
    for (const Planned planned :
         {Planned{log, log_writes, run_record_bytes(points, abscissae), log_named},
          Planned{results, results_writes, results_bytes(abscissae), results_named}}) {
        if (!planned.named) continue;
        outputs.run_diagnostic =
            diagnostic_of(planned.output, planned.prospect, planned.bytes, messages, taken, outputs.warnings);
        taken.later_beside = false;
        if (outputs.run_diagnostic != 0) {
            outputs.file = planned.output.label;
            break;
        }
    }
    return outputs;
}

}  // namespace program::check
