// Combining the channels with the normalised weights, and the combined
// signal's mean and SNR; every formula in the extended type, every running sum
// rounded per step.
#include "combine/combining.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "combine/block_waves.h"
#include "combine/long_sums.h"
#include "combine/sample_blocks.h"
#include "combine/variance_sum.h"
#include "numeric/extended.h"

namespace optcomb {

namespace {

// One combined sample by the literal formula: y = sum_j x(j) wn_j, both
// running sums rounded to single after each channel.  Kept out of line, so
// that every caller takes the one compiled formula: which of two NaNs an
// extended product passes on depends on how the compiler fetches its operands
// (a signalling NaN met in memory loses to a quiet one, met in a register it
// wins by its larger significand), and the sign of that NaN shows in the
// result file.
template <std::int64_t kM>
__attribute__((noinline)) void combine_one_exact(const float* __restrict xr,
                                                 const float* __restrict xi,
                                                 const float* __restrict wr,
                                                 const float* __restrict wi, std::int64_t m_run,
                                                 float& yr, float& yi) {
    const std::int64_t m = kM > 0 ? kM : m_run;
    float sr = 0.0f;
    float si = 0.0f;
    for (std::int64_t j = 0; j < m; ++j) {
        const Ext r = ext(xr[j]);
        const Ext q = ext(xi[j]);
        sr = to_single((r * ext(wr[j]) + ext(sr)) - q * ext(wi[j]));
        si = to_single((q * ext(wr[j]) + ext(si)) + r * ext(wi[j]));
    }
    yr = sr;
    yi = si;
}

// Step 1 of the combining for the instants first .. first + count - 1:
// y_i = sum_j x(i,j) wn_j, both running sums rounded after each channel.
// kM > 0 fixes the channel count at compile time so the small cases unroll;
// kM = 0 takes it from the sample set.  Every y_i is the literal formula's
// value, whichever instants a call takes together.
//
// Two samples at a time in double precision.  A product of two singles is
// exact in double, so a formula (a + s) - b differs from its extended value
// only by the rounding of its two double additions, at most 2^-53 (|t| + |u|)
// together (t = a + s, u = t - b), and the extended value from the exact one by
// at most 2^-64 (|t| + |u|).  If every single within 2^-50 (|t| + |u|) of u
// rounds to the same single (the ends of that interval round alike, zero's
// sign included), the extended formula rounds to that single too.  Otherwise,
// and for any inf or NaN, which fail that test, the sample is recomputed by
// the literal formula.
template <std::int64_t kM>
void combine_samples(const SampleBlock& b, const float* __restrict wr, const float* __restrict wi,
                     float* __restrict yr, float* __restrict yi) {
    const std::int64_t m = kM > 0 ? kM : b.channel_count;
    const std::int64_t n = b.count;
    const float* const x_re = b.x_re;
    const float* const x_im = b.x_im;
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d margin = _mm_set1_pd(0x1p-50);
    // The first channel of weight 1 + 0i (the best one), if any.
    std::int64_t unit = -1;
    for (std::int64_t j = m - 1; j >= 0; --j)
        if (wr[j] == 1.0f && wi[j] == 0.0f) unit = j;
    std::int64_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const float* __restrict xr0 = x_re + i * m;
        const float* __restrict xi0 = x_im + i * m;
        __m128d sr = _mm_setzero_pd();
        __m128d si = _mm_setzero_pd();
        __m128i ok = _mm_set1_epi32(-1);
        for (std::int64_t j = 0; j < m; ++j) {
            const __m128d r =
                _mm_set_pd(static_cast<double>(xr0[m + j]), static_cast<double>(xr0[j]));
            const __m128d q =
                _mm_set_pd(static_cast<double>(xi0[m + j]), static_cast<double>(xi0[j]));
            const __m128d a = _mm_set1_pd(static_cast<double>(wr[j]));
            const __m128d b = _mm_set1_pd(static_cast<double>(wi[j]));
            // Real part: (r a + sr) - q b.  Imaginary part: (q a + si) + r b.
            const __m128d tr = _mm_add_pd(_mm_mul_pd(r, a), sr);
            const __m128d ur = _mm_sub_pd(tr, _mm_mul_pd(q, b));
            const __m128d ti = _mm_add_pd(_mm_mul_pd(q, a), si);
            const __m128d ui = _mm_add_pd(ti, _mm_mul_pd(r, b));
            if (j == unit) {
                // Weight 1 + 0i: t is the double sum of two singles, whose
                // rounding to single is the correctly rounded sum, as is the
                // extended one's; subtracting a zero changes only a zero's
                // sign, alike in both.  Only a NaN, whose payload could differ,
                // takes the literal path.
                ok = _mm_and_si128(
                    ok, _mm_castpd_si128(_mm_and_pd(_mm_cmpeq_pd(ur, ur), _mm_cmpeq_pd(ui, ui))));
            } else {
                const __m128d er = _mm_mul_pd(
                    margin, _mm_add_pd(_mm_andnot_pd(sign, tr), _mm_andnot_pd(sign, ur)));
                const __m128d ei = _mm_mul_pd(
                    margin, _mm_add_pd(_mm_andnot_pd(sign, ti), _mm_andnot_pd(sign, ui)));
                // Both ends as u - e and -((-u) - e): an exact zero keeps its sign.
                const __m128 lo = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(ur, er)),
                                                _mm_cvtpd_ps(_mm_sub_pd(ui, ei)));
                const __m128 hi =
                    _mm_xor_ps(_mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(_mm_xor_pd(ur, sign), er)),
                                             _mm_cvtpd_ps(_mm_sub_pd(_mm_xor_pd(ui, sign), ei))),
                               _mm_set1_ps(-0.0f));
                ok = _mm_and_si128(
                    ok, _mm_and_si128(_mm_castps_si128(_mm_cmpeq_ps(lo, hi)),
                                      _mm_cmpeq_epi32(_mm_castps_si128(lo), _mm_castps_si128(hi))));
            }
            // The running sums go on from the rounded singles.
            sr = _mm_cvtps_pd(_mm_cvtpd_ps(ur));
            si = _mm_cvtps_pd(_mm_cvtpd_ps(ui));
        }
        const __m128 y = _mm_movelh_ps(_mm_cvtpd_ps(sr), _mm_cvtpd_ps(si));
        alignas(16) float out[4];
        _mm_store_ps(out, y);
        yr[i] = out[0];
        yr[i + 1] = out[1];
        yi[i] = out[2];
        yi[i + 1] = out[3];
        if (_mm_movemask_epi8(ok) != 0xffff) {
            combine_one_exact<kM>(xr0, xi0, wr, wi, m, yr[i], yi[i]);
            combine_one_exact<kM>(xr0 + m, xi0 + m, wr, wi, m, yr[i + 1], yi[i + 1]);
        }
    }
    for (; i < n; ++i) combine_one_exact<kM>(x_re + i * m, x_im + i * m, wr, wi, m, yr[i], yi[i]);
}

}  // namespace

