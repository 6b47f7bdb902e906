// Loaded before the program under test: lowers RLIMIT_NOFILE to the number
// in KORVANTE_TEST_OPEN_FILES once the dynamic loader is done (it needs a
// descriptor of its own to open the libraries), so that the program itself
// meets "too many open files".
#include <sys/resource.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void limit_open_files() {
    const char* value = std::getenv("KORVANTE_TEST_OPEN_FILES");
    if (value == nullptr) return;
    const rlim_t limit = static_cast<rlim_t>(std::strtoul(value, nullptr, 10));
    rlimit wanted{limit, limit};
    setrlimit(RLIMIT_NOFILE, &wanted);
}

}  // namespace
