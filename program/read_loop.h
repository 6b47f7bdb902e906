// The reading loop of a run over one connected input file, written once for
// the run and the check: the end-of-file test, the subscript check, one read
// statement, in that order, until the test says the file is done. What each
// step means is the visitor's: the run stops the process where the check
// takes note and goes on.
//
// A visitor provides
//   bool before_read(std::int32_t I);  the subscript check for read I (from 1);
//                                      false leaves the loop before the read
//   void variables(std::int32_t I, float* (&to)[2]);  where read I stores
//   bool after_read(std::int32_t I, records::ReadStatus status,
//                   const records::FreeReadStatement& statement);
//                                      false leaves the loop after the read
// and the loop returns how many reads went through to the end (I - 1).
#pragma once

#include <cstdint>

#include "frame/compiler.h"
#include "program/input_read.h"
#include "records/free_input.h"

namespace program {

// Always inlined: the run's loop stays one routine with the run's own
// reading (read_points), as its traceback shows it.
template <typename Visitor>
FRAME_ALWAYS_INLINE std::int32_t read_each_record(std::int32_t unit, int values_per_read, Visitor& visitor) {
    std::int32_t I = 1;
    // Each read statement starts afresh on it: one will do for all.
    records::FreeReadStatement statement;
    while (!records::eof_test(unit)) {
        if (!visitor.before_read(I)) break;
        float* variables[2] = {nullptr, nullptr};
        visitor.variables(I, variables);
        const records::ReadStatus status = read_input_values(statement, unit, variables, values_per_read);
        if (!visitor.after_read(I, status, statement)) break;
        ++I;
    }
    return I - 1;
}

}  // namespace program
