// Channel statistics: means, noise covariance and per-channel SNR, each value
// evaluated in the extended type and rounded to single precision where stored;
// every running sum sees the samples in file order.
#include "combine/channel_stats.h"

#include <cstdint>
#include <vector>

#include "combine/extended.h"
#include "driver/failure_report.h"

namespace optcomb {

namespace {

// The extended-precision products cannot be vectorised; packing their
// results into vectors for the sums only costs time (clang does it otherwise).
#if defined(__clang__)
#define OPTCOMB_SCALAR_LOOP _Pragma("clang loop vectorize(disable) interleave(disable)")
#else
#define OPTCOMB_SCALAR_LOOP
#endif

// Step 2: channel sums, sample by sample in file order.  The running sums live
// in the mean planes themselves (zero-filled at creation, so they start at +0).
void accumulate_channel_sums(const SampleSet& s, float* __restrict mre, float* __restrict mim) {
    const std::int64_t n = s.sample_count;
    const std::int64_t m = s.channel_count;
    const float* __restrict xr = s.x_re;
    const float* __restrict xi = s.x_im;
    for (std::int64_t i = 0; i < n; ++i) {
        const float* __restrict rr = xr + i * m;
        const float* __restrict ri = xi + i * m;
        for (std::int64_t j = 0; j < m; ++j) {
            mre[j] = to_single(ext(mre[j]) + ext(rr[j]));
            mim[j] = to_single(ext(mim[j]) + ext(ri[j]));
        }
    }
}

// Step 4: covariance sums.  Per sample instant the deviations are formed once
// per channel (a, b of channel j; c, d of channel k are the same formulas, c
// equal to a and d with its own operand order), then every (j, k) accumulator
// takes this instant's product before the next instant is looked at.  kM > 0
// fixes the channel count at compile time so the small cases unroll fully;
// kM = 0 takes it from the sample set.
template <std::int64_t kM>
void accumulate_covariance(const SampleSet& s, const float* __restrict mre,
                           const float* __restrict mim, float* __restrict dev_re,
                           float* __restrict dev_im, float* __restrict conj_im,
                           float* __restrict cre, float* __restrict cim) {
    const std::int64_t n = s.sample_count;
    const std::int64_t m = kM > 0 ? kM : s.channel_count;
    for (std::int64_t i = 0; i < n; ++i) {
        const float* __restrict xr = s.x_re + i * m;
        const float* __restrict xi = s.x_im + i * m;
        // 4.1 and 4.2: the deviations of this instant.
        for (std::int64_t j = 0; j < m; ++j) {
            dev_re[j] = to_single(ext(xr[j]) - ext(mre[j]));
            dev_im[j] = to_single(ext(xi[j]) - ext(mim[j]));
            conj_im[j] = to_single(ext(mim[j]) - ext(xi[j]));
        }
        for (std::int64_t j = 0; j < m; ++j) {
            const Ext a = ext(dev_re[j]);
            const Ext b = ext(dev_im[j]);
            float* __restrict row_re = cre + j * m;
            float* __restrict row_im = cim + j * m;
            OPTCOMB_SCALAR_LOOP
            for (std::int64_t k = 0; k < m; ++k) {
                const Ext c = ext(dev_re[k]);
                const Ext d = ext(conj_im[k]);
                // 4.3: e + i f = (c + i d) (a + i b).
                const float e = to_single(c * a - d * b);
                const float f = to_single(c * b + d * a);
                // 4.4: both running sums, rounded after the addition.
                row_re[k] = to_single(ext(row_re[k]) + ext(e));
                row_im[k] = to_single(ext(row_im[k]) + ext(f));
            }
        }
    }
}

void accumulate_covariance(const SampleSet& s, const float* mre, const float* mim, float* cre,
                           float* cim) {
    const std::int64_t m = s.channel_count;
    std::vector<float> work(static_cast<std::size_t>(3 * m));
    float* dev_re = work.data();   // a_j = c_j
    float* dev_im = dev_re + m;    // b_j
    float* conj_im = dev_im + m;   // d_k
    switch (m) {
    case 1: return accumulate_covariance<1>(s, mre, mim, dev_re, dev_im, conj_im, cre, cim);
    case 2: return accumulate_covariance<2>(s, mre, mim, dev_re, dev_im, conj_im, cre, cim);
    case 3: return accumulate_covariance<3>(s, mre, mim, dev_re, dev_im, conj_im, cre, cim);
    case 4: return accumulate_covariance<4>(s, mre, mim, dev_re, dev_im, conj_im, cre, cim);
    default: return accumulate_covariance<0>(s, mre, mim, dev_re, dev_im, conj_im, cre, cim);
    }
}

// Step 7: SNR of channel j in dB from its mean and its covariance diagonal.
float channel_snr_db(float mean_re, float mean_im, float diag_re, float diag_im, Ext n) {
    const Ext s = ext(mean_re) * ext(mean_re) + ext(mean_im) * ext(mean_im);
    const Ext noise = ext_sqrt(ext(diag_re) * ext(diag_re) + ext(diag_im) * ext(diag_im));
    const float x = to_single((s / noise) * n);
    return power_ratio_db(x);
}

}  // namespace

ChannelStats compute_channel_stats(const SampleSet& samples) {
    const std::int32_t m = samples.channel_count;
    ChannelStats stats;

    // 1. The means, then the covariance, all zero.
    int err = create_cplx_vector(stats.mean, m);
    if (err == 0) err = create_cplx_matrix(stats.noise_cov, m);
    if (err != 0) abort_with_error(err, kLineStatsArrays);

    float* mre = stats.mean.re;
    float* mim = stats.mean.im;
    float* cre = stats.noise_cov.re;
    float* cim = stats.noise_cov.im;
    const Ext n = ext(static_cast<double>(samples.sample_count));  // exact

    // 2. Channel sums.  3. Means.
    accumulate_channel_sums(samples, mre, mim);
    for (std::int32_t j = 0; j < m; ++j) {
        mre[j] = to_single(ext(mre[j]) / n);
        mim[j] = to_single(ext(mim[j]) / n);
    }

    // 4. Covariance sums.  5. Normalisation; the diagonal is made exactly real.
    accumulate_covariance(samples, mre, mim, cre, cim);
    const std::int64_t mm = static_cast<std::int64_t>(m) * m;
    for (std::int64_t q = 0; q < mm; ++q) {
        cre[q] = to_single(ext(cre[q]) / n);
        cim[q] = to_single(ext(cim[q]) / n);
    }
    for (std::int64_t j = 0; j < m; ++j) cim[j * m + j] = 0.0f;

    // 6. The SNR vector.  7. SNR per channel.
    if (int e = create_zeroed_array(&stats.snr_db, m)) abort_with_error(e, kLineSnrArray);
    for (std::int64_t j = 0; j < m; ++j)
        stats.snr_db[j] = channel_snr_db(mre[j], mim[j], cre[j * m + j], cim[j * m + j], n);
    return stats;
}

}  // namespace optcomb
