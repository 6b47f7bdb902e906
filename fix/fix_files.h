// korvante --fix, the files: an input read whole, and the repairs of both
// put in place of their originals as one, each original kept as NAME.orig.
#pragma once

#include <cstdint>

#include "fix/fix_mode.h"
#include "frame/platform_directories.h"
#include "lines/text_buffer.h"

namespace program {

struct InputFile {
    const char* name;
    int values_per_line;
    Buffer bytes;
    FileRepair repair;
    frame::platform::FileFacts facts{};
};

// The whole file, read without a lock; false with the reason in the repair's
// errors (the repair then refused). Only a regular file is read: a symlink,
// a device, a FIFO or a socket is refused unread.
bool read_whole(InputFile& file);

// Whether NAME.orig is kept from an earlier repair, which a repair never
// writes over. A regular file of that name with the very bytes of NAME was
// left by a fix stopped before its repair was in place, and is no such kept
// original: that one goes when the repair is written.
bool original_kept(const InputFile& file);

enum class WriteOutcome : std::uint8_t {
    written,          // every changed file holds its repair, its original kept
    nothing_changed,  // a step failed: every file is as it was
    left_changed,     // a step failed, and so did putting an original back (said)
};

// Puts the repairs of the files whose repair changed them in place of their
// originals, all or none: each repair is written whole and flushed beside its
// file, each original kept as NAME.orig, and only then are the repairs
// renamed into place. On any failure every file is left byte for byte as it
// was, with no NAME.orig and nothing else of the repair beside it, and what
// failed said on standard error.
WriteOutcome write_repairs(InputFile* files, int count);

}  // namespace program
