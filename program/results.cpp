/*
 * Replaces the results file with one record for each abscissa, and works out that file's size from
 * NI alone.
 */
#include "program/results.h"

#include "frame/unit.h"
#include "program/run_facts.h"
#include "records/free_output.h"
#include "records/layouts.h"

namespace program {

namespace {
// Two reals and CR LF; the two fit one line.
constexpr std::int64_t kResultsRecordBytes = 2 * records::kFreeFormatReal.width + 2;
// results_bytes counts one CR LF per record, which holds only while both reals share a line.
static_assert(2 * records::kFreeFormatReal.width <= frame::kFreeLineWidth, "a results record is one line");
}  // namespace

// NI is widened to 64 bits before the product, because kResultsRecordBytes is 64-bit.
std::int64_t results_bytes(std::int32_t NI) { return NI * kResultsRecordBytes; }

void write_results(const float* XI, const float* YI, std::int32_t NI) {
    frame::connect_unit(kResultsUnit, kResultsFileField.data(), kResultsFileField.size(),
                        frame::ConnectMode::replace);
    frame::Unit& results = *frame::find_unit(kResultsUnit);
    for (std::int32_t I = 1; I <= NI; ++I) {
        records::FreeFormatWriter record(results);
        record.put_real32(XI[I - 1]);
        record.put_real32(YI[I - 1]);
        record.finish();
    }
    frame::disconnect_unit(kResultsUnit);
}

}  // namespace program
