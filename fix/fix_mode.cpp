#include "fix/fix_mode.h"

#include <cstdint>

#include "frame/exit_status.h"
#include "frame/platform_directories.h"
#include "frame/platform_files.h"
#include "lines/message_line.h"
#include "program/run_facts.h"
#include "records/line_kinds.h"

namespace program {

namespace {

// ---- Lines ----------------------------------------------------------------------

struct Line {
    std::string_view text;  // without its line end
    std::int64_t number;    // in the original file, from 1
};

// The lines of a file as a run splits them, the line end (LF, CR LF, or a
// lone CR in a file without LF) left off.
class Lines {
public:
    ~Lines() { std::free(lines_); }
    bool split(std::string_view bytes, char end) {
        std::size_t count = 1;
        for (const char c : bytes) count += c == end ? 1 : 0;
        lines_ = static_cast<Line*>(std::malloc(sizeof(Line) * count));
        if (lines_ == nullptr) return false;
        std::int64_t number = 1;
        while (!bytes.empty()) {
            std::size_t at = bytes.find(end);
            std::string_view text = part_of(bytes, 0, at);
            bytes.remove_prefix(at == std::string_view::npos ? bytes.size() : at + 1);
            if (end == '\n' && !text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
                crlf_ = true;
            }
            lines_[count_++] = {text, number++};
        }
        return true;
    }
    std::size_t size() const { return count_; }
    Line& operator[](std::size_t i) { return lines_[i]; }
    void drop(std::size_t i) {
        for (std::size_t k = i + 1; k < count_; ++k) lines_[k - 1] = lines_[k];
        --count_;
    }
    void drop_last() { --count_; }
    bool crlf() const { return crlf_; }

private:
    Line* lines_ = nullptr;
    std::size_t count_ = 0;
    bool crlf_ = false;
};

using records::is_blank;
using records::is_plain_number;
using records::LineKind;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

bool is_blank_line(std::string_view text) { return records::line_kind(text) == LineKind::blank; }

// ---- Fields -------------------------------------------------------------------------

enum class Separator : unsigned char { blanks, semicolon, comma };

// The fields of a line between separators: for blanks, the runs of other
// bytes; for a semicolon or a comma, what lies between them, trimmed.
template <typename Visit>
void for_each_field(std::string_view text, Separator separator, Visit visit) {
    if (separator == Separator::blanks) {
        std::size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && is_blank(text[i])) ++i;
            const std::size_t begin = i;
            while (i < text.size() && !is_blank(text[i])) ++i;
            if (i > begin) visit(part_of(text, begin, i - begin), begin);
        }
        return;
    }
    const char mark = separator == Separator::semicolon ? ';' : ',';
    std::size_t begin = 0;
    for (;;) {
        const std::size_t at = text.find(mark, begin);
        const std::size_t end = at == std::string_view::npos ? text.size() : at;
        std::size_t first = begin;
        while (first < end && is_blank(text[first])) ++first;
        visit(trimmed(part_of(text, begin, end - begin)), first);
        if (at == std::string_view::npos) return;
        begin = at + 1;
    }
}

std::size_t count_fields(std::string_view text, Separator separator) {
    std::size_t n = 0;
    for_each_field(text, separator, [&](std::string_view, std::size_t) { ++n; });
    return n;
}

// A decimal comma: digits, one comma, digits (and perhaps an exponent).
bool has_decimal_comma(std::string_view field) {
    const std::size_t comma = field.find(',');
    return comma != std::string_view::npos && comma > 0 && comma + 1 < field.size() &&
           is_digit(field[comma - 1]) && is_digit(field[comma + 1]) &&
           field.find(',', comma + 1) == std::string_view::npos;
}

// ---- The repair ------------------------------------------------------------------

class Repairer {
public:
    Repairer(std::string_view label, int values_per_line, FileRepair& repair)
        : label_(label),
          values_(static_cast<std::size_t>(values_per_line)),
          repair_(repair) {}

