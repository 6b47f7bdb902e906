// What each part of the frame keeps from a process's start to its end, put
// back as it is at start-up: for a platform that makes one process after
// another in the same image (the in-memory one). Each is defined beside the
// state it clears; nothing else calls them.
#pragma once

namespace frame {

void start_units_afresh();        // units.cpp: every slot free, no exit handler armed
void start_diagnostics_afresh();  // diagnostics.cpp: the error stream not yet redirected
void start_faults_afresh();       // faults.cpp: no fault reported
void start_process_end_afresh();  // process.cpp: no end claimed, no stop under way

}  // namespace frame
