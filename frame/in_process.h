// A whole process made inside this one: start-up, the main program, and the
// end, whose status comes back to the caller instead of ending the process.
// Only a build whose platform sibling is MEMORY has it (platform_memory.h
// holds the files the run sees and the bytes of its standard streams).
#pragma once

#include <cstdint>

#include "frame/process.h"

namespace frame {

// Runs `main_program` as process_entry would, with the frame as at a
// process's start, and returns the status the process would end with (the
// whole 32-bit code: a severe diagnostic's code, 1 for the read-error stop,
// 0 for a normal end). The program's own state is the caller's to start
// afresh. Runs one after another; never two at once.
std::uint32_t run_in_process(MainProgram main_program);

}  // namespace frame
