// Environment switches: on for a value beginning with t, T, y or Y, or made of
// decimal digits only with a nonzero value; off for anything else or unset.
#include "frame/switches.h"

#include "frame/platform_process.h"

namespace frame {

bool switch_value_on(const char* value) {
    if (value == nullptr || value[0] == '\0') return false;
    char first = value[0];
    if (first == 't' || first == 'T' || first == 'y' || first == 'Y') return true;
    bool nonzero = false;
    for (const char* p = value; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;  // "1a" is off
        if (*p != '0') nonzero = true;           // "007" is on, however long
    }
    return nonzero;
}

const char* switches_detail::environment_value(const char* name) { return platform::environment(name); }

}  // namespace frame
