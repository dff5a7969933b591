// Channel means, noise covariance across channels and per-channel SNR in dB.
#pragma once

#include "numeric/cplx.h"
#include "numeric/sample_source.h"

namespace optcomb {

struct ChannelStats {
    CplxVector mean;          // 1..M
    CplxMatrix noise_cov;     // M x M, every diagonal imaginary part exactly 0
    float* snr_db = nullptr;  // 1..M
};

// Creates the means and the covariance (kLineStatsArrays on failure), computes
// them, then creates (kLineSnrArray) and computes the SNR vector.
ChannelStats compute_channel_stats(const SampleSource& samples);

}  // namespace optcomb
