// The record loops in the instructions of AVX2, BMI1 and POPCNT, for the
// processors that have them.  record_loop.h comes first, compiled for the
// baseline instructions like everything it includes; only the loops' own
// templates, made here for a type of this file alone, are compiled for AVX2.
#include "input/record_loop.h"

#if defined(OPTCOMB_PLAIN_FIELDS)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,popcnt")
#endif

#include "input/record_loops.h"

namespace optcomb::detail {

namespace {

struct WideInstructions {
    static constexpr bool wide = true;
};

}  // namespace

void read_records_wide(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                       SampleSet& samples, RecordLoop& loop) {
    read_records_from<WideInstructions>(file, n, m, fc, samples, loop);
}

void read_slice_records_wide(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                             SampleSet& samples, RecordLoop& loop) {
    read_slice_records_from<WideInstructions>(file, n, m, fc, samples, loop);
}

}  // namespace optcomb::detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

namespace optcomb::detail {

void read_records_wide(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                       SampleSet& samples, RecordLoop& loop) {
    read_records_baseline(file, n, m, fc, samples, loop);
}

void read_slice_records_wide(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                             SampleSet& samples, RecordLoop& loop) {
    read_slice_records_baseline(file, n, m, fc, samples, loop);
}

}  // namespace optcomb::detail

#endif
