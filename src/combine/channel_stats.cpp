// Channel statistics: means, noise covariance and per-channel SNR, each value
// evaluated in the extended type and rounded to single precision where stored;
// every running sum sees the samples in file order (single sums, or the long
// sums of long_sums.h).
#include "combine/channel_stats.h"

#include <emmintrin.h>

#include <cstdint>
#include <vector>

#include "combine/covariance_sums.h"
#include "combine/long_sums.h"
#include "exit/error_numbers.h"
#include "exit/exit_steps.h"
#include "numeric/extended.h"
#include "numeric/zeroed_array.h"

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

// Steps 2 and 3 for a long capture: block by block, each channel's double
// sums of its samples added to the channel's totals (long_sums.h), then the
// means from the totals.  kM > 0 fixes the channel count at compile time.
template <std::int64_t kM>
void long_channel_means(const SampleSet& s, Ext n_ext, float* mre, float* mim) {
    const std::int64_t n = s.sample_count;
    const std::int64_t m = kM > 0 ? kM : s.channel_count;
    const auto planes = static_cast<std::size_t>(m);
    std::vector<double> block_re(planes);
    std::vector<double> block_im(planes);
    std::vector<Ext> total_re(planes, Ext(0));
    std::vector<Ext> total_im(planes, Ext(0));
    double* __restrict br = block_re.data();
    double* __restrict bi = block_im.data();
    for (std::int64_t first = 0; first < n; first += kSumBlock) {
        const std::int64_t end = first + sum_block_count(first, n);
        for (std::int64_t j = 0; j < m; ++j) br[j] = bi[j] = 0.0;
        if (kM == 2) {
            // The same double additions, the two channels side by side.
            __m128d sum_re = _mm_setzero_pd();
            __m128d sum_im = _mm_setzero_pd();
            const auto pair = [](const float* p) {
                return _mm_cvtps_pd(
                    _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
            };
            for (std::int64_t i = first; i < end; ++i) {
                sum_re = _mm_add_pd(sum_re, pair(s.x_re + 2 * i));
                sum_im = _mm_add_pd(sum_im, pair(s.x_im + 2 * i));
            }
            _mm_storeu_pd(br, sum_re);
            _mm_storeu_pd(bi, sum_im);
        } else {
            for (std::int64_t i = first; i < end; ++i) {
                const float* __restrict xr = s.x_re + i * m;
                const float* __restrict xi = s.x_im + i * m;
                for (std::int64_t j = 0; j < m; ++j) {
                    add_term(br[j], xr[j]);
                    add_term(bi[j], xi[j]);
                }
            }
        }
        for (std::int64_t j = 0; j < m; ++j) {
            add_block_sum(total_re[j], br[j]);
            add_block_sum(total_im[j], bi[j]);
        }
    }
    for (std::int64_t j = 0; j < m; ++j) {
        mre[j] = mean_of_total(total_re[j], n_ext);
        mim[j] = mean_of_total(total_im[j], n_ext);
    }
}

// Steps 2 and 3: the means, from single sums or from the long sums.
void channel_means(const SampleSet& s, Ext n, float* mre, float* mim) {
    if (sums_in_blocks(s.sample_count)) {
        switch (s.channel_count) {
            case 1:
                return long_channel_means<1>(s, n, mre, mim);
            case 2:
                return long_channel_means<2>(s, n, mre, mim);
            case 4:
                return long_channel_means<4>(s, n, mre, mim);
            default:
                return long_channel_means<0>(s, n, mre, mim);
        }
    }
    channel_sums(s, mre, mim);
    for (std::int32_t j = 0; j < s.channel_count; ++j) {
        mre[j] = to_single(ext(mre[j]) / n);
        mim[j] = to_single(ext(mim[j]) / n);
    }
}

// Steps 4 and 5 up to the diagonal's imaginary parts: the covariance sums,
// single or long, divided by N.
void noise_covariance(const SampleSet& s, Ext n, const float* mre, const float* mim, float* cre,
                      float* cim) {
    const std::int64_t mm = static_cast<std::int64_t>(s.channel_count) * s.channel_count;
    if (sums_in_blocks(s.sample_count)) {
        std::vector<Ext> total_re(static_cast<std::size_t>(mm), Ext(0));
        std::vector<Ext> total_im(static_cast<std::size_t>(mm), Ext(0));
        covariance_totals(s, mre, mim, total_re.data(), total_im.data());
        for (std::int64_t q = 0; q < mm; ++q) {
            cre[q] = mean_of_total(total_re[q], n);
            cim[q] = mean_of_total(total_im[q], n);
        }
        return;
    }
    covariance_sums(s, mre, mim, cre, cim);
    for (std::int64_t q = 0; q < mm; ++q) {
        cre[q] = to_single(ext(cre[q]) / n);
        cim[q] = to_single(ext(cim[q]) / n);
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

    // 1. The means, then the covariance, all zero.  The long sums work in
    // planes of M x M block sums and totals besides, taken from the run's
    // memory here too, so that a run without room for them fails at this step.
    int err = create_cplx_vector(stats.mean, m);
    if (err == 0) err = create_cplx_matrix(stats.noise_cov, m);
    if (err == 0 && sums_in_blocks(samples.sample_count)) {
        err = reserve_array<double>(m, 2 * static_cast<std::int64_t>(m));
        if (err == 0) err = reserve_array<Ext>(m, 2 * static_cast<std::int64_t>(m));
    }
    if (err != 0) abort_with_error(err, kLineStatsArrays);

    float* mre = stats.mean.re;
    float* mim = stats.mean.im;
    float* cre = stats.noise_cov.re;
    float* cim = stats.noise_cov.im;
    const Ext n = ext(static_cast<double>(samples.sample_count));  // exact

    // 2. Channel sums.  3. Means.
    channel_means(samples, n, mre, mim);

    // 4. Covariance sums.  5. Normalisation; the diagonal is made exactly real.
    noise_covariance(samples, n, mre, mim, cre, cim);
    for (std::int64_t j = 0; j < m; ++j) cim[j * m + j] = 0.0f;

    // 6. The SNR vector.  7. SNR per channel.
    if (int e = create_zeroed_array(&stats.snr_db, m)) abort_with_error(e, kLineSnrArray);
    for (std::int64_t j = 0; j < m; ++j)
        stats.snr_db[j] = channel_snr_db(mre[j], mim[j], cre[j * m + j], cim[j * m + j], n);
    return stats;
}

}  // namespace optcomb
