// korvante --check, the outputs: whether a run could open the run log and
// RESULTS.DAT as it opens them and write to them, looked at without creating,
// writing or locking anything. A run opens the log first; when the log fails
// it never reaches RESULTS.DAT.
#include <cstring>

#include "check/check_parts.h"
#include "frame/platform_files.h"
#include "frame/unit.h"

namespace program::check {

namespace {

// Why, in the file's own terms: `kind_known` says whether the name exists,
// and `kind` what it names.
const char* reason_for(std::uint32_t diagnostic, bool kind_known, frame::platform::PathKind kind) {
    switch (diagnostic) {
        case 9:
            if (!kind_known) return "its directory does not let this user create it";
            if (kind == frame::platform::PathKind::directory) return "a directory, not a file";
            return "this user may not write it";
        case 29: return "a directory on its path is missing";
        case 30: return "another run holds it (its lock)";
        case 38: return "read-only for this user: a run opens it, and its first write fails";
        default: return "a run cannot open it";
    }
}

// The diagnostic of the output `label` of `directory`, 0 when a run gets through.
std::uint32_t diagnostic_of(std::string_view directory, const char* label, const FileNameField& plain,
                            Messages& messages) {
    FileNameField field{};
    if (name_field_in(directory, label, plain, field) != nullptr) return 0;
    const std::uint32_t diagnostic = frame::output_diagnostic(field.data(), field.size());
    if (diagnostic == 0) return 0;
    // The name as a path, for what it names.
    char path[kFileNameField + 1];
    std::size_t length = kFileNameField;
    while (length > 0 && field[length - 1] == ' ') --length;
    std::memcpy(path, field.data(), length);
    path[length] = '\0';
    frame::platform::PathKind kind{};
    std::uint32_t error = 0;
    const bool kind_known = frame::platform::path_kind(path, kind, error);
    Report report(label, messages);
    report.whole_file("error", reason_for(diagnostic, kind_known, kind), ": a run stops with status ",
                      count_text(diagnostic));
    return diagnostic;
}

}  // namespace

OutputsCheck check_outputs(std::string_view directory, Messages& messages) {
    OutputsCheck outputs;
    // The log is named by its bare text; blank padded, it names the same file.
    static constexpr FileNameField kLogFileField = blank_padded(kLogFile);
    struct Output {
        const char* label;
        const FileNameField& field;
    };
    for (const Output output : {Output{kLogFile, kLogFileField}, Output{kResultsFile, kResultsFileField}}) {
        outputs.run_diagnostic = diagnostic_of(directory, output.label, output.field, messages);
        if (outputs.run_diagnostic != 0) {
            outputs.file = output.label;
            break;
        }
    }
    return outputs;
}

}  // namespace program::check
