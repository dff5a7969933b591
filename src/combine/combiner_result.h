// What the combining produces: the weights, the best channel and the combined
// signal's mean and SNR (its values are made when needed, see combining.h).
#pragma once

#include <cstdint>

#include "numeric/cplx.h"

namespace optcomb {

struct CombinerResult {
    CplxVector weights;             // 1..M
    std::int32_t best_channel = 1;  // 1-based channel number
    CplxVector norm_weights;        // 1..M, the best channel's exactly 1 + 0i
    float combined_mean_re = 0.0f;
    float combined_mean_im = 0.0f;
    float combined_snr_db = 0.0f;
};

}  // namespace optcomb
