/*
 * Starts one child process per listed directory, up to a limit at a time, and turns what it
 * printed and how it ended into one line of text or JSON. run_each_mode reads the command, then
 * EachRun::go alternates between filling free slots with start and taking output or an end with
 * follow. Both hand an ended directory to finish, which makes its line, counts it in the Tally and
 * lets print_ready write the lines that are due. Lines go to standard output in the order given;
 * progress, summary and errors go to standard error.
 */
#include "each/each_mode.h"

#include <cstdlib>
#include <cstring>

#include "check/check_mode.h"
#include "frame/diagnostics.h"
#include "frame/exit_status.h"
#include "frame/platform_children.h"
#include "frame/platform_directories.h"
#include "frame/platform_files.h"
#include "frame/platform_process.h"
#include "frame/process.h"
#include "lines/message_line.h"
#include "lines/text_buffer.h"
#include "program/run_facts.h"

namespace program {

namespace {

// ---- Reasons --------------------------------------------------------------------

std::string_view without_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

// The first line of `text` that holds `marker` (anywhere, or at its start).
std::string_view first_line_with(std::string_view text, std::string_view marker, bool at_start = false) {
    // The marker is sought within a single line, and a line keeps its '\n' while it is measured,
    // so even a blank line shortens `text` and the loop ends.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = part_of(text, 0, end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t at = line.find(marker);
        if (at != std::string_view::npos && (!at_start || at == 0)) return without_line_end(line);
        text.remove_prefix(line.size());
    }
    return {};
}

// Counts occurrences of the marker, which equals the number of lines as long as a line holds it
// once.
std::size_t lines_with(std::string_view text, std::string_view marker) {
    std::size_t n = 0;
    for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1))
        ++n;
    return n;
}

// Why a process ended as it did, in the words it printed: a diagnostic, or a
// refusal of the command line (without the program's name before it).
std::string_view printed_reason(std::string_view output) {
    // Order matters: a diagnostic wins over a refusal, a refusal over a line with ": error: ". The
    // leads must stand at a line's start, so the same words quoted inside a message do not match.
    const std::string_view diagnostic = first_line_with(output, frame::kDiagnosticLead, true);
    if (!diagnostic.empty()) return diagnostic;
    std::string_view refusal = first_line_with(output, kProgramLead, true);
    if (!refusal.empty()) return part_of(refusal, kProgramLead.size());
    const std::string_view error = first_line_with(output, ": error: ");
    if (!error.empty()) return error;
    // An empty marker is found at position 0 of whatever line comes first, so this yields the
    // first line, even a blank one, or nothing for empty output.
    return first_line_with(output, "", true);
}

// A run that ended well or at a stop the check explains: the check says why.
bool check_explains(std::uint32_t status) {
    return status == frame::exit_status::success || explained_by_the_check(status);
}

// Looks into the directory again, in this process and after the child has ended, when the status
// is one the check explains. If the check has no matching message, a status of 0 gets no reason
// and another status falls back to the child's own words.
std::string_view run_reason(std::string_view directory, const EachEnd& end, std::string_view output,
                            Buffer& reason) {
    if (end.exited && check_explains(end.status)) {
        const CheckOutcome outcome = check_input_files(directory);
        const std::string_view found =
            first_line_with(outcome.messages, end.status == 0 ? ": warning: " : ": error: ");
        if (!found.empty()) {
            // `found` points into `outcome`, which dies at the end of this block, so the text is
            // copied into the caller's buffer before returning.
            reason.append(found);
            // With no warning the subtraction wraps round, but the count is used only for status
            // 0, where `found` is itself a warning. Three warnings show the first one and "(2
            // more)".
            const std::size_t more = lines_with(outcome.messages, ": warning: ") - 1;
            if (end.status == 0 && more > 0)
                reason.append(" (").append(decimal(static_cast<long long>(more))).append(" more)");
            return reason;
        }
        if (end.status == 0) return {};
    }
    return printed_reason(output);
}

