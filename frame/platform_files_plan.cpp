// The planned failures of the platform's file calls: one plan per kind of call,
// one across every kind, and a watch, armed only by the plan_ calls.
#include "frame/platform_files_plan.h"

namespace frame::platform {

namespace {

struct PlannedFailure {
    bool armed;
    int passing;
    std::uint32_t error;
};

constexpr int kFileCallKinds = 11;
static_assert(static_cast<int>(FileCall::remove) + 1 == kFileCallKinds, "a plan for every kind of call");
PlannedFailure g_planned_failures[kFileCallKinds];
PlannedFailure g_any_call_failure;

void (*g_watcher)(FileCall) = nullptr;

// Counts the call against a plan; true when the plan takes this call.
bool takes(PlannedFailure& plan, std::uint32_t& error) {
    if (!plan.armed) return false;
    if (plan.passing > 0) {
        --plan.passing;
        return false;
    }
    plan.armed = false;
    error = plan.error;
    return true;
}

}  // namespace

bool g_file_failure_planned = false;

void plan_file_failure(FileCall call, std::uint32_t error, int passing) {
    g_planned_failures[static_cast<int>(call)] = {true, passing, error};
    g_file_failure_planned = true;
}

void plan_any_file_failure(std::uint32_t error, int passing) {
    g_any_call_failure = {true, passing, error};
    g_file_failure_planned = true;
}

bool any_file_failure_pending() { return g_any_call_failure.armed; }

void watch_file_calls(void (*watcher)(FileCall call)) {
    g_watcher = watcher;
    if (watcher != nullptr) g_file_failure_planned = true;
}

bool planned_file_failure_armed(FileCall call, bool standard_stream, std::uint32_t& error) {
    if (standard_stream) return false;
    if (g_watcher != nullptr) g_watcher(call);
    // Both plans count the call, whichever takes it.
    const bool by_kind = takes(g_planned_failures[static_cast<int>(call)], error);
    const bool by_any = takes(g_any_call_failure, error);
    return by_kind || by_any;
}

void clear_planned_file_failures() {
    for (PlannedFailure& plan : g_planned_failures) plan = {};
    g_any_call_failure = {};
    g_watcher = nullptr;
    g_file_failure_planned = false;
}

}  // namespace frame::platform