    void repair(std::string_view bytes) {
        if (part_of(bytes, 0, 3) == "\xEF\xBB\xBF") {
            bytes.remove_prefix(3);
            fixed(1, "removed the byte order mark");
        }
        const bool cr_only =
            bytes.find('\n') == std::string_view::npos && bytes.find('\r') != std::string_view::npos;
        if (!lines_.split(bytes, cr_only ? '\r' : '\n')) return refuse(0, 0, "no memory to repair the file");
        if (cr_only && lines_.size() > 1) fixed(1, "line ends of a lone CR made LF");
        drop_blank_end();
        drop_comments();
        drop_header();
        separator_ = separator_of();
        rewrite_values();
        if (repair_.refused || repair_.repairs == 0) return;
        const std::string_view end = lines_.crlf() ? "\r\n" : "\n";
        for (std::size_t i = 0; i < lines_.size(); ++i) repair_.repaired.append(rewritten(i)).append(end);
        repair_.changed = true;
    }

private:
    void fixed(std::int64_t line, std::string_view what, std::string_view detail = {}) {
        repair_.fixes.append(label_).append(':').append(decimal(line)).append(": fixed: ").append(what);
        repair_.fixes.append(detail).append('\n');
        ++repair_.repairs;
    }
    void refuse(std::int64_t line, std::size_t column, std::string_view why, std::string_view quoted = {},
                bool with_quote = false) {
        repair_.errors.append(label_);
        if (line > 0) repair_.errors.append(':').append(decimal(line));
        if (column > 0) repair_.errors.append(':').append(decimal(static_cast<long long>(column)));
        repair_.errors.append(": error: ").append(why);
        if (with_quote) repair_.errors.append('\'').append(quoted).append('\'');
        repair_.errors.append('\n');
        repair_.refused = true;
    }

    void drop_blank_end() {
        std::int64_t first = 0;
        while (lines_.size() > 0 && is_blank_line(lines_[lines_.size() - 1].text)) {
            first = lines_[lines_.size() - 1].number;
            lines_.drop_last();
        }
        if (first != 0) fixed(first, "removed the blank lines at the end");
    }

    void drop_comments() {
        for (std::size_t i = 0; i < lines_.size();) {
            if (records::line_kind(lines_[i].text) != LineKind::comment) {
                ++i;
                continue;
            }
            fixed(lines_[i].number, "removed a comment line");
            lines_.drop(i);
        }
    }

