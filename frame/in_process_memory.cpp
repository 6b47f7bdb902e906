// A process made inside this one, on the in-memory platform.
#include "frame/in_process.h"

#include "frame/fresh_start.h"
#include "frame/platform_memory.h"

namespace frame {

namespace {

MainProgram g_main_program = nullptr;

void enter_process() { process_entry(g_main_program); }

}  // namespace

std::uint32_t run_in_process(MainProgram main_program) {
    start_units_afresh();
    start_diagnostics_afresh();
    start_faults_afresh();
    start_process_end_afresh();
    g_main_program = main_program;
    return platform::memory::run_to_end(enter_process);
}

}  // namespace frame