// A fix that ended with 0 is summed up by counting its ": fixed: " markers: none gives "nothing to
// repair", one "1 repair", three "3 repairs". Other ends are explained by what the process
// printed.
std::string_view fix_reason(const EachEnd& end, std::string_view output, Buffer& reason) {
    if (!(end.exited && end.status == 0)) return printed_reason(output);
    const std::size_t repairs = lines_with(output, ": fixed: ");
    if (repairs == 0) return "nothing to repair";
    reason.append(decimal(static_cast<long long>(repairs))).append(repairs == 1 ? " repair" : " repairs");
    return reason;
}

// An error is preferred to a warning wherever it stands in the output. A status of 0 with neither
// gives an empty reason, while another status with neither still gets the best line printed_reason
// can find.
std::string_view check_reason(const EachEnd& end, std::string_view output) {
    if (!end.exited) return printed_reason(output);
    const std::string_view error = first_line_with(output, ": error: ");
    if (!error.empty()) return error;
    const std::string_view warning = first_line_with(output, ": warning: ");
    if (!warning.empty() || end.status == 0) return warning;
    return printed_reason(output);
}

// ---- Lines ----------------------------------------------------------------------

constexpr char kHex[] = "0123456789abcdef";

// A status as a shell shows it: the exit status (in hexadecimal beyond 8
// bits, as Windows' codes are read), or 128 plus the signal's number.
void append_status(Buffer& out, const EachEnd& end, bool hexadecimal = true) {
    // Started is tested before exited, because an end that was not started keeps exited at true
    // and would otherwise pass for exit status 0.
    if (!end.started) {
        out.append("127");
    } else if (!end.exited) {
        out.append(decimal(128 + static_cast<long long>(end.status)));
    } else if (end.status > 255 && hexadecimal) {
        out.append("0x");
        // Eight digits, highest first, leading zeros kept: 256 becomes 0x00000100 and 0xC0000005
        // becomes 0xc0000005.
        for (int shift = 28; shift >= 0; shift -= 4) out.append(kHex[(end.status >> shift) & 0xF]);
    } else {
        out.append(decimal(end.status));
    }
}

// A text fit for one line: control bytes (a tab or line end in a name) as \xNN.
void append_plain(Buffer& out, std::string_view text) {
    for (const char c : text) {
        // Plain char may be signed, so without the cast bytes from 0x80 up could compare below
        // 0x20 and a UTF-8 name would be escaped. A tab (9) comes out as \x09.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out.append("\\x").append(kHex[byte >> 4]).append(kHex[byte & 0xF]);
        } else {
            out.append(c);
        }
    }
}

void append_json_string(Buffer& out, std::string_view text) {
    out.append('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\').append(c);
        } else if (byte < 0x20) {
            out.append("\\u00").append(kHex[byte >> 4]).append(kHex[byte & 0xF]);
        } else {
            out.append(c);
        }
    }
    out.append('"');
}

// ---- The command line -------------------------------------------------------------

struct EachCommand {
    // What holds when no option says otherwise: plain runs, text lines, and a job count settled
    // once the number of directories is known.
    EachAction action = EachAction::run;
    EachFormat format = EachFormat::text;
    int jobs = 0;  // 0: the processors
    // The array is malloc'd by read_each_command and freed by run_each_mode, also after a refusal;
    // the strings belong to argv.
    const char** directories = nullptr;
    int count = 0;
};

// Whole numbers from 1 to 1024, in decimal.
bool read_jobs(const char* text, int& jobs) {
    if (*text == '\0') return false;
    long n = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        n = n * 10 + (*c - '0');
        // Checked after each digit, so n stays at or below 10249 before the test and a long row of
        // digits cannot overflow it.
        if (n > 1024) return false;
    }
    if (n < 1) return false;
    jobs = static_cast<int>(n);
    return true;
}

bool is(const char* argument, const char* word) { return std::strcmp(argument, word) == 0; }

// Tells why the argument is refused and gives back the usage status, so that a caller can report
// and leave in one return.
[[nodiscard]] int refuse(const char* argument, const char* why) {
    refuse_argument(argument, why);
    return frame::exit_status::usage;
}

// Changes the directory of this very process. On failure the message is already written, and the
// caller has just the status to return.
bool enter(const char* directory) {
    std::uint32_t error = 0;
    if (frame::platform::change_directory(directory, error)) return true;
    write_parts(Stream::error, {kProgramLead, "cannot change to the directory '", directory,
                                "': ", system_error_text(error), "\n"});
    return false;
}

