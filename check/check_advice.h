// The advice at the end of a note: what repairs the file, named as its
// reader can use it.
#pragma once

#include <string_view>

#include "check/check_text.h"
#include "records/repairable.h"

namespace program::check {

// The remedy for a leftover of `kind`: the fix where `the_fix_repairs` (the
// kind is one it repairs, and the file is as the fix finds such a file), then
// `by_hand`; otherwise `by_hand`, and after it `command` where the
// platform's users have the shell's text tools to run it. A command is given
// only where it changes no number.
Line remedy(bool the_fix_repairs, std::string_view by_hand, std::string_view command = {});
inline Line remedy(records::Leftover kind, std::string_view by_hand, std::string_view command = {}) {
    return remedy(records::fix_repairs(kind), by_hand, command);
}

}  // namespace program::check
