// korvante --fix: both inputs read, repaired in memory, and written back
// only when neither refuses, both as one.
#include "fix/fix_mode.h"

#include "fix/fix_files.h"
#include "frame/exit_status.h"
#include "lines/message_line.h"
#include "program/run_facts.h"

namespace program {

namespace {

// A repair whose storage could not grow lost bytes: it is no repair.
bool lost_bytes(const FileRepair& repair) {
    return repair.repaired.failed() || repair.fixes.failed() || repair.errors.failed();
}

}  // namespace

int run_fix_mode() {
    InputFile files[2] = {{kDataFile, 2, {}, {}, {}}, {kAbscissaFile, 1, {}, {}, {}}};
    bool refused = false;
    bool read[2] = {};
    for (int k = 0; k < 2; ++k) read[k] = read_whole(files[k]);
    if (read[0] && read[1]) {
        repair_pair(files[0].bytes, files[1].bytes, files[0].repair, files[1].repair);
    } else {
        // The file that was read is still told what a repair would make of it.
        for (int k = 0; k < 2; ++k) {
            if (read[k])
                repair_input(files[k].name, files[k].values_per_line, files[k].bytes, files[k].repair);
        }
    }
    for (InputFile& file : files) {
        if (lost_bytes(file.repair)) {
            file.repair.errors.clear();
            file.repair.errors.append(file.name).append(": error: not enough memory to repair the file\n");
            file.repair.refused = true;
        }
        refused = refused || file.repair.refused;
    }
    // The original kept by an earlier fix is never written over.
    for (InputFile& file : files) {
        if (!file.repair.changed || !original_kept(file)) continue;
        file.repair.errors.append(file.name).append(": error: ").append(file.name).append(".orig");
        file.repair.errors.append(" exists already, from an earlier repair: move it away to repair again\n");
        refused = true;
    }
    if (refused) {
        for (InputFile& file : files) write_parts(Stream::error, {file.repair.errors});
        write_parts(Stream::output, {"nothing written: a file cannot be repaired safely\n"});
        return frame::exit_status::not_repaired;
    }
    const WriteOutcome outcome = write_repairs(files, 2);
    if (outcome == WriteOutcome::nothing_changed)
        write_parts(Stream::output, {"nothing changed: both files are as they were\n"});
    if (outcome != WriteOutcome::written) return frame::exit_status::not_repaired;
    // What was repaired is told once it is in place.
    for (InputFile& file : files) {
        write_parts(Stream::error, {file.repair.fixes});
        if (!file.repair.changed) {
            write_parts(Stream::output, {file.name, ": nothing to repair\n"});
            continue;
        }
        write_parts(Stream::output, {file.name, ": ", decimal(file.repair.repairs),
                                     file.repair.repairs == 1 ? " repair" : " repairs",
                                     ", the original kept as ", file.name, ".orig\n"});
    }
    return frame::exit_status::success;
}

}  // namespace program