// 0 when the command is read, else the status to end with.
int read_each_command(int argc, const char* const* argv, EachCommand& command) {
    // argc entries are enough, since the loop starts at argument 1 and stores at most one name for
    // each argument.
    command.directories =
        static_cast<const char**>(std::malloc(sizeof(const char*) * static_cast<std::size_t>(argc)));
    if (command.directories == nullptr) return refuse("--each", "; no memory for the list of directories");
    bool options = true;
    bool action_given = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!options || a[0] != '-') {
            // start() joins the name to "-C", and an empty one would leave a bare "-C" with no
            // directory in it.
            if (a[0] == '\0') return refuse(a, "; an empty directory name (see --help)");
            command.directories[command.count++] = a;
        } else if (is(a, "--")) {
            // From here on names beginning with '-' are taken as directories.
            options = false;
        } else if (is(a, "--each")) {
        } else if (is(a, "--check") || is(a, "--fix")) {
            // A second --check or --fix is refused even when it repeats the first, while --format
            // may be repeated and the last one counts.
            if (action_given)
                return refuse(a, "; --check and --fix are taken once, one of them (see --help)");
            action_given = true;
            command.action = is(a, "--check") ? EachAction::check : EachAction::fix;
        } else if (is(a, "--format=json")) {
            command.format = EachFormat::json;
        } else if (is(a, "--format=text")) {
            command.format = EachFormat::text;
        } else if (std::strncmp(a, "-j", 2) == 0) {
            // Takes both "-j8" and "-j 8"; the second form moves i on, so the number is not read
            // again as a directory. A -j at the end yields "", which read_jobs refuses.
            const char* n = a[2] != '\0' ? a + 2 : i + 1 < argc ? argv[++i] : "";
            if (!read_jobs(n, command.jobs))
                return refuse(a, "; -j needs a whole number from 1 to 1024 (see --help)");
        } else if (std::strncmp(a, "-C", 2) == 0) {
            const char* directory = a[2] != '\0' ? a + 2 : i + 1 < argc ? argv[++i] : nullptr;
            if (directory == nullptr) return refuse(a, "; -C needs a directory (see --help)");
            // Takes effect at once, so a second relative -C starts from where the first one led.
            // Relative names in the list are resolved later, from the last directory entered, even
            // those written before the -C.
            if (!enter(directory)) return frame::exit_status::usage;
        } else {
            return refuse(a, "; not an option of --each (see --help)");
        }
    }
    if (command.count == 0) return refuse("--each", "; --each needs at least one directory (see --help)");
    if (command.jobs == 0) command.jobs = frame::platform::processor_count();
    // More slots than directories would stay idle, and each slot carries an output buffer. As
    // count is at least 1 here, a positive job count stays positive.
    if (command.jobs > command.count) command.jobs = command.count;
    return 0;
}

// ---- Running ----------------------------------------------------------------------

// What a directory's process printed is kept up to this much: its reason
// comes from the first lines.
constexpr std::size_t kKeptOutput = 4096;

// What a live child has printed so far. Slot i belongs to children_[i], and the output has no
// terminating zero: `kept` is its length.
struct Running {
    frame::platform::ChildProcess child;
    int directory = 0;
    std::size_t kept = 0;
    char output[kKeptOutput];
};

// One entry per directory, at its place in the list. The array comes from calloc, so the
// initializers here do not run: zero bytes stand for no line and not done, and `end` means
// something only once finish has stored it.
struct Finished {
    char* line = nullptr;  // the directory's line, once its process has ended
    bool done = false;
    EachEnd end;
};

