// The combined signal: the channels summed with their normalised weights,
// sample by sample, and its mean and SNR.
#pragma once

#include <cstdint>

#include "combine/combiner_result.h"
#include "numeric/cplx.h"
#include "numeric/sample_source.h"

namespace optcomb {

// The instants of one block of the combined signal: few enough to stay in the cache.
inline constexpr std::int64_t kCombinedBlock = 4096;

// The combined signal at the instants of the block into yr[0 .. count) and
// yi[0 .. count).
void combine_block(const SampleBlock& b, const CplxVector& norm_weights, float* yr, float* yi);

// The combined signal block by block (the blocks made on the run's threads),
// handed to use(yr, yi, count) in the order of the instants on the caller's
// thread.
using CombinedBlockUse = void (*)(void* context, const float* yr, const float* yi,
                                  std::int64_t count);
void for_each_combined_block(const SampleSource& samples, const CplxVector& norm_weights,
                             CombinedBlockUse use, void* context);

// Fills the combined signal's mean and SNR, and stores the signal into y (two
// planes of N elements) unless y has none (a capture decoded a block at a
// time: the signal is then made anew for each pass over it).  y may be the
// first N elements of the sample planes themselves, which nothing reads
// after the combining: each block is made before any of it is stored, and is
// stored only over samples of instants already combined, so the run needs no
// fresh memory for the signal.
void combine_channels(const SampleSource& samples, CombinerResult& result, const CplxVector& y);

}  // namespace optcomb
