// The notes' remedies; the naming of the fix is set once, before the check,
// by a caller that shows its own control for it.
#include "check/check_advice.h"

#include "check/check_mode.h"

namespace program {

namespace {
FixOffered g_fix_offered = FixOffered::as_command;
}  // namespace

void offer_the_fix(FixOffered how) { g_fix_offered = how; }

}  // namespace program

namespace program::check {

Line advice(std::string_view cause, bool the_fix_repairs, std::string_view by_hand,
            std::string_view command) {
    Line line;
    line.append(cause);
    if (the_fix_repairs) {
        line.append(g_fix_offered == FixOffered::as_button ? "use the Fix button" : "run korvante --fix");
        line.append(", or ");
    }
    line.append(by_hand);
    if (!the_fix_repairs && !command.empty()) line.append(", or run ").append(command);
    return line;
}

Line shell_command(std::string_view head, std::string_view label, bool to_new_file) {
    Line line;
    line.append(head).append(label);
    if (to_new_file) line.append(" > ").append(label).append(".new");
    return line;
}

}  // namespace program::check
