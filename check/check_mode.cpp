// korvante --check, the verdict: the parts put together, the summary on
// standard output and the exit status a script acts on.
#include "check/check_mode.h"

#include "check/check_parts.h"
#include "frame/compiler.h"
#include "frame/diagnostics.h"
#include "frame/exit_status.h"
#include "frame/process.h"
#include "frame/switches.h"

namespace program {

namespace check {

namespace {

// The statuses a run stops with: the read-error stop, the bounds fault, no
// memory, a refused close.
constexpr std::uint32_t kReadErrorStatus = frame::exit_status::rejected_input;
constexpr std::uint32_t kBoundsStatus = frame::message_number(frame::diag::array_bounds);
constexpr std::uint32_t kNoMemoryStatus = frame::message_number(frame::diag::insufficient_memory);
constexpr std::uint32_t kCloseErrorStatus = frame::message_number(frame::diag::close_error);
// With FOR_IGNORE_EXCEPTIONS on, the bounds fault is passed on: the process
// ends by the fault itself, its status the low 8 bits of its code 0xC000008C.
constexpr std::uint32_t kBoundsFaultPassedOn = 140;

// A line for each file, the results' line and the fate.
using Summary = Text<4 * kLongestMessage>;

// The texts of the latest check. Kept out of the stack: the messages of two
// full files run to tens of kilobytes. They start as zeros, in storage a run
// never touches.
constinit Messages g_messages;
constinit Summary g_summary;

// "; 2 more errors after it", when there are any.
void add_further_errors(const InputCheck& check, const char* after, Summary& summary) {
    if (check.further_errors == 0) return;
    summary.append("; ").append(count_text(check.further_errors));
    summary.append(check.further_errors == 1 ? " more error" : " more errors").append(after);
}

// "; and more than 100 data points", when a run would meet them once the
// errors before them are mended.
void add_too_many_after_mend(const InputShape& shape, const InputCheck& check, Summary& summary) {
    if (check.too_many_line == 0) return;
    summary.append("; and more than ").append(count_text(kCapacity)).append(' ').append(shape.many);
}

void add_file_summary(const InputShape& shape, const InputCheck& check, Summary& summary) {
    summary.append(shape.label).append(": ");
    const auto counted = [&](std::int64_t n) {
        summary.append(count_text(n)).append(' ').append(n == 1 ? shape.one : shape.many);
    };
    switch (check.forecast) {
        case InputForecast::read:
            summary.append("a run reads ");
            counted(check.values_read);
            break;
        case InputForecast::rejected:
            summary.append("a run reads ");
            counted(check.values_read);
            summary.append(", then a read fails on line ").append(count_text(check.line));
            add_further_errors(check, " after it", summary);
            add_too_many_after_mend(shape, check, summary);
            break;
        case InputForecast::out_of_memory:
            summary.append("a run reads ");
            counted(check.values_read);
            summary.append(", then runs out of memory on line ").append(count_text(check.line));
            break;
        case InputForecast::too_many:
            summary.append("more than ").append(count_text(kCapacity)).append(' ').append(shape.many);
            add_further_errors(check, " after them", summary);
            break;
        case InputForecast::cannot_close:
            summary.append("a run reads ");
            counted(check.values_read);
            summary.append(", then cannot close it");
            break;
        case InputForecast::cannot_connect: summary.append("a run cannot open it"); break;
        case InputForecast::not_inspected: summary.append("not read: a FIFO or a device"); break;
    }
    summary.append('\n');
}

// "RESULTS.DAT: 100 results; correct digits 7: 90, 2: 10; 3 NaN"
void add_results_summary(const ResultsCheck& results, Summary& summary) {
    summary.append(kResultsFile).append(": ").append(count_text(results.count));
    summary.append(results.count == 1 ? " result" : " results");
    const char* separator = "; correct digits ";
    for (int digits = 7; digits >= 0; --digits) {
        if (results.by_digits[digits] == 0) continue;
        summary.append(separator).append(count_text(digits)).append(": ");
        summary.append(count_text(results.by_digits[digits]));
        separator = ", ";
    }
    if (results.nan > 0) summary.append("; ").append(count_text(results.nan)).append(" NaN");
    if (results.infinite > 0) summary.append("; ").append(count_text(results.infinite)).append(" infinite");
    summary.append('\n');
}

// The status of the bounds fault: its own, or the fault's when faults are
// passed on.
std::uint32_t bounds_status() {
    return frame::switch_on(frame::EnvironmentVariable::ignore_exceptions) ? kBoundsFaultPassedOn
                                                                           : kBoundsStatus;
}

// The status a run ends with for the file, 0 when it reads it.
std::uint32_t stop_status(const InputCheck& check) {
    switch (check.forecast) {
        case InputForecast::read:
        case InputForecast::not_inspected: return 0;
        case InputForecast::rejected: return kReadErrorStatus;
        case InputForecast::too_many: return bounds_status();
        case InputForecast::out_of_memory: return kNoMemoryStatus;
        case InputForecast::cannot_close: return kCloseErrorStatus;
        case InputForecast::cannot_connect: return check.run_diagnostic;
    }
    return 0;
}

// "; once line 51 is mended, it stops with status 161: DATA.DAT holds more
// than 100 data points": the stop a run meets next, past an error.
void add_stop_after_mend(const InputShape& shape, const InputCheck& check, Summary& summary) {
    if (check.too_many_line == 0) return;
    if (check.errors_before_too_many == 1) {
        summary.append("; once line ").append(count_text(check.line)).append(" is mended");
    } else {
        summary.append("; once its ").append(count_text(check.errors_before_too_many));
        summary.append(" errors before line ").append(count_text(check.too_many_line)).append(" are mended");
    }
    summary.append(", it stops with status ").append(count_text(bounds_status())).append(": ");
    summary.append(shape.label).append(" holds more than ").append(count_text(kCapacity)).append(' ');
    summary.append(shape.many);
}

void add_fate(const InputShape& shape, const InputCheck& check, Summary& summary) {
    summary.append("a run stops with status ").append(count_text(stop_status(check))).append(": ");
    switch (check.forecast) {
        case InputForecast::rejected:
            summary.append(shape.label).append(" is not conforming (line ").append(count_text(check.line));
            summary.append(')');
            add_stop_after_mend(shape, check, summary);
            summary.append('\n');
            break;
        case InputForecast::too_many:
            summary.append(shape.label).append(" holds more than ").append(count_text(kCapacity)).append(' ');
            summary.append(shape.many).append('\n');
            break;
        case InputForecast::out_of_memory:
            summary.append("line ").append(count_text(check.line)).append(" of ").append(shape.label);
            summary.append(" is too long to be read in memory\n");
            break;
        case InputForecast::cannot_close:
            summary.append("it cannot close ").append(shape.label).append('\n');
            break;
        default: summary.append("it cannot open ").append(shape.label).append('\n'); break;
    }
}

// "a run ends normally, but 37 of 100 results are NaN and 12 have fewer than
// 3 correct digits"; without results that draw a warning, the input's.
void add_fate_with_warnings(const ResultsCheck& results, Summary& summary) {
    summary.append("a run ends normally, but ");
    const char* joint = "";
    const auto part = [&](std::int32_t n, const char* one, const char* many) {
        if (n == 0) return;
        summary.append(joint).append(count_text(n));
        if (*joint == '\0') summary.append(" of ").append(count_text(results.count)).append(" results");
        summary.append(n == 1 ? one : many);
        joint = " and ";
    };
    part(results.nan, " is NaN", " are NaN");
    part(results.infinite, " is infinite", " are infinite");
    part(results.few_digits, " has fewer than 3 correct digits", " have fewer than 3 correct digits");
    if (*joint == '\0') summary.append("see the warnings about its input");
    summary.append('\n');
}

}  // namespace

}  // namespace check

FRAME_COLD CheckOutcome check_input_files(std::string_view directory) {
    using namespace check;
    g_messages.clear();
    g_summary.clear();
    CheckOutcome outcome;
    static StoredValues data;
    static StoredValues abscissae;
    data = StoredValues{};
    abscissae = StoredValues{};
    Report data_report(kDataShape.label, g_messages);
    outcome.data = check_input(directory, kDataShape, data_report, data);
    if (outcome.data.forecast == InputForecast::read) warn_about_points(data, data_report);
    data_report.finish();
    Report abscissa_report(kAbscissaShape.label, g_messages);
    outcome.abscissae = check_input(directory, kAbscissaShape, abscissa_report, abscissae);
    const bool both_read =
        outcome.data.forecast == InputForecast::read && outcome.abscissae.forecast == InputForecast::read;
    if (both_read) outcome.results = check_results(data, abscissae, abscissa_report);
    abscissa_report.finish();
    outcome.warnings = data_report.warnings() + abscissa_report.warnings();
    if (both_read) {
        outcome.outputs = check_outputs(directory, data.count, abscissae.count, g_messages);
        outcome.warnings += outcome.outputs.warnings;
    }

    add_file_summary(kDataShape, outcome.data, g_summary);
    add_file_summary(kAbscissaShape, outcome.abscissae, g_summary);
    if (outcome.results.evaluated) add_results_summary(outcome.results, g_summary);
    const std::size_t fate_begins = g_summary.size();
    const auto not_inspected = [](const InputCheck& check) {
        return check.forecast == InputForecast::not_inspected;
    };
    const bool data_stops = outcome.data.forecast != InputForecast::read && !not_inspected(outcome.data);
    // The run reads DATA.DAT first: its stop is the one a run makes.
    if (data_stops) {
        add_fate(kDataShape, outcome.data, g_summary);
        outcome.verdict = CheckVerdict::stops;
    } else if (not_inspected(outcome.data) || not_inspected(outcome.abscissae)) {
        // What a run reads there decides the rest: the check cannot say.
        const char* file = not_inspected(outcome.data) ? kDataFile : kAbscissaFile;
        g_summary.append("a run reads ")
            .append(file)
            .append(" from a FIFO or a device: what it makes of it ");
        g_summary.append("cannot be checked\n");
        outcome.verdict = CheckVerdict::with_warnings;
    } else if (outcome.abscissae.forecast != InputForecast::read) {
        add_fate(kAbscissaShape, outcome.abscissae, g_summary);
        outcome.verdict = CheckVerdict::stops;
    } else if (outcome.outputs.run_diagnostic != 0) {
        g_summary.append("a run stops with status ").append(count_text(outcome.outputs.run_diagnostic));
        g_summary.append(": it cannot write ").append(outcome.outputs.file).append('\n');
        outcome.verdict = CheckVerdict::stops;
    } else if (outcome.warnings > 0 && outcome.warnings == outcome.outputs.warnings) {
        g_summary.append("a run may end normally: see the warnings about its outputs\n");
        outcome.verdict = CheckVerdict::with_warnings;
    } else if (outcome.warnings > 0) {
        add_fate_with_warnings(outcome.results, g_summary);
        outcome.verdict = CheckVerdict::with_warnings;
    } else {
        g_summary.append("a run reads both files and runs normally\n");
    }
    outcome.messages = g_messages;
    outcome.summary = g_summary;
    outcome.fate =
        std::string_view(outcome.summary.data() + fate_begins, outcome.summary.size() - fate_begins);
    switch (outcome.verdict) {
        case CheckVerdict::clean: outcome.exit_status = frame::exit_status::success; break;
        case CheckVerdict::stops: outcome.exit_status = frame::exit_status::rejected_input; break;
        case CheckVerdict::with_warnings: outcome.exit_status = frame::exit_status::check_warnings; break;
    }
    return outcome;
}

FRAME_COLD frame::ExitStatus run_check_mode() {
    const CheckOutcome outcome = check_input_files("");
    frame::write_standard_error(outcome.messages.data(), outcome.messages.size());
    // A verdict that did not reach its reader (a full device, a closed pipe)
    // must not pass for one.
    if (!frame::write_standard_output(outcome.summary.data(), outcome.summary.size())) {
        static constexpr char kLost[] =
            "korvante: error: the summary could not be written to standard output\n";
        frame::write_standard_error(kLost, sizeof kLost - 1);
        return frame::exit_status::check_unreported;
    }
    return outcome.exit_status;
}

}  // namespace program