void combine_block(const SampleBlock& b, const CplxVector& norm_weights, float* yr, float* yi) {
    const float* wr = norm_weights.re;
    const float* wi = norm_weights.im;
    switch (b.channel_count) {
        case 1:
            return combine_samples<1>(b, wr, wi, yr, yi);
        case 2:
            return combine_samples<2>(b, wr, wi, yr, yi);
        case 3:
            return combine_samples<3>(b, wr, wi, yr, yi);
        case 4:
            return combine_samples<4>(b, wr, wi, yr, yi);
        default:
            return combine_samples<0>(b, wr, wi, yr, yi);
    }
}

namespace {

// The combined signal of a wave's blocks: each block made into a place of its
// own by any thread, with (for the long sums) its two double sums.
struct CombinedPlaces {
    std::vector<float> re, im;
    std::vector<double> sum_re, sum_im;
    explicit CombinedPlaces(std::int64_t wave)
        : re(static_cast<std::size_t>(wave * kCombinedBlock)),
          im(re.size()),
          sum_re(static_cast<std::size_t>(wave)),
          sum_im(sum_re.size()) {}
    float* re_of(std::int64_t slot) { return re.data() + slot * kCombinedBlock; }
    float* im_of(std::int64_t slot) { return im.data() + slot * kCombinedBlock; }
};

// The combined signal, block by block on the run's threads, and for each
// block in order use(first, count, yr, yi, sum_re, sum_im), the double sums
// those of the long sums' block.  A decoded capture's wide block comes in
// parts, made one after the other into the block's place.  With `into`, the
// signal's planes over the sample planes, a block whose signal lands only on
// samples of the waves before its own is made there at once (yr, yi then
// point into `into`); the others, whose signal would land on samples that
// their own wave still reads, are made into places of their own.
template <class Use>
void combined_blocks(const SampleSource& samples, const CplxVector& weights, bool block_sums,
                     const CplxVector& into, Use&& use) {
    const WavePlan plan = plan_waves(samples, kCombinedBlock, kCombinedBlock * 8 + 16);
    CombinedPlaces places(plan.places);
    std::vector<std::int64_t> filled(static_cast<std::size_t>(plan.places));
    std::vector<float*> made_re(static_cast<std::size_t>(plan.places));
    std::vector<float*> made_im(static_cast<std::size_t>(plan.places));
    const std::int64_t n = samples.sample_count;
    const std::int64_t m = samples.channel_count;
    // Whether block k's signal lands on samples of the waves before its own
    // alone: signal value p takes the place of sample value p, that of
    // instant p / M.
    const auto made_in_place = [&](std::int64_t k) {
        if (into.re == nullptr || m < 2) return false;
        const std::int64_t last = std::min(n, (k + 1) * kCombinedBlock) - 1;
        const std::int64_t wave_first = k / plan.wave * plan.wave * kCombinedBlock;
        return last / m < wave_first;
    };
    blocks_in_waves(
        samples, kCombinedBlock, plan,
        [&](const SampleBlock& b, std::int64_t slot, bool) {
            const std::int64_t at = b.first % kCombinedBlock;
            const auto q = static_cast<std::size_t>(slot);
            if (at == 0) {
                const bool in_place = made_in_place(b.first / kCombinedBlock);
                made_re[q] = in_place ? into.re + b.first : places.re_of(slot);
                made_im[q] = in_place ? into.im + b.first : places.im_of(slot);
                places.sum_re[slot] = places.sum_im[slot] = 0.0;
            }
            float* yr = made_re[q] + at;
            float* yi = made_im[q] + at;
            combine_block(b, weights, yr, yi);
            if (block_sums) {
                double sr = places.sum_re[slot];
                double si = places.sum_im[slot];
                for (std::int64_t k = 0; k < b.count; ++k) {
                    add_term(sr, yr[k]);
                    add_term(si, yi[k]);
                }
                places.sum_re[slot] = sr;
                places.sum_im[slot] = si;
            }
            filled[q] = at + b.count;
        },
        [&](std::int64_t block, std::int64_t slot) {
            const auto q = static_cast<std::size_t>(slot);
            use(block * kCombinedBlock, filled[q], made_re[q], made_im[q], places.sum_re[slot],
                places.sum_im[slot]);
        });
}

// 4. The variance's running sum over a signal made anew block by block.
Ext variance_of_blocks(const SampleSource& samples, const CplxVector& weights, float mean_re,
                       float mean_im) {
    const bool long_sums = sums_in_blocks(samples.sample_count);
    float v = 0.0f;
    Ext total = 0;
    VarianceBlockSums sums;
    combined_blocks(
        samples, weights, false, CplxVector{},
        [&](std::int64_t, std::int64_t count, const float* yr, const float* yi, double, double) {
            if (!long_sums) {
                v = variance_sum(yr, yi, count, mean_re, mean_im, v);
                return;
            }
            add_variance_block(yr, yi, count, mean_re, mean_im, sums);
            add_variance_block_sums(total, sums);
        });
    return long_sums ? total : ext(v);
}

// The long variance of a stored signal: its blocks' sums on the run's
// threads, added to the total in order.
Ext variance_of_stored(const CplxVector& y, std::int64_t n, float mean_re, float mean_im) {
    const SampleSource signal = planes_source(n, 1, y.re, y.im);
    const WavePlan plan = plan_waves(signal, kSumBlock, sizeof(VarianceBlockSums));
    std::vector<VarianceBlockSums> places(static_cast<std::size_t>(plan.places));
    Ext total = 0;
    blocks_in_waves(
        signal, kSumBlock, plan,
        [&](const SampleBlock& b, std::int64_t slot, bool) {
            VarianceBlockSums& sums = places[static_cast<std::size_t>(slot)];
            sums = VarianceBlockSums{};
            add_variance_block(b.x_re, b.x_im, b.count, mean_re, mean_im, sums);
        },
        [&](std::int64_t, std::int64_t slot) {
            add_variance_block_sums(total, places[static_cast<std::size_t>(slot)]);
        });
    return total;
}

}  // namespace

