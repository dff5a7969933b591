// Optimum weights from the inverse covariance and the channel means, and
// their normalisation to the best channel; every formula in the extended type,
// every running sum rounded per step.
#include "combine/optimum_weights.h"

#include <cstdint>

#include "numeric/extended.h"

namespace optcomb {

namespace {

// The best value a channel's SNR has to beat; ties keep the earlier channel.
constexpr float kBestStart = -1000.0f;

}  // namespace

void compute_optimum_weights(const CplxMatrix& r, const ChannelStats& stats, std::int32_t order,
                             CombinerResult& result) {
    const std::int64_t m = order;
    const float* mre = stats.mean.re;
    const float* mim = stats.mean.im;
    float* wre = result.weights.re;
    float* wim = result.weights.im;

    // 1. w_j = conj((R m)_j), the sums in column order.
    for (std::int64_t j = 0; j < m; ++j) {
        const float* rre = r.re + j * m;
        const float* rim = r.im + j * m;
        float sr = 0.0f;
        float si = 0.0f;
        for (std::int64_t k = 0; k < m; ++k) {
            sr = to_single((ext(mre[k]) * ext(rre[k]) + ext(sr)) - ext(mim[k]) * ext(rim[k]));
            si = to_single((ext(mre[k]) * ext(rim[k]) + ext(si)) + ext(mim[k]) * ext(rre[k]));
        }
        wre[j] = sr;
        wim[j] = -si;
    }

    // 2. The best channel: the first with the highest SNR above -1000 dB.
    float best = kBestStart;
    std::int64_t b = 0;
    for (std::int64_t j = 0; j < m; ++j) {
        if (stats.snr_db[j] > best) {
            best = stats.snr_db[j];
            b = j;
        }
    }
    result.best_channel = static_cast<std::int32_t>(b + 1);

    // 3. z = 1 / w_b (nothing guards g = 0).
    const float br = wre[b];
    const float bi = wim[b];
    const float g = to_single(ext(br) * ext(br) + ext(bi) * ext(bi));
    const float zr = to_single(ext(br) / ext(g));
    const float zi = to_single(-ext(bi) / ext(g));

    // 4. wn_j = w_j z.  5. wn_b is exactly 1 + 0i.
    float* nre = result.norm_weights.re;
    float* nim = result.norm_weights.im;
    for (std::int64_t j = 0; j < m; ++j) {
        nre[j] = to_single(ext(wre[j]) * ext(zr) - ext(wim[j]) * ext(zi));
        nim[j] = to_single(ext(wre[j]) * ext(zi) + ext(wim[j]) * ext(zr));
    }
    nre[b] = 1.0f;
    nim[b] = 0.0f;
}

}  // namespace optcomb
