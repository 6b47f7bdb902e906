#include "program/input_read.h"

namespace program {

records::ReadStatus read_input_values(records::FreeReadStatement& statement, std::int32_t unit,
                                      float* const* variables, int count) {
    records::ReadStatus status = records::free_read_begin(statement, unit, true);
    for (int k = 0; status == records::ReadStatus::ok && k < count; ++k) {
        status = records::free_read_item(statement, *variables[k], k == count - 1);
    }
    return status;
}

}  // namespace program
