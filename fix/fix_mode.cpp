// korvante --fix: both inputs read, repaired in memory, and written back
// only when neither refuses.
#include "fix/fix_mode.h"

#include <cstdlib>

#include "fix/fix_files.h"
#include "frame/exit_status.h"
#include "lines/message_line.h"
#include "program/run_facts.h"

namespace program {

int run_fix_mode() {
    InputFile files[2] = {{kDataFile, 2, {}, {}}, {kAbscissaFile, 1, {}, {}}};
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
    for (const InputFile& file : files) refused = refused || file.repair.refused;
    // The original kept by an earlier fix is never written over.
    for (InputFile& file : files) {
        if (!file.repair.changed) continue;
        Buffer original;
        original.append(file.name).append(".orig");
        char* path = original.copy();
        if (path != nullptr && exists(path)) {
            file.repair.errors.append(file.name).append(": error: ").append(original);
            file.repair.errors.append(
                " exists already, from an earlier repair: move it away to repair again\n");
            refused = true;
        }
        std::free(path);
    }
    if (refused) {
        for (InputFile& file : files) write_parts(Stream::error, {file.repair.errors});
        write_parts(Stream::output, {"nothing written: a file cannot be repaired safely\n"});
        return frame::exit_status::not_repaired;
    }
    int status = frame::exit_status::success;
    for (InputFile& file : files) {
        write_parts(Stream::error, {file.repair.fixes});
        if (!file.repair.changed) {
            write_parts(Stream::output, {file.name, ": nothing to repair\n"});
            continue;
        }
        if (!write_repair(file)) {
            status = frame::exit_status::not_repaired;
            continue;
        }
        write_parts(Stream::output, {file.name, ": ", decimal(file.repair.repairs),
                                     file.repair.repairs == 1 ? " repair" : " repairs",
                                     ", the original kept as ", file.name, ".orig\n"});
    }
    return status;
}

}  // namespace program
