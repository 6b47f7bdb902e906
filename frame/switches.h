// Environment switches, read when the step that uses them runs.
#pragma once

namespace frame {

// On when set and its value begins with t, T, y or Y, or is all decimal digits
// with a nonzero value.
bool switch_value_on(const char* value);
bool switch_on(const char* name);

}  // namespace frame
