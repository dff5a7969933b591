// Optimum combining weights and their normalisation to the best channel.
#pragma once

#include <cstdint>

#include "combine/channel_stats.h"
#include "combine/combiner_result.h"
#include "numeric/cplx.h"

namespace optcomb {

// Fills weights, best_channel and norm_weights (both vectors already created).
void compute_optimum_weights(const CplxMatrix& r, const ChannelStats& stats, std::int32_t m,
                             CombinerResult& result);

}  // namespace optcomb
