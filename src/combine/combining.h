// The combined signal: the channels summed with their normalised weights,
// sample by sample, and its mean and SNR.  For few channels its values are
// made a block at a time whenever they are needed (for the mean, the variance
// and the result file) instead of being kept: making them again costs less
// than the fresh memory of N more complex values, which the system clears
// page by page.  For more channels they are kept in an array of their own.
#pragma once

#include <cstdint>

#include "combine/combiner_result.h"
#include "numeric/cplx.h"
#include "numeric/sample_set.h"

namespace optcomb {

// The instants of one block of the combined signal: few enough to stay in the cache.
inline constexpr std::int64_t kCombinedBlock = 4096;

// The combined signal at the instants first .. first + count - 1 (0-based)
// into yr[0 .. count) and yi[0 .. count).
void combine_block(const SampleSet& samples, const CplxVector& norm_weights, std::int64_t first,
                   std::int64_t count, float* yr, float* yi);

// Whether the combined signal of m channels is kept (true) or made again
// whenever it is needed: two multiply-adds a channel and instant against the
// clearing of eight fresh bytes an instant.
inline bool combined_signal_is_kept(std::int32_t m) {
    return m > 2;
}

// Fills the combined signal's mean and SNR; with keep (both planes of N
// elements), also the combined signal itself into it.
void combine_channels(const SampleSet& samples, CombinerResult& result,
                      const CplxVector* keep = nullptr);

}  // namespace optcomb