    // The file's separator: semicolons when any line holds one; commas when a
    // line holds too few fields between blanks and commas make them up;
    // otherwise blanks (and tabs), which leave commas to be decimal ones.
    Separator separator_of() {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].text.find(';') != std::string_view::npos) return Separator::semicolon;
        }
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string_view text = lines_[i].text;
            if (is_blank_line(text) || text.find(',') == std::string_view::npos) continue;
            if (count_fields(text, Separator::blanks) < values_) return Separator::comma;
        }
        return Separator::blanks;
    }

    void drop_header() {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (is_blank_line(lines_[i].text)) continue;
            if (records::line_kind(lines_[i].text) != LineKind::header) return;
            Buffer detail;
            detail.append(" '").append(lines_[i].text).append('\'');
            fixed(lines_[i].number, "removed the header line", detail);
            lines_.drop(i);
            return;
        }
    }

    // Checks every value of the file and counts what must change: the
    // separators and the decimal commas. Refuses what no rule settles.
    void rewrite_values() {
        std::int64_t semicolon_line = 0;
        std::int64_t comma_line = 0;
        long long commas = 0;
        for (std::size_t i = 0; i < lines_.size() && !repair_.refused; ++i) {
            const Line& line = lines_[i];
            if (is_blank_line(line.text)) continue;
            if (separator_ == Separator::semicolon && semicolon_line == 0 &&
                line.text.find(';') != std::string_view::npos)
                semicolon_line = line.number;
            const std::size_t fields = count_fields(line.text, separator_);
            std::size_t n = 0;
            for_each_field(line.text, separator_, [&](std::string_view field, std::size_t column) {
                ++n;
                if (repair_.refused) return;
                if (field.empty()) {
                    // A separator at the end of a line is an export's habit and
                    // drops nothing; an empty field within the line is a value
                    // missing, which no repair can supply.
                    if (trailing_empty(line.text, n, fields)) return;
                    return refuse(line.number, column + 1, "an empty field: a value is missing");
                }
                if (separator_ == Separator::comma && field.find(',') != std::string_view::npos)
                    return refuse(
                        line.number, column + 1,
                        "a comma-separated file with decimal commas: which comma separates cannot be told");
                if (has_decimal_comma(field)) {
                    ++commas;
                    if (comma_line == 0) comma_line = line.number;
                    const std::size_t comma = field.find(',');
                    Buffer point;
                    point.append(part_of(field, 0, comma)).append('.').append(part_of(field, comma + 1));
                    if (!is_plain_number(point))
                        refuse(line.number, column + 1, "not a number: ", field, true);
                    return;
                }
                if (!is_plain_number(field)) refuse(line.number, column + 1, "not a number: ", field, true);
            });
            if (separator_ == Separator::comma && count_fields(line.text, Separator::comma) > values_ &&
                !repair_.refused)
                refuse(line.number, 0,
                       "a comma-separated file with decimal commas: which comma separates cannot be told");
        }
        if (repair_.refused) return;
        if (semicolon_line != 0) fixed(semicolon_line, "semicolons as separators made blanks");
        if (comma_line != 0) {
            Buffer detail;
            detail.append(" (").append(decimal(commas)).append(commas == 1 ? " value)" : " values)");
            fixed(comma_line, "decimal commas made points", detail);
        }
    }

    // Whether field n of `fields` is empty and only empty ones follow it.
    bool trailing_empty(std::string_view text, std::size_t n, std::size_t fields) const {
        std::size_t k = 0;
        bool only_empty = true;
        for_each_field(text, separator_, [&](std::string_view field, std::size_t) {
            ++k;
            if (k >= n && !field.empty()) only_empty = false;
        });
        return only_empty && n <= fields;
    }

    // Line i as it is written back.
    std::string_view rewritten(std::size_t i) {
        const std::string_view text = lines_[i].text;
        if (separator_ != Separator::semicolon && text.find(',') == std::string_view::npos) return text;
        line_.clear();
        bool first = true;
        for_each_field(text, separator_, [&](std::string_view field, std::size_t) {
            if (field.empty()) return;  // a trailing separator's
            if (!first) line_.append(' ');
            first = false;
            const std::size_t comma = has_decimal_comma(field) ? field.find(',') : std::string_view::npos;
            if (comma == std::string_view::npos) {
                line_.append(field);
            } else {
                line_.append(part_of(field, 0, comma)).append('.').append(part_of(field, comma + 1));
            }
        });
        if (separator_ == Separator::comma) return text;
        return line_;
    }

    std::string_view label_;
    std::size_t values_;
    FileRepair& repair_;
    Lines lines_;
    Separator separator_ = Separator::blanks;
    Buffer line_;
};

// ---- Files ---------------------------------------------------------------------------

struct InputFile {
    const char* name;
    int values_per_line;
    Buffer bytes;
    FileRepair repair;
};

// The whole file, read without a lock; false with the reason in `messages`.
bool read_whole(InputFile& file) {
    using namespace frame::platform;
    const OpenResult opened = open_to_inspect(file.name);
    if (opened.cause != OpenCause::ok) {
        const char* why = opened.cause == OpenCause::not_found   ? "no such file"
                          : opened.cause == OpenCause::directory ? "a directory, not a file"
                                                                 : nullptr;
        file.repair.errors.append(file.name).append(": error: ");
        if (why != nullptr) {
            file.repair.errors.append(why);
        } else {
            file.repair.errors.append("cannot be read: ").append(system_error_text(opened.error));
        }
        file.repair.errors.append('\n');
        file.repair.refused = true;
        return false;
    }
    char chunk[8192];
    bool ok = true;
    for (;;) {
        std::size_t delivered = 0;
        std::uint32_t error = 0;
        if (!read(opened.handle, chunk, sizeof chunk, delivered, error)) {
            file.repair.errors.append(file.name).append(": error: cannot be read: ");
            file.repair.errors.append(system_error_text(error)).append('\n');
            file.repair.refused = true;
            ok = false;
            break;
        }
        if (delivered == 0) break;
        file.bytes.append(std::string_view(chunk, delivered));
    }
    std::uint32_t ignored = 0;
    close(opened.handle, ignored);
    return ok;
}

