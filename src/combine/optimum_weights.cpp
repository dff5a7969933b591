// Optimum weights from the inverse covariance and the channel means, their
// normalisation to the best channel, and the combined signal with its mean and
// SNR; every formula in the extended type, every running sum rounded per step.
#include "combine/optimum_weights.h"

#include <cstdint>

#include "combine/extended.h"

namespace optcomb {

namespace {

// The best value a channel's SNR has to beat; ties keep the earlier channel.
constexpr float kBestStart = -1000.0f;

// Step 1 of the combining: y_i = sum_j x(i,j) wn_j, both running sums
// rounded after each channel; step 2's sums of y over i ride along in order.
// kM > 0 fixes the channel count at compile time so the small cases unroll;
// kM = 0 takes it from the sample set.
template <std::int64_t kM>
void combine_samples(const SampleSet& s, const float* __restrict wr, const float* __restrict wi,
                     float* __restrict yr, float* __restrict yi, float& sum_re, float& sum_im) {
    const std::int64_t n = s.sample_count;
    const std::int64_t m = kM > 0 ? kM : s.channel_count;
    float mr = 0.0f;
    float mi = 0.0f;
    for (std::int64_t i = 0; i < n; ++i) {
        const float* __restrict xr = s.x_re + i * m;
        const float* __restrict xi = s.x_im + i * m;
        float sr = 0.0f;
        float si = 0.0f;
        for (std::int64_t j = 0; j < m; ++j) {
            const Ext r = ext(xr[j]);
            const Ext q = ext(xi[j]);
            sr = to_single((r * ext(wr[j]) + ext(sr)) - q * ext(wi[j]));
            si = to_single((q * ext(wr[j]) + ext(si)) + r * ext(wi[j]));
        }
        yr[i] = sr;
        yi[i] = si;
        mr = to_single(ext(mr) + ext(sr));
        mi = to_single(ext(mi) + ext(si));
    }
    sum_re = mr;
    sum_im = mi;
}

void combine_samples(const SampleSet& s, const float* wr, const float* wi, float* yr, float* yi,
                     float& sum_re, float& sum_im) {
    switch (s.channel_count) {
    case 1: return combine_samples<1>(s, wr, wi, yr, yi, sum_re, sum_im);
    case 2: return combine_samples<2>(s, wr, wi, yr, yi, sum_re, sum_im);
    case 3: return combine_samples<3>(s, wr, wi, yr, yi, sum_re, sum_im);
    case 4: return combine_samples<4>(s, wr, wi, yr, yi, sum_re, sum_im);
    default: return combine_samples<0>(s, wr, wi, yr, yi, sum_re, sum_im);
    }
}

// Step 4 of the combining: the deviations in double, u a double, v a single.
float variance_sum(const float* __restrict yr, const float* __restrict yi, std::int64_t n,
                   float mean_re, float mean_im) {
    float v = 0.0f;
    for (std::int64_t i = 0; i < n; ++i) {
        const double dr = to_double(ext(yr[i]) - ext(mean_re));
        const double di = to_double(ext(yi[i]) - ext(mean_im));
        const double u = to_double(ext(pow2_double_quick(dr)) + ext(v));
        v = to_single(ext(pow2_double_quick(di)) + ext(u));
    }
    return v;
}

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

void combine_channels(const SampleSet& samples, CombinerResult& result) {
    const std::int64_t n = samples.sample_count;
    const Ext en = ext(static_cast<double>(samples.sample_count));  // exact
    float* yr = result.combined.re;
    float* yi = result.combined.im;

    // 1. Combined signal, with 2. the running sums of its mean.
    float sum_re = 0.0f;
    float sum_im = 0.0f;
    combine_samples(samples, result.norm_weights.re, result.norm_weights.im, yr, yi, sum_re,
                    sum_im);
    const float mean_re = to_single(ext(sum_re) / en);
    const float mean_im = to_single(ext(sum_im) / en);
    result.combined_mean_re = mean_re;
    result.combined_mean_im = mean_im;

    // 3. Power of the mean, rounded.
    const float s = to_single(ext(mean_re) * ext(mean_re) + ext(mean_im) * ext(mean_im));

    // 4. Variance.  5. Power ratio.  6. dB.
    const float v = to_single(ext(variance_sum(yr, yi, n, mean_re, mean_im)) / en);
    const float x = to_single((ext(s) / ext(v)) * en);
    result.combined_snr_db = power_ratio_db(x);
}

}  // namespace optcomb
