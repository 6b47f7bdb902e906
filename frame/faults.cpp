// Processor faults, the subscript check's fault among them, and console
// events: what the frame does with each once the platform delivers it.
#include "frame/faults.h"

#include "frame/compiler.h"
#include "frame/diagnostics.h"
#include "frame/fresh_start.h"
#include "frame/process.h"
#include "frame/switches.h"
#include "frame/unit_table.h"

namespace frame {

namespace {

// Set once, by the fault being reported; no diagnostic comes after it.
platform::FaultContext g_fault_context;
bool g_fault_reported = false;

DiagnosticCode code_of(platform::FaultKind kind) {
    switch (kind) {
        case platform::FaultKind::access_violation: return diag::access_violation;
        case platform::FaultKind::misalignment: return diag::datatype_misalignment;
        case platform::FaultKind::breakpoint: return diag::breakpoint;
        case platform::FaultKind::single_step: return diag::single_step;
        case platform::FaultKind::array_bounds: return diag::array_bounds;
        case platform::FaultKind::integer_divide: return diag::integer_divide_by_zero;
        case platform::FaultKind::integer_overflow: return diag::integer_overflow;
        case platform::FaultKind::privileged: return diag::privileged_instruction;
        case platform::FaultKind::in_page: return diag::in_page_error;
        case platform::FaultKind::illegal_instruction: return diag::illegal_instruction;
        case platform::FaultKind::noncontinuable: return diag::noncontinuable_exception;
        case platform::FaultKind::stack_overflow: return diag::stack_overflow;
        case platform::FaultKind::invalid_disposition: return diag::invalid_disposition;
        case platform::FaultKind::other: break;
    }
    return diag::other_exception;
}

}  // namespace

void start_faults_afresh() {
    g_fault_context = {};
    g_fault_reported = false;
}

const platform::FaultContext* reported_fault_context() {
    return g_fault_reported ? &g_fault_context : nullptr;
}

void handle_fault(const platform::Fault& fault) {
    if (switch_on(EnvironmentVariable::ignore_exceptions)) return;  // passed on
    g_fault_context = fault.context;
    g_fault_reported = true;
    const DiagnosticCode code = code_of(fault.kind);
    if (fault.kind != platform::FaultKind::other) issue_severe(code);
    // The code is the platform's own: its low 16 bits, in both forms.
    std::int64_t low = fault.code & 0xFFFFu;
    Insert inserts[] = {number_insert(low), number_insert(low)};
    issue_severe(code, inserts, 2);
}

bool handle_console_event(int event) {
    const char* name = nullptr;
    switch (event) {
        case 0: name = "control-C"; break;
        case 1: name = "control-BREAK"; break;
        case 2: name = "window-CLOSE"; break;
        default: return false;  // log-off, shut-down: the platform's default
    }
    // Answered on a thread that is already ending the process: that end goes on.
    if (process_end_claimed_here()) return true;
    claim_process_end();
    // Hold the units so no record is cut or written twice; a main thread stuck
    // in a write keeps them, and then the units are left to the process end.
    // The unit whose record an answer on the main thread interrupted is left
    // to the process end too.
    bool holding = try_lock_units_for_event();
    Insert insert = text_insert(name);
    issue_diagnostic(diag::console_abort, &insert, 1);
    if (holding && disarm_exit_handler()) disconnect_all_units(true);
    end_process_after_console_event(event);
}

// Keeps a frame of its own, so that its return address is in the failed check.
FRAME_NEVER_INLINE void raise_array_bounds_exceeded() {
    const std::uintptr_t check_pc = FRAME_RETURN_ADDRESS();
    // Does not come back where the platform has such a fault.
    platform::raise_array_bounds_fault(check_pc);
    // The fault's own context: the traceback starts at the failed check.
    platform::Fault fault;
    fault.kind = platform::FaultKind::array_bounds;
    fault.code = platform::array_bounds_fault_status();
    fault.context.pc = check_pc;
    handle_fault(fault);
    // Passed on: the platform's end for an unhandled fault, with its code.
    end_process(platform::array_bounds_fault_status());
}

}  // namespace frame