void for_each_combined_block(const SampleSource& samples, const CplxVector& norm_weights,
                             CombinedBlockUse use, void* context) {
    combined_blocks(samples, norm_weights, false, CplxVector{},
                    [&](std::int64_t, std::int64_t count, const float* yr, const float* yi, double,
                        double) { use(context, yr, yi, count); });
}

void combine_channels(const SampleSource& samples, CombinerResult& result, const CplxVector& y) {
    const std::int64_t n = samples.sample_count;
    const Ext en = ext(static_cast<double>(samples.sample_count));  // exact
    const bool long_sums = sums_in_blocks(n);
    static_assert(kCombinedBlock == kSumBlock, "a block of the signal is one of the long sums");

    // 1. Combined signal, with 2. the running sums of its mean, in the order of
    // i.  Stored over the sample planes: a block whose signal would take the
    // place of samples that its own wave still reads is made into a place of
    // its own and stored when its wave is done (combined_blocks).
    float single_re = 0.0f;
    float single_im = 0.0f;
    Ext total_re = 0;
    Ext total_im = 0;
    combined_blocks(samples, result.norm_weights, long_sums, y,
                    [&](std::int64_t first, std::int64_t count, const float* yr, const float* yi,
                        double sum_re, double sum_im) {
                        if (long_sums) {
                            add_block_sum(total_re, sum_re);
                            add_block_sum(total_im, sum_im);
                        } else {
                            for (std::int64_t k = 0; k < count; ++k) {
                                add_term(single_re, yr[k]);
                                add_term(single_im, yi[k]);
                            }
                        }
                        if (y.re == nullptr || yr == y.re + first) return;
                        const auto bytes = static_cast<std::size_t>(count) * sizeof(float);
                        std::memcpy(y.re + first, yr, bytes);
                        std::memcpy(y.im + first, yi, bytes);
                    });
    if (!long_sums) {
        total_re = ext(single_re);
        total_im = ext(single_im);
    }
    const float mean_re = mean_of_total(total_re, en);
    const float mean_im = mean_of_total(total_im, en);
    result.combined_mean_re = mean_re;
    result.combined_mean_im = mean_im;

    // 3. Power of the mean, rounded.
    const float s = to_single(ext(mean_re) * ext(mean_re) + ext(mean_im) * ext(mean_im));

    // 4. Variance, over the stored signal or a signal made anew.  5. Power
    // ratio.  6. dB.
    Ext v_total;
    if (y.re == nullptr)
        v_total = variance_of_blocks(samples, result.norm_weights, mean_re, mean_im);
    else if (long_sums)
        v_total = variance_of_stored(y, n, mean_re, mean_im);
    else
        v_total = ext(variance_sum(y.re, y.im, n, mean_re, mean_im));
    const float v = mean_of_total(v_total, en);
    const float x = to_single((ext(s) / ext(v)) * en);
    result.combined_snr_db = power_ratio_db(x);
}

}  // namespace optcomb
