// The traceback after a severe diagnostic: one line per call frame, with the
// module's file name and the code address relative to the module's load base
// (what a symbol tool takes). Addresses are never correlated with routines.
#include "frame/traceback.h"

#include <cstring>

#include "frame/platform_stack.h"
#include "frame/process.h"
#include "frame/switches.h"

namespace frame {

namespace {

constexpr int kMaxFrames = 20;
constexpr char kHeader[] =
    "Image              PC        Routine            Line        Source             \n";
constexpr char kNote[] = "\nIncrementally linked image--PC correlation disabled.\n";
constexpr char kUnknown[] = "Unknown";

static_assert(sizeof kHeader - 1 == 19 + 10 + 19 + 12 + 19 + 1, "header field widths");

struct Area {
    char* text;
    std::size_t length;
    std::size_t capacity;

    void put(const char* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n && length < capacity; ++i) text[length++] = bytes[i];
    }
    void put(const char* bytes) { put(bytes, std::strlen(bytes)); }
    void blanks(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) put(" ", 1);
    }
    // Left-aligned in `width`, cut to `width`.
    void left(const char* bytes, std::size_t width) {
        std::size_t n = std::strlen(bytes);
        if (n > width) n = width;
        put(bytes, n);
        blanks(width - n);
    }
    void right(const char* bytes, std::size_t width) {
        std::size_t n = std::strlen(bytes);
        if (n > width) n = width;
        blanks(width - n);
        put(bytes, n);
    }
    // Upper-case hexadecimal, at least `digits` digits.
    void hex(std::uint64_t value, int digits) {
        char out[16];
        int n = 0;
        do {
            out[n++] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        while (n < digits && n < 16) out[n++] = '0';
        while (n > 0) put(&out[--n], 1);
    }
};

const char* file_name_part(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

void put_frame(Area& area, std::uintptr_t pc, bool verbose) {
    char module[4096];
    std::uintptr_t base = 0;
    bool known = platform::module_of_address(pc, module, sizeof module, base);
    if (verbose) {
        // Long layout: full module path, absolute address, offset in the module.
        area.put(known ? module : kUnknown);
        area.put("  ");
        area.hex(pc, 16);
        area.put("  +");
        area.hex(known ? pc - base : pc, 8);
        area.put("\n");
        return;
    }
    area.left(known ? file_name_part(module) : kUnknown, 17);
    area.put("  ");
    // Where the address fits the column (a 32-bit process) it stands as it
    // is; wider ones are shown as the offset in their module.
    area.hex(known && pc > 0xFFFFFFFFu ? pc - base : pc, 8);
    area.put("  ");
    area.left(kUnknown, 17);
    area.put("  ");
    area.right(kUnknown, 10);
    area.put("  ");
    area.put(kUnknown);
    area.put("\n");
}

}  // namespace

std::size_t print_traceback(const platform::FaultContext* context, char* text, std::size_t length,
                            std::size_t capacity) {
    std::uintptr_t pcs[kMaxFrames];
    bool walk_failed = false;
    int count = platform::walk_stack(context, pcs, kMaxFrames, walk_failed);
    if (count <= 0 && walk_failed) return length;  // no stack walker: nothing appended

    Area area{text, length, capacity};
    area.put(kHeader);
    bool verbose = switch_on(EnvironmentVariable::enable_verbose_stack_trace);
    for (int i = 0; i < count; ++i) {
        if (pcs[i] == 0) break;
        put_frame(area, pcs[i], verbose);
    }
    // A walk that could not go on shows as one empty line on standard output,
    // apart from the message: the message keeps its layout, and a caller that
    // compares the program's standard output sees the failed walk there.
    if (walk_failed) write_standard_output("\n", 1);

    // The note goes in whole, over the end of the area if it must.
    constexpr std::size_t note_length = sizeof kNote - 1;
    static_assert(note_length < kMessageArea, "the note fits the message area whole");
    if (area.length + note_length > capacity) {
        area.length = capacity >= note_length ? capacity - note_length : 0;
    }
    area.put(kNote, note_length);
    return area.length;
}

}  // namespace frame
