// The record loops in the baseline instructions (SSE2), which every processor
// of the platform has.
#include "input/record_loop.h"
#include "input/record_loops.h"

namespace optcomb::detail {

namespace {

// The instruction set of this file's loops, a type of its own (see
// record_loop.h).
struct BaselineInstructions {
    static constexpr bool wide = false;
};

}  // namespace

void read_records_baseline(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                           SampleSet& samples, RecordLoop& loop) {
    read_records_from<BaselineInstructions>(file, n, m, fc, samples, loop);
}

void read_slice_records_baseline(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                                 SampleSet& samples, RecordLoop& loop) {
    read_slice_records_from<BaselineInstructions>(file, n, m, fc, samples, loop);
}

}  // namespace optcomb::detail
