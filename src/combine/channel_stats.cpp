// Channel statistics: means, noise covariance and per-channel SNR, each value
// evaluated in the extended type and rounded to single precision where stored;
// every running sum sees the samples in file order (single sums, or the long
// sums of long_sums.h).
#include "combine/channel_stats.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "combine/block_waves.h"
#include "combine/covariance_sums.h"
#include "combine/long_sums.h"
#include "combine/sample_blocks.h"
#include "exit/error_numbers.h"
#include "exit/exit_steps.h"
#include "numeric/extended.h"
#include "numeric/zeroed_array.h"

namespace optcomb {

namespace {

// Step 2: channel sums, sample by sample in file order, of a block's
// instants, into each channel's running sums: the single sums (the mean
// planes themselves, zero-filled at creation, so they start at +0) or the
// double sums of the current block of the long sums (long_sums.h).
template <class Sum>
void accumulate_channel_sums(const SampleBlock& b, Sum* __restrict re, Sum* __restrict im) {
    const std::int64_t m = b.channel_count;
    for (std::int64_t i = 0; i < b.count; ++i) {
        const float* __restrict rr = b.x_re + i * m;
        const float* __restrict ri = b.x_im + i * m;
        for (std::int64_t j = 0; j < m; ++j) {
            add_term(re[j], rr[j]);
            add_term(im[j], ri[j]);
        }
    }
}

// The same sums for a channel count fixed at compile time, held in registers
// rather than in memory between instants.
template <std::int64_t kM, class Sum>
void accumulate_channel_sums_of(const SampleBlock& b, Sum* __restrict re, Sum* __restrict im) {
    const float* __restrict xr = b.x_re;
    const float* __restrict xi = b.x_im;
    Sum sr[kM];
    Sum si[kM];
    for (std::int64_t j = 0; j < kM; ++j) {
        sr[j] = re[j];
        si[j] = im[j];
    }
    for (std::int64_t i = 0; i < b.count; ++i) {
        for (std::int64_t j = 0; j < kM; ++j) {
            add_term(sr[j], xr[i * kM + j]);
            add_term(si[j], xi[i * kM + j]);
        }
    }
    for (std::int64_t j = 0; j < kM; ++j) {
        re[j] = sr[j];
        im[j] = si[j];
    }
}

// Two channels' double sums side by side: the same double additions.
void accumulate_two_channel_doubles(const SampleBlock& b, double* re, double* im) {
    __m128d sum_re = _mm_loadu_pd(re);
    __m128d sum_im = _mm_loadu_pd(im);
    const auto pair = [](const float* p) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    };
    for (std::int64_t i = 0; i < b.count; ++i) {
        sum_re = _mm_add_pd(sum_re, pair(b.x_re + 2 * i));
        sum_im = _mm_add_pd(sum_im, pair(b.x_im + 2 * i));
    }
    _mm_storeu_pd(re, sum_re);
    _mm_storeu_pd(im, sum_im);
}

template <class Sum>
void add_channel_sums(const SampleBlock& b, Sum* re, Sum* im) {
    switch (b.channel_count) {
        case 1:
            return accumulate_channel_sums_of<1>(b, re, im);
        case 2:
            if constexpr (std::is_same_v<Sum, double>)
                return accumulate_two_channel_doubles(b, re, im);
            else
                return accumulate_channel_sums_of<2>(b, re, im);
        case 3:
            return accumulate_channel_sums_of<3>(b, re, im);
        case 4:
            return accumulate_channel_sums_of<4>(b, re, im);
        default:
            return accumulate_channel_sums(b, re, im);
    }
}

// Steps 2 and 3 for a long capture: block by block, each channel's double
// sums of its samples added to the channel's totals in the order of the
// blocks (the blocks of a wave summed on the run's threads, each into a
// place of its own), then the means from the totals.
void long_channel_means(const SampleSource& s, Ext n, float* mre, float* mim) {
    const std::int64_t m = s.channel_count;
    const auto planes = static_cast<std::size_t>(m);
    const WavePlan plan = plan_waves(s, kSumBlock, 2 * planes * sizeof(double));
    std::vector<double> places(2 * planes * static_cast<std::size_t>(plan.places));
    std::vector<Ext> total_re(planes, Ext(0));
    std::vector<Ext> total_im(planes, Ext(0));
    const auto place = [&](std::int64_t slot) {
        return places.data() + 2 * planes * static_cast<std::size_t>(slot);
    };
    blocks_in_waves(
        s, kSumBlock, plan,
        [&](const SampleBlock& b, std::int64_t slot, bool) {
            double* const block_re = place(slot);
            if (b.first % kSumBlock == 0) std::fill(block_re, block_re + 2 * planes, 0.0);
            add_channel_sums(b, block_re, block_re + planes);
        },
        [&](std::int64_t, std::int64_t slot) {
            const double* const block_re = place(slot);
            for (std::size_t j = 0; j < planes; ++j) {
                add_block_sum(total_re[j], block_re[j]);
                add_block_sum(total_im[j], block_re[planes + j]);
            }
        });
    for (std::size_t j = 0; j < planes; ++j) {
        mre[j] = mean_of_total(total_re[j], n);
        mim[j] = mean_of_total(total_im[j], n);
    }
}

// Steps 2 and 3: the means, from single sums or from the long sums.
void channel_means(const SampleSource& s, Ext n, float* mre, float* mim) {
    if (sums_in_blocks(s.sample_count)) return long_channel_means(s, n, mre, mim);
    for_each_block(s, s.sample_count,
                   [&](const SampleBlock& b, bool) { add_channel_sums(b, mre, mim); });
    for (std::int32_t j = 0; j < s.channel_count; ++j) {
        mre[j] = mean_of_total(ext(mre[j]), n);
        mim[j] = mean_of_total(ext(mim[j]), n);
    }
}

// Steps 4 and 5 up to the diagonal's imaginary parts: the covariance sums,
// single or long, divided by N.
void noise_covariance(const SampleSource& s, Ext n, const float* mre, const float* mim, float* cre,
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
        cre[q] = mean_of_total(ext(cre[q]), n);
        cim[q] = mean_of_total(ext(cim[q]), n);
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

ChannelStats compute_channel_stats(const SampleSource& samples) {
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