// How many directories ended with each status.
class Tally {
public:
    ~Tally() { std::free(rows_); }
    void add(const EachEnd& end) {
        // Puts the kind of end above the 32 bits of the status, so that sorting by key lists exits
        // first, then signals, then failed starts. Exit 9 has key 9, signal 9 has 0x100000009, and
        // the two stay separate rows.
        const std::uint64_t key = (end.started ? 0 : 2ull << 32) | (end.exited ? 0 : 1ull << 32) | end.status;
        for (int i = 0; i < count_; ++i) {
            if (rows_[i].key == key) {
                ++rows_[i].n;
                return;
            }
        }
        if (count_ == capacity_) {
            const int capacity = capacity_ == 0 ? 16 : 2 * capacity_;
            // The result goes to a separate pointer because a failed realloc leaves the old block
            // alive, and rows_ must still name it for the destructor.
            auto* grown =
                static_cast<Row*>(std::realloc(rows_, sizeof(Row) * static_cast<std::size_t>(capacity)));
            if (grown == nullptr) return;
            rows_ = grown;
            capacity_ = capacity;
        }
        int at = count_++;
        // Shifts larger keys up by one to open a place, which keeps the rows sorted: adding 29 to
        // 0, 1, 161 moves 161 and puts 29 before it.
        while (at > 0 && rows_[at - 1].key > key) {
            rows_[at] = rows_[at - 1];
            --at;
        }
        rows_[at] = {key, end, 1};
    }
    // "500 directories: 400 ended with 0, 60 with 1, 20 with 29, 20 with 161".
    void append_summary(Buffer& out, int directories) const {
        out.append(kProgramLead)
            .append(decimal(directories))
            .append(directories == 1 ? " directory" : " directories");
        for (int i = 0; i < count_; ++i) {
            out.append(i == 0 ? ": " : ", ").append(decimal(rows_[i].n));
            const EachEnd& end = rows_[i].end;
            if (!end.started) {
                out.append(" could not be started");
            } else if (!end.exited) {
                out.append(i == 0 ? " ended by signal " : " by signal ").append(decimal(end.status));
            } else {
                out.append(i == 0 ? " ended with " : " with ");
                append_status(out, end);
            }
        }
        out.append('\n');
    }

private:
    struct Row {
        std::uint64_t key;
        EachEnd end;
        long long n;
    };
    Row* rows_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
};

// The progress line on a terminal, for lists long enough to wait on.
class Progress {
public:
    explicit Progress(int total)
        : total_(total),
          shown_(total >= 20 && frame::platform::is_terminal(frame::platform::standard_error())) {}
    void erase() {
        // The carriage return goes back to the line's start and the escape sequence clears to its
        // end, so the next text leaves no remnants of the longer progress line.
        if (drawn_) write_parts(Stream::error, {"\r\x1b[K"});
        drawn_ = false;
    }
    void draw(int done) {
        // Nothing is drawn once the last directory is done, since the summary follows.
        if (!shown_ || done == total_) return;
        write_parts(Stream::error,
                    {"\rkorvante: ", decimal(done), " of ", decimal(total_), " directories done"});
        drawn_ = true;
    }

private:
    int total_;
    bool shown_;
    bool drawn_ = false;
};

// Owns the storage of one pass over the list. It keeps a reference to the command, which must
// outlive it. Live children fill slots 0 to live_ - 1 of running_ and children_ without gaps, the
// range handed to the wait.
class EachRun {
public:
    EachRun(const EachCommand& command, const char* program)
        : command_(command),
          program_(program),
          progress_(command.count) {}
    ~EachRun() {
        // finished_ is null when its allocation failed. Lines already printed were set to null, so
        // freeing them again here does nothing; what remains are lines still waiting for an
        // earlier directory.
        for (int i = 0; i < command_.count && finished_ != nullptr; ++i) std::free(finished_[i].line);
        std::free(finished_);
        std::free(running_);
        std::free(children_);
    }

