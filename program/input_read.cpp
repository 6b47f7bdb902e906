#include "program/input_read.h"

namespace program {

records::ReadStatus read_input_values(records::FreeReadStatement& statement, std::int32_t unit,
                                      float* const* variables, int count) {
    const records::ReadStatus status = records::free_read_begin(statement, unit, true);
    if (status != records::ReadStatus::ok) return status;
    return records::free_read_items(statement, variables, count);
}

}  // namespace program
