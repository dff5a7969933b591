// Optimum combining weights, their normalisation to the best channel, and the
// combined signal with its mean and SNR.
#pragma once

#include <cstdint>

#include "combine/channel_stats.h"
#include "combine/cplx.h"
#include "input/sample_set.h"

namespace optcomb {

struct CombinerResult {
    CplxVector weights;       // 1..M
    std::int32_t best_channel = 1;  // 1-based channel number
    CplxVector norm_weights;  // 1..M, the best channel's exactly 1 + 0i
    CplxVector combined;      // 1..N
    float combined_mean_re = 0.0f;
    float combined_mean_im = 0.0f;
    float combined_snr_db = 0.0f;
};

// Fills weights, best_channel and norm_weights (both vectors already created).
void compute_optimum_weights(const CplxMatrix& r, const ChannelStats& stats, std::int32_t m,
                             CombinerResult& result);

// Fills combined (already created, N elements), its mean and its SNR.
void combine_channels(const SampleSet& samples, CombinerResult& result);

}  // namespace optcomb
