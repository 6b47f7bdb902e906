// The planned failures of the platform's file calls: one plan per kind of call,
// armed only by plan_file_failure.
#include "frame/platform_files_plan.h"

namespace frame::platform {

namespace {

struct PlannedFailure {
    bool armed;
    int passing;
    std::uint32_t error;
};

constexpr int kFileCallKinds = 4;
PlannedFailure g_planned_failures[kFileCallKinds];

}  // namespace

bool g_file_failure_planned = false;

void plan_file_failure(FileCall call, std::uint32_t error, int passing) {
    g_planned_failures[static_cast<int>(call)] = {true, passing, error};
    g_file_failure_planned = true;
}

bool planned_file_failure_armed(FileCall call, bool standard_stream, std::uint32_t& error) {
    PlannedFailure& plan = g_planned_failures[static_cast<int>(call)];
    if (!plan.armed || standard_stream) return false;
    if (plan.passing > 0) {
        --plan.passing;
        return false;
    }
    plan.armed = false;
    error = plan.error;
    return true;
}

void clear_planned_file_failures() {
    for (PlannedFailure& plan : g_planned_failures) plan = {};
    g_file_failure_planned = false;
}

}  // namespace frame::platform