    int go() {
        finished_ =
            static_cast<Finished*>(std::calloc(static_cast<std::size_t>(command_.count), sizeof(Finished)));
        running_ =
            static_cast<Running*>(std::calloc(static_cast<std::size_t>(command_.jobs), sizeof(Running)));
        children_ = static_cast<frame::platform::ChildProcess*>(
            std::calloc(static_cast<std::size_t>(command_.jobs), sizeof(frame::platform::ChildProcess)));
        if (finished_ == nullptr || running_ == nullptr || children_ == nullptr) {
            write_parts(Stream::error, {kProgramLead, "no memory to run the directories\n"});
            return frame::exit_status::some_run_failed;
        }
        int next = 0;
        // Continues until the list is used up and no child lives. Starts can fail without raising
        // live_, so the wait below is made only when there is a child to wait for.
        while (next < command_.count || live_ > 0) {
            while (live_ < command_.jobs && next < command_.count) start(next++);
            // A wait that fails ends the mode at once, its storage let go of
            // on the way out.
            if (live_ > 0 && !follow()) return frame::exit_status::some_run_failed;
        }
        progress_.erase();
        Buffer summary;
        tally_.append_summary(summary, command_.count);
        write_parts(Stream::error, {summary});
        return all_zero_ ? frame::exit_status::success : frame::exit_status::some_run_failed;
    }

private:
    void start(int directory) {
        Buffer option;
        option.append("-C").append(command_.directories[directory]);
        char* joined = option.copy();
        // "-C" and the name form one argument, so the name cannot be read as an option of its own.
        // For a plain run the third entry is null and ends the list early.
        const char* arguments[] = {program_, joined,
                                   command_.action == EachAction::check ? "--check"
                                   : command_.action == EachAction::fix ? "--fix"
                                                                        : nullptr,
                                   nullptr};
        Running& slot = running_[live_];
        std::uint32_t error = 0;
        const bool started =
            joined != nullptr && frame::platform::start_child(program_, arguments, children_[live_], error);
        std::free(joined);
        if (!started) {
            EachEnd end;
            end.started = false;
            reason_.clear();
            reason_.append("cannot start ").append(program_).append(": ").append(system_error_text(error));
            // A failed start is finished on the spot with a reason made here, so the directory
            // still gets its line. live_ is not raised, and the next start uses the same slot.
            finish(directory, end, reason_);
            return;
        }
        // The slot may hold what an earlier child left, so its count is reset before it becomes
        // live.
        slot.directory = directory;
        slot.kept = 0;
        ++live_;
    }

    // Takes what one child printed, or its end; false when the wait failed.
    bool follow() {
        std::uint32_t error = 0;
        const int i = frame::platform::wait_for_output(children_, live_, error);
        if (i < 0) {
            write_parts(Stream::error,
                        {kProgramLead, "cannot wait for the runs: ", system_error_text(error), "\n"});
            return false;
        }
        Running& slot = running_[i];
        char chunk[kKeptOutput];
        std::size_t delivered = 0;
        const bool read = frame::platform::read(children_[i].output, chunk, sizeof chunk, delivered, error);
        // Output that has ended or cannot be read falls through to reaping the child.
        if (read && delivered > 0) {
            // Bytes beyond the kept part are still read, then dropped, so the child's output keeps
            // draining. With 4000 bytes kept and 500 delivered, room is 96 and 96 are copied.
            const std::size_t room = kKeptOutput - slot.kept;
            const std::size_t taken = delivered < room ? delivered : room;
            std::memcpy(slot.output + slot.kept, chunk, taken);
            slot.kept += taken;
            return true;
        }
        frame::platform::ChildEnd how;
        EachEnd end;
        if (frame::platform::reap_child(children_[i], how, error)) {
            end.exited = how.exited;
            end.status = how.status;
        } else {
            // A child that cannot be reaped has no known status, so it is shown as 127 with the
            // reason that it could not be followed.
            end.started = false;
        }
        const int directory = slot.directory;
        // The reason may point into slot.output or reason_, so finish has to turn it into a line
        // before the slot is overwritten below.
        const std::string_view reason = each_reason(command_.action, command_.directories[directory], end,
                                                    {slot.output, slot.kept}, reason_);
        finish(directory, end, reason);
        // The last running child takes the place of the one that ended.
        --live_;
        // Keeps the live slots gapless: with four children and slot 1 ending, live_ drops to 3 and
        // slot 3 moves into slot 1. Both arrays must move together, or output would be credited to
        // another directory.
        if (i != live_) {
            children_[i] = children_[live_];
            std::memcpy(&running_[i], &running_[live_], sizeof(Running));
        }
        return true;
    }

