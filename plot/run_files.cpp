#include "plot/run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

#include "frame/unit.h"
#include "plot/svg_text.h"
#include "program/korvante.h"
#include "records/free_input.h"

namespace plot {

namespace {

constexpr const char* kRunFiles[] = {"DATA.DAT", "NODI.DAT", "RESULTS.DAT"};

// The tool's own unit numbers, one file connected at a time.
constexpr std::int32_t kDataUnit = 11;
constexpr std::int32_t kAbscissaUnit = 21;
constexpr std::int32_t kResultsUnit = 31;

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
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// Empty when the file can be read, otherwise why not.
std::string unreadable_because(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::strerror(errno);
    if (!S_ISREG(status.st_mode)) return "not a file";
    if (access(path.c_str(), R_OK) != 0) return std::strerror(errno);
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
    std::vector<float> values;         // per_read values per read
    std::vector<std::int32_t> statuses;
    std::vector<int> failed_item;      // the item a nonzero status came from
    bool too_many = false;
};

ReadResult read_values(std::int32_t unit, const std::string& path, int per_read, bool keep_going) {
    ReadResult result;
    frame::connect_unit(unit, path.c_str(), path.size(), frame::ConnectMode::existing);
    while (!records::eof_test(unit)) {
        if (static_cast<int>(result.statuses.size()) == kRunCapacity) {
            result.too_many = true;
            break;
        }
        float values[2] = {0.0f, 0.0f};
        records::FreeReadStatement statement;
        std::int32_t status = records::free_read_begin(statement, unit);
        int item = 0;
        for (; status == records::kReadOk && item < per_read; ++item) {
            status = records::free_read_item(statement, values[item], item + 1 == per_read);
            if (status != records::kReadOk) break;
        }
        result.values.insert(result.values.end(), values, values + per_read);
        result.statuses.push_back(status);
        result.failed_item.push_back(item);
        if (status != records::kReadOk && !keep_going) break;
    }
    frame::disconnect_unit(unit);
    return result;
}

std::string read_number_text(std::size_t index) {
    std::string text;
    append_count(text, static_cast<long>(index + 1));
    return text;
}

// A failed read or too many records, as the plot reports it.
bool rejected(const ReadResult& result, const std::string& path, const char* what, std::string& message) {
    if (result.too_many) {
        say(message, path + " holds more than 100 " + what + "; korvante rejects it too");
        return true;
    }
    for (std::size_t i = 0; i < result.statuses.size(); ++i) {
        if (result.statuses[i] != records::kReadOk) {
            say(message, path + ": read " + read_number_text(i) +
                             " is not conforming; korvante rejects it too");
            return true;
        }
    }
    return false;
}

}  // namespace

int check_run_files(const std::string& directory, std::string& message) {
    struct stat status {};
    if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        say(message, "no directory " + directory);
        return kPlotUnusableRun;
    }
    std::string missing;
    for (const char* name : kRunFiles) {
        if (exists(path_of(directory, name))) continue;
        if (!missing.empty()) missing += ", ";
        missing += name;
    }
    if (!missing.empty()) {
        say(message, directory + " lacks " + missing +
                         "; run korvante there first, in a directory that holds DATA.DAT and NODI.DAT");
        return kPlotUnusableRun;
    }
    for (const char* name : kRunFiles) {
        const std::string why = unreadable_because(path_of(directory, name));
        if (why.empty()) continue;
        say(message, std::string("cannot read ") + name + " in " + directory + ": " + why);
        return kPlotUnusableRun;
    }
    for (const char* name : kRunFiles) {
        if (path_of(directory, name).size() > frame::kNameCapacity) {
            say(message, "the path of " + directory + " is too long (at most 256 characters with the file name)");
            return kPlotUnusableRun;
        }
    }
    return kPlotOk;
}

int read_run_files(const std::string& directory, PlotData& data, std::string& message) {
    const std::string data_path = path_of(directory, "DATA.DAT");
    const ReadResult points = read_values(kDataUnit, data_path, 2, false);
    if (rejected(points, data_path, "data points", message)) return kPlotUnusableRun;
    for (std::size_t i = 0; i < points.statuses.size(); ++i) {
        data.X.push_back(points.values[2 * i]);
        data.Y.push_back(points.values[2 * i + 1]);
    }

    const std::string abscissa_path = path_of(directory, "NODI.DAT");
    const ReadResult abscissae = read_values(kAbscissaUnit, abscissa_path, 1, false);
    if (rejected(abscissae, abscissa_path, "abscissae", message)) return kPlotUnusableRun;

    const std::string results_path = path_of(directory, "RESULTS.DAT");
    const ReadResult results = read_values(kResultsUnit, results_path, 2, true);
    const std::string stale =
        results_path + " does not belong to DATA.DAT and NODI.DAT; run korvante again";
    if (results.too_many || results.statuses.size() != abscissae.statuses.size()) {
        say(message, stale);
        return kPlotUnusableRun;
    }
    const auto n = static_cast<std::int32_t>(data.X.size());
    for (std::size_t k = 0; k < results.statuses.size(); ++k) {
        const float xi = abscissae.values[k];
        const float computed = KORVANTE(data.X.data(), data.Y.data(), n, xi);
        float shown = results.values[2 * k + 1];
        if (results.statuses[k] != records::kReadOk) {
            // Only the value may be a text the reader refuses, and only when
            // the program's value is not finite ("Infinity", "NaN").
            if (results.failed_item[k] != 1 || std::isfinite(computed)) {
                say(message, results_path + ": record " + read_number_text(k) +
                                 " is not a record of korvante");
                return kPlotUnusableRun;
            }
            shown = computed;
        }
        const bool both_nan = std::isnan(shown) && std::isnan(computed);
        if (!same_shown_value(results.values[2 * k], xi) ||
            (!both_nan && !same_shown_value(shown, computed))) {
            say(message, stale);
            return kPlotUnusableRun;
        }
        data.XI.push_back(xi);
        data.YI.push_back(shown);
    }
    return kPlotOk;
}

}  // namespace plot
