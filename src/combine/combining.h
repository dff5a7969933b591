// The combined signal: the channels summed with their normalised weights,
// sample by sample, and its mean and SNR.
#pragma once

#include "combine/combiner_result.h"
#include "numeric/sample_set.h"

namespace optcomb {

// Fills combined (already created, N elements), its mean and its SNR.
void combine_channels(const SampleSet& samples, CombinerResult& result);

}  // namespace optcomb
