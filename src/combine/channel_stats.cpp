// Channel statistics: means, noise covariance and per-channel SNR, each value
// evaluated in the extended type and rounded to single precision where stored;
// every running sum sees the samples in file order.
#include "combine/channel_stats.h"

#include <cstdint>

#include "combine/covariance_sums.h"
#include "exit/error_numbers.h"
#include "exit/exit_steps.h"
#include "numeric/extended.h"

namespace optcomb {

namespace {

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

// The same sums for a channel count fixed at compile time, held in registers
// rather than in the mean planes between instants.
template <std::int64_t kM>
void accumulate_channel_sums_of(const SampleSet& s, float* __restrict mre, float* __restrict mim) {
    const std::int64_t n = s.sample_count;
    const float* __restrict xr = s.x_re;
    const float* __restrict xi = s.x_im;
    float sr[kM];
    float si[kM];
    for (std::int64_t j = 0; j < kM; ++j) {
        sr[j] = mre[j];
        si[j] = mim[j];
    }
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j < kM; ++j) {
            sr[j] = to_single(ext(sr[j]) + ext(xr[i * kM + j]));
            si[j] = to_single(ext(si[j]) + ext(xi[i * kM + j]));
        }
    }
    for (std::int64_t j = 0; j < kM; ++j) {
        mre[j] = sr[j];
        mim[j] = si[j];
    }
}

void channel_sums(const SampleSet& s, float* mre, float* mim) {
    switch (s.channel_count) {
        case 1:
            return accumulate_channel_sums_of<1>(s, mre, mim);
        case 2:
            return accumulate_channel_sums_of<2>(s, mre, mim);
        case 3:
            return accumulate_channel_sums_of<3>(s, mre, mim);
        case 4:
            return accumulate_channel_sums_of<4>(s, mre, mim);
        default:
            return accumulate_channel_sums(s, mre, mim);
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
    channel_sums(samples, mre, mim);
    for (std::int32_t j = 0; j < m; ++j) {
        mre[j] = to_single(ext(mre[j]) / n);
        mim[j] = to_single(ext(mim[j]) / n);
    }

    // 4. Covariance sums.  5. Normalisation; the diagonal is made exactly real.
    covariance_sums(samples, mre, mim, cre, cim);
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