    // Stores the directory's line and end, and must set done before print_ready looks. line_ is
    // reused for the next directory, hence the copy.
    void finish(int directory, const EachEnd& end, std::string_view reason) {
        Finished& done = finished_[directory];
        each_line(command_.format, command_.directories[directory], end, reason, line_);
        done.line = line_.copy();
        done.done = true;
        done.end = end;
        tally_.add(end);
        if (!(end.started && end.exited && end.status == 0)) all_zero_ = false;
        ++done_count_;
        print_ready();
    }

    // The lines of the directories that have ended, in the order given.
    void print_ready() {
        bool printed = false;
        // Stops at the first directory still running. If the third of three ends first, its line
        // waits; the end of the first prints one line, and the end of the second then prints two.
        while (printed_ < command_.count && finished_[printed_].done) {
            // Both streams may show on the same terminal, so the progress line is cleared before
            // the first result is written.
            if (!printed) progress_.erase();
            printed = true;
            const char* line = finished_[printed_].line;
            // The line is null if no copy could be made; the directory is then passed over, so
            // that later ones are not held up.
            if (line != nullptr) write_parts(Stream::output, {line});
            std::free(finished_[printed_].line);
            finished_[printed_].line = nullptr;
            ++printed_;
        }
        // While an early directory holds back the lines, the progress count is still renewed at
        // every sixteenth end.
        if (printed || done_count_ % 16 == 0) {
            progress_.erase();
            progress_.draw(done_count_);
        }
    }

    const EachCommand& command_;
    const char* program_;
    Progress progress_;
    Tally tally_;
    Buffer reason_;
    Buffer line_;
    Finished* finished_ = nullptr;
    Running* running_ = nullptr;
    frame::platform::ChildProcess* children_ = nullptr;
    int live_ = 0;
    int printed_ = 0;
    int done_count_ = 0;
    bool all_zero_ = true;
};

}  // namespace

std::string_view each_reason(EachAction action, std::string_view directory, const EachEnd& end,
                             std::string_view output, Buffer& reason) {
    // The buffer serves one directory after another, so the view returned for the previous one is
    // no longer valid from here.
    reason.clear();
    if (!end.started) return "the process could not be followed";
    switch (action) {
        case EachAction::run: return run_reason(directory, end, output, reason);
        case EachAction::check: return check_reason(end, output);
        case EachAction::fix: return fix_reason(end, output, reason);
    }
    return {};
}

std::string_view each_line(EachFormat format, std::string_view directory, const EachEnd& end,
                           std::string_view reason, Buffer& line) {
    line.clear();
    // Fields are parted by tabs and control bytes within them are escaped, so a tab in a name
    // cannot shift the columns. An empty reason drops its tab too: "a", a tab and "0" make a whole
    // line.
    if (format == EachFormat::text) {
        append_plain(line, directory);
        line.append('\t');
        append_status(line, end);
        if (!reason.empty()) append_plain(line.append('\t'), reason);
        return line.append('\n');
    }
    line.append("{\"directory\":");
    append_json_string(line, directory);
    line.append(",\"status\":");
    // Decimal whatever the size, because JSON has no hexadecimal numbers. A child ended by signal
    // 9 gets status 137 and a separate signal field of 9, which tells it from an exit with 137.
    append_status(line, end, false);
    if (end.started && !end.exited) line.append(",\"signal\":").append(decimal(end.status));
    line.append(",\"reason\":");
    append_json_string(line, reason);
    return line.append("}\n");
}

int run_each_mode(int argc, const char* const* argv) {
    EachCommand command;
    const int refused = read_each_command(argc, argv, command);
    if (refused != 0) {
        std::free(command.directories);
        return refused;
    }
    // The check that gives the reasons rounds as a run does.
    frame::platform::setup_floating_point();
    static char program[4096];
    // The children run this same program. Its own path is preferred, with argv[0] as the fallback
    // when the path cannot be had.
    const char* self = frame::platform::own_program(program, sizeof program) != 0 ? program : argv[0];
    int status = 0;
    {
        // The inner block ends the run, and with it the reference to the command, before the list
        // of directories is freed.
        EachRun run(command, self);
        status = run.go();
    }
    std::free(command.directories);
    return status;
}

}  // namespace program
