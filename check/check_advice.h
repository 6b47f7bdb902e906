// The advice a note ends with: what repairs the file, named as its reader
// can use it.
#pragma once

#include <string_view>

#include "check/check_text.h"
#include "frame/platform_tools.h"
#include "records/repairable.h"

namespace program::check {

// A note on a leftover: `cause`, then the fix where `the_fix_repairs` (the
// kind is one it repairs, and the file is as the fix finds such a file) and
// `by_hand` after it; otherwise `by_hand`, and then `command` where one is
// given. A command is given only where it changes no number.
Line advice(std::string_view cause, bool the_fix_repairs, std::string_view by_hand,
            std::string_view command = {});
inline Line advice(std::string_view cause, records::Leftover kind, std::string_view by_hand,
                   std::string_view command = {}) {
    return advice(cause, records::fix_repairs(kind), by_hand, command);
}

// Whether a note may name a command of the shell's text tools: a build for
// users who have none holds none of their texts.
inline constexpr bool kShellCommands = frame::platform::kTextToolsAtHand;

// `head` and the file's name, then " > NAME.new" for a command that writes
// the result beside the file.
Line shell_command(std::string_view head, std::string_view label, bool to_new_file);

}  // namespace program::check
