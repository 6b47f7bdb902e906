#include "plot/run_files.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "check/check_mode.h"
#include "frame/platform_files.h"
#include "frame/unit.h"
#include "plot/svg_text.h"
#include "program/korvante.h"
#include "program/run_facts.h"
#include "records/free_input.h"

namespace plot {

namespace {

constexpr const char* kRunFiles[] = {program::kDataFile, program::kAbscissaFile, program::kResultsFile};

// RESULTS.DAT shows 7 or 8 significant digits; what it shows may differ from
// the value computed now by that rounding only.
constexpr double kShownPrecision = 1e-6;

std::string path_of(const std::string& directory, const char* name) {
    std::string path = directory;
    // A relative name gets "./", so that the blanks the frame trims from a
    // name field can never be leading blanks of the directory's name.
    if (path.empty() || path.front() != '/') path.insert(0, "./");
    if (path.back() != '/') path += '/';
    path += name;
    return path;
}

void say(std::string& message, const std::string& what) { message = "korvante-plot: " + what + "\n"; }

bool exists(const std::string& path) {
    frame::platform::PathKind kind{};
    std::uint32_t error = 0;
    return frame::platform::path_kind(path.c_str(), kind, error);
}

// Empty when the file can be read, otherwise why not.
std::string unreadable_because(const std::string& path) {
    frame::platform::PathKind kind{};
    std::uint32_t error = 0;
    if (!frame::platform::path_kind(path.c_str(), kind, error)) return system_error_text(error);
    if (kind != frame::platform::PathKind::regular_file) return "not a file";
    if (!frame::platform::may_read(path.c_str(), error)) return system_error_text(error);
    return "";
}

bool same_shown_value(float shown, float value) {
    if (shown == value) return true;
    return std::fabs(double(shown) - double(value)) <= kShownPrecision * std::fabs(double(value));
}

// The file's values, `per_read` at a time, as the program reads them: an
// end-of-file test before every read, each read starting at a new record.
// `statuses` receives the status of each read (0 when complete); a read that
// fails stops the reading unless `keep_going` accepts the failure.
struct ReadResult {
    std::vector<float> values;  // per_read values per read
    std::vector<records::ReadStatus> statuses;
    std::vector<int> failed_item;  // the item a nonzero status came from
    bool too_many = false;
    bool unopenable = false;  // gone or refused since the files were looked at
    std::string unclosed;     // why the close was refused; empty when it was not
};

// The files are only looked at: opened for reading, with no lock, so that a
// plot neither refuses nor is refused by a run or another plot. A run that
// replaces RESULTS.DAT meanwhile is caught by the comparison with the inputs.
// A refused close is the reader's to say: the frame leaves it to the plot.
ReadResult read_values(std::int32_t unit, const std::string& path, int per_read, bool keep_going) {
    ReadResult result;
    if (frame::connect_unit_to_inspect(unit, path.c_str(), path.size()).refusal !=
        frame::InspectRefusal::none) {
        result.unopenable = true;
        return result;
    }
    while (!records::eof_test(unit)) {
        if (static_cast<std::int32_t>(result.statuses.size()) == program::kCapacity) {
            result.too_many = true;
            break;
        }
        float values[2] = {0.0f, 0.0f};
        records::FreeReadStatement statement;
        records::ReadStatus status = records::free_read_begin(statement, unit);
        int item = 0;
        for (; status == records::ReadStatus::ok && item < per_read; ++item) {
            status = records::free_read_item(statement, values[item], item + 1 == per_read);
            if (status != records::ReadStatus::ok) break;
        }
        result.values.insert(result.values.end(), values, values + per_read);
        result.statuses.push_back(status);
        result.failed_item.push_back(item);
        if (status != records::ReadStatus::ok && !keep_going) break;
    }
    std::uint32_t close_error = 0;
    if (!frame::disconnect_inspected_unit(unit, close_error))
        result.unclosed = system_error_text(close_error);
    return result;
}

// A file whose close was refused is not taken as read, as the other checks
// of the run's files word it.
bool close_refused(const ReadResult& result, const std::string& directory, const char* name,
                   std::string& message) {
    if (result.unclosed.empty()) return false;
    say(message, std::string("cannot read ") + name + " in " + directory + ": " + result.unclosed);
    return true;
}

std::string read_number_text(std::size_t index) {
    std::string text;
    append_count(text, static_cast<long>(index + 1));
    return text;
}

// A failed read or too many records, as the plot reports it.
bool rejected(const ReadResult& result, const std::string& path, const char* what, std::string& message) {
    if (result.unopenable) {
        say(message, "cannot read " + path);
        return true;
    }
    if (result.too_many) {
        std::string most;
        append_count(most, program::kCapacity);
        say(message, path + " holds more than " + most + " " + what + "; korvante rejects it too");
        return true;
    }
    for (std::size_t i = 0; i < result.statuses.size(); ++i) {
        if (result.statuses[i] != records::ReadStatus::ok) {
            say(message,
                path + ": read " + read_number_text(i) + " is not conforming; korvante rejects it too");
            return true;
        }
    }
    return false;
}

}  // namespace

frame::ExitStatus check_run_files(const std::string& directory, std::string& message) {
    frame::platform::PathKind kind{};
    std::uint32_t error = 0;
    if (!frame::platform::path_kind(directory.c_str(), kind, error) ||
        kind != frame::platform::PathKind::directory) {
        say(message, "no directory " + directory);
        return frame::exit_status::unusable_run;
    }
    std::string missing;
    for (const char* name : kRunFiles) {
        if (exists(path_of(directory, name))) continue;
        if (!missing.empty()) missing += ", ";
        missing += name;
    }
    // Without results but with inputs a run rejects, running first would not
    // help: the check says what to mend.
    const bool inputs_present = missing.find(program::kDataFile) == std::string::npos &&
                                missing.find(program::kAbscissaFile) == std::string::npos;
    if (!missing.empty() && inputs_present) {
        message = rejection_of_inputs(directory);
        if (!message.empty()) return frame::exit_status::unusable_run;
    }
    if (!missing.empty()) {
        say(message, directory + " lacks " + missing +
                         "; run korvante there first, in a directory that holds DATA.DAT and NODI.DAT");
        return frame::exit_status::unusable_run;
    }
    for (const char* name : kRunFiles) {
        const std::string why = unreadable_because(path_of(directory, name));
        if (why.empty()) continue;
        say(message, std::string("cannot read ") + name + " in " + directory + ": " + why);
        return frame::exit_status::unusable_run;
    }
    for (const char* name : kRunFiles) {
        if (path_of(directory, name).size() > frame::kNameCapacity) {
            std::string most;
            append_count(most, frame::kNameCapacity);
            say(message, "the path of " + directory + " is too long (at most " + most +
                             " characters with the file name)");
            return frame::exit_status::unusable_run;
        }
    }
    return frame::exit_status::success;
}

std::string rejection_of_inputs(const std::string& directory) {
    const program::CheckOutcome outcome = program::check_input_files(directory);
    if (outcome.verdict != program::CheckVerdict::stops) return "";
    std::string rejection(outcome.messages);
    rejection += "korvante-plot: " + directory + ": ";
    rejection += outcome.fate;
    return rejection;
}

frame::ExitStatus read_run_files(const std::string& directory, PlotData& data, std::string& message) {
    const std::string data_path = path_of(directory, program::kDataFile);
    const ReadResult points = read_values(program::kDataUnit, data_path, 2, false);
    if (close_refused(points, directory, program::kDataFile, message))
        return frame::exit_status::unusable_run;
    if (rejected(points, data_path, "data points", message)) {
        message.insert(0, rejection_of_inputs(directory));
        return frame::exit_status::unusable_run;
    }
    for (std::size_t i = 0; i < points.statuses.size(); ++i) {
        data.X.push_back(points.values[2 * i]);
        data.Y.push_back(points.values[2 * i + 1]);
    }

    const std::string abscissa_path = path_of(directory, program::kAbscissaFile);
    const ReadResult abscissae = read_values(program::kAbscissaUnit, abscissa_path, 1, false);
    if (close_refused(abscissae, directory, program::kAbscissaFile, message))
        return frame::exit_status::unusable_run;
    if (rejected(abscissae, abscissa_path, "abscissae", message)) {
        message.insert(0, rejection_of_inputs(directory));
        return frame::exit_status::unusable_run;
    }

    const std::string results_path = path_of(directory, program::kResultsFile);
    const ReadResult results = read_values(program::kResultsUnit, results_path, 2, true);
    if (close_refused(results, directory, program::kResultsFile, message))
        return frame::exit_status::unusable_run;
    const std::string stale = results_path + " does not belong to DATA.DAT and NODI.DAT; run korvante again";
    if (results.unopenable) {
        say(message, "cannot read " + results_path);
        return frame::exit_status::unusable_run;
    }
    if (results.too_many || results.statuses.size() != abscissae.statuses.size()) {
        say(message, stale);
        return frame::exit_status::unusable_run;
    }
    const auto n = static_cast<std::int32_t>(data.X.size());
    for (std::size_t k = 0; k < results.statuses.size(); ++k) {
        const float xi = abscissae.values[k];
        const float computed = KORVANTE(data.X.data(), data.Y.data(), n, xi);
        float shown = results.values[2 * k + 1];
        if (results.statuses[k] != records::ReadStatus::ok) {
            // Only the value may be a text the reader refuses, and only when
            // the program's value is not finite ("Infinity", "NaN").
            if (results.failed_item[k] != 1 || std::isfinite(computed)) {
                say(message,
                    results_path + ": record " + read_number_text(k) + " is not a record of korvante");
                return frame::exit_status::unusable_run;
            }
            shown = computed;
        }
        const bool both_nan = std::isnan(shown) && std::isnan(computed);
        if (!same_shown_value(results.values[2 * k], xi) ||
            (!both_nan && !same_shown_value(shown, computed))) {
            say(message, stale);
            return frame::exit_status::unusable_run;
        }
        data.XI.push_back(xi);
        data.YI.push_back(shown);
    }
    return frame::exit_status::success;
}

std::string system_error_text(std::uint32_t error) {
    char text[256];
    std::size_t length = frame::platform::error_text(error, text, sizeof text);
    if (length < 2) {
        std::string unknown = "Unknown error ";
        append_count(unknown, static_cast<long>(error));
        return unknown;
    }
    return std::string(text, length - 2);  // without the CR LF that ends it
}

std::string directory_title_name(const std::string& directory) {
    std::string trimmed = directory;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    const std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (last != "." && last != ".." && !last.empty()) return directory;

    // Folded against the current directory as the program names its files,
    // by the platform: on the in-memory one that is the run's own directory,
    // never the host's.
    char full[4096];
    const std::size_t length = frame::platform::full_path(directory.c_str(), full, sizeof full);
    if (length == 0) return directory;
    std::string real(full, length);
    while (real.size() > 1 && real.back() == '/') real.pop_back();
    const std::size_t last_slash = real.rfind('/');
    const std::string name = last_slash == std::string::npos ? real : real.substr(last_slash + 1);
    return name.empty() ? real : name;  // the root has no last component
}

}  // namespace plot
