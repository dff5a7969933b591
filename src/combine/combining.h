// The combined signal: the channels summed with their normalised weights,
// sample by sample, and its mean and SNR.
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

// Stores the combined signal into y (two planes of N elements) and fills its
// mean and SNR.  y may be the first N elements of the sample planes
// themselves, which nothing reads after the combining: each block is made
// before any of it is stored, and is stored only over samples of instants
// already combined, so the run needs no fresh memory for the signal.
void combine_channels(const SampleSet& samples, CombinerResult& result, const CplxVector& y);

}  // namespace optcomb
