#include "check/check_advice.h"

#include "check/check_mode.h"
#include "frame/platform_tools.h"

namespace program {

namespace {
FixOffered g_fix_offered = FixOffered::as_command;
}  // namespace

void offer_the_fix(FixOffered how) { g_fix_offered = how; }

}  // namespace program

namespace program::check {

Line remedy(bool the_fix_repairs, std::string_view by_hand, std::string_view command) {
    if (the_fix_repairs) {
        const std::string_view fix =
            g_fix_offered == FixOffered::as_button ? "use the Fix button" : "run korvante --fix";
        return joined(fix, ", or ", by_hand);
    }
    if (frame::platform::kTextToolsAtHand && !command.empty()) return joined(by_hand, ", or run ", command);
    return joined(by_hand);
}

}  // namespace program::check