// `created` tells whether the file was made, so that a caller can tell a name
// already taken from a write that failed.
bool write_new(const char* path, std::string_view bytes, std::uint32_t& error, bool* created = nullptr) {
    using namespace frame::platform;
    const Handle handle = create_new_file(path, error);
    if (created != nullptr) *created = handle != kInvalidHandle;
    if (handle == kInvalidHandle) return false;
    std::size_t written = 0;
    const bool ok = write_all(handle, bytes.data(), bytes.size(), written, error);
    std::uint32_t close_error = 0;
    const bool closed = close(handle, close_error);
    if (ok && !closed) error = close_error;
    return ok && closed;
}

void report_write_failure(const char* name, std::string_view what, const Buffer& path, std::uint32_t error) {
    write_parts(Stream::error,
                {name, ": error: ", what, std::string_view(path), ": ", system_error_text(error), "\n"});
}

bool exists(const char* path) {
    frame::platform::PathKind kind{};
    std::uint32_t error = 0;
    return frame::platform::path_kind(path, kind, error);
}

bool is_regular_file(const char* path) {
    frame::platform::PathKind kind{};
    std::uint32_t error = 0;
    return frame::platform::path_kind(path, kind, error) && kind == frame::platform::PathKind::regular_file;
}

// How many names beside NAME.fixing a repair tries before it gives up.
constexpr int kFreshNames = 10;

// Writes the repaired bytes as a new file beside the original: NAME.fixing,
// or NAME.fixing2 and so on while something that is not a fix's leftover
// holds the name. A regular file of that name was left by a fix that was
// stopped, and goes. The name tried last is left in `fresh`.
bool write_fresh(InputFile& file, Buffer& fresh, std::uint32_t& error) {
    for (int k = 1; k <= kFreshNames; ++k) {
        fresh.clear();
        fresh.append(file.name).append(".fixing");
        if (k > 1) fresh.append(decimal(k));
        char* path = fresh.copy();
        if (path == nullptr) return false;
        std::uint32_t ignored = 0;
        if (k == 1 && is_regular_file(path)) frame::platform::remove_file(path, ignored);
        bool created = false;
        bool ok = write_new(path, file.repair.repaired, error, &created);
        const bool taken = !created && k < kFreshNames && exists(path);
        if (ok && !frame::platform::replace_file(path, file.name, error)) ok = false;
        // What a failed write made goes; what holds a name taken is not ours.
        if (!ok && created) frame::platform::remove_file(path, ignored);
        std::free(path);
        if (ok || !taken) return ok;
    }
    return false;
}

// Keeps the original as NAME.orig, then puts the repaired bytes in its place.
bool write_repair(InputFile& file) {
    Buffer original;
    original.append(file.name).append(".orig");
    char* original_path = original.copy();
    std::uint32_t error = 0;
    bool ok = original_path != nullptr;
    bool created = false;
    if (ok && !write_new(original_path, file.bytes, error, &created)) {
        report_write_failure(file.name, "cannot keep the original as ", original, error);
        // A part of the original is no original, and would hold off every
        // later repair as one kept.
        std::uint32_t ignored = 0;
        if (created) frame::platform::remove_file(original_path, ignored);
        ok = false;
    }
    std::free(original_path);
    if (!ok) return false;
    Buffer fresh;
    if (write_fresh(file, fresh, error)) return true;
    report_write_failure(file.name, "cannot write the repair as ", fresh, error);
    return false;
}

}  // namespace

void repair_input(std::string_view label, int values_per_line, std::string_view bytes, FileRepair& repair) {
    Repairer(label, values_per_line, repair).repair(bytes);
}

int run_fix_mode() {
    InputFile files[2] = {{kDataFile, 2, {}, {}}, {kAbscissaFile, 1, {}, {}}};
    bool refused = false;
    for (InputFile& file : files) {
        if (read_whole(file)) repair_input(file.name, file.values_per_line, file.bytes, file.repair);
        refused = refused || file.repair.refused;
    }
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
