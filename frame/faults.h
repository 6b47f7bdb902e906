// The frame's answer to processor faults and console events, which the
// platform delivers to the handlers that process start-up installs.
#pragma once

#include "frame/platform_process.h"

namespace frame {

// A processor fault of the main thread: severe diagnostic 157 to 172, with the
// traceback from the fault; returns (the fault is passed on) only when
// FOR_IGNORE_EXCEPTIONS is on.
void handle_fault(const platform::Fault& fault);

// Control-C, control-BREAK, window close: diagnostic 200 and the end of the
// process. False for the events the platform's default handles.
bool handle_console_event(int event);

// The context of the fault being reported, or nullptr when the diagnostic
// reports none: the traceback starts there.
const platform::FaultContext* reported_fault_context();

}  // namespace frame
