// The covariance sums of three to eleven channels in the instructions of
// AVX2, four elements of a row side by side.
#include "combine/few_channel_sums.h"

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "combine/covariance_elements.h"

namespace optcomb {

namespace {

bool avx2_covariance_allowed = true;

}  // namespace

#if defined(__x86_64__)

namespace {

#define OPTCOMB_AVX2 __attribute__((target("avx2")))

// Whether four elements in double (four in e, four in f) may not be rounded
// from double: one of them lies near a midpoint between singles (the 29 bits
// that a single drops near 2^28) or is a non-zero below 2^-126.  The test of
// the two-channel and the wide sums (doubtful_pairs in covariance_sums.cpp,
// which says why it suffices), eight words at a time.
OPTCOMB_AVX2 inline bool doubtful_quads(__m256d e, __m256d f) {
    const __m256i dropped = _mm256_set1_epi32(kDoubtDropped);
    const __m256i magnitude = _mm256_set1_epi32(kDoubtMagnitude);
    const __m256i shift = _mm256_set1_epi32(kDoubtShift);
    const __m256i near = _mm256_set1_epi32(kDoubtNear);
    const __m256i tiny_top = _mm256_set1_epi32(kDoubtTinyTop);
    const __m256 lo =
        _mm256_shuffle_ps(_mm256_castpd_ps(e), _mm256_castpd_ps(f), _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 hi =
        _mm256_shuffle_ps(_mm256_castpd_ps(e), _mm256_castpd_ps(f), _MM_SHUFFLE(3, 1, 3, 1));
    const __m256i low = _mm256_add_epi32(_mm256_and_si256(_mm256_castps_si256(lo), dropped), shift);
    const __m256i high =
        _mm256_add_epi32(_mm256_and_si256(_mm256_castps_si256(hi), magnitude), magnitude);
    return !_mm256_testz_si256(
        _mm256_or_si256(_mm256_cmpgt_epi32(near, low), _mm256_cmpgt_epi32(tiny_top, high)),
        _mm256_set1_epi32(-1));
}

// Four elements in double, e, rounded to single and added to four running
// sums: single sums of singles, or a block's double sums.
OPTCOMB_AVX2 inline void add_quad(float* sums, __m256d e) {
    _mm_storeu_ps(sums, _mm_add_ps(_mm_loadu_ps(sums), _mm256_cvtpd_ps(e)));
}
OPTCOMB_AVX2 inline void add_quad(double* sums, __m256d e) {
    _mm256_storeu_pd(sums,
                     _mm256_add_pd(_mm256_loadu_pd(sums), _mm256_cvtps_pd(_mm256_cvtpd_ps(e))));
}

// Instant by instant, the channel count fixed at compile time so that the
// rows unroll.  Each element e + i f = c a - d b + i (c b + d a) is taken in
// double, where the products of singles are exact, and rounded to single
// unless the test above doubts it; then the formula sums it.  The deviations
// are followed by zeros, so the lanes past a row's end hold products of
// zeros (or NaNs, which at worst send the row's valid lanes to the formula);
// their sums land in padding that is never read.
//
// kAllRows: every row; else rows first .. end - 1 alone (a part of the rows
// that one of several threads takes): their upper elements, and the
// diagonal's real parts of the four channels from each multiple of four among
// them.  Each element sums the same terms in the same order either way.
template <class Acc, std::int64_t kM, bool kAllRows>
OPTCOMB_AVX2 void upper_sums(const SampleBlock& b, const float* mre, const float* mim, Acc* cre,
                             Acc* cim, std::int64_t first, std::int64_t end) {
    if constexpr (kAllRows) {
        first = 0;
        end = kM;
    }
    // The diagonal's quads that these rows take.
    const std::int64_t diag_first = (first + 3) / 4 * 4;
    const std::int64_t diag_end = end;
    // A row of sums, and an instant's deviations, with room for the lanes past
    // its end.  The deviations of a block of instants are made before any of
    // them is summed, so that their loads never wait for the stores.
    constexpr std::int64_t kRow = (kM + 3 + 3) / 4 * 4;
    constexpr std::int64_t kBlock = 128;
    alignas(32) Acc sum_re[kM * kRow] = {};
    alignas(32) Acc sum_im[kM * kRow] = {};
    alignas(32) Acc diag[kRow] = {};
    alignas(32) float block_re[kBlock * kRow] = {};
    alignas(32) float block_im[kBlock * kRow] = {};
    alignas(32) float block_conj[kBlock * kRow] = {};
    for (std::int64_t q = diag_first; q < diag_end; q += 4)
        for (std::int64_t j = q; j < q + 4 && j < kM; ++j) diag[j] = cre[j * kM + j];
    for (std::int64_t j = first; j < end; ++j) {
        for (std::int64_t k = j + 1; k < kM; ++k) {
            sum_re[j * kRow + k] = cre[j * kM + k];
            sum_im[j * kRow + k] = cim[j * kM + k];
        }
    }
    // Four singles from p on, widened.
#define OPTCOMB_QUAD(p) _mm256_cvtps_pd(_mm_loadu_ps(p))
    for (std::int64_t at = 0; at < b.count; at += kBlock) {
        const std::int64_t block = b.count - at < kBlock ? b.count - at : kBlock;
        deviation_rows(b.x_re + at * kM, b.x_im + at * kM, mre, mim, block, kM, kRow,
                       Deviations{block_re, block_im, block_conj});
        for (std::int64_t i = 0; i < block; ++i) {
            float* const dev_re = block_re + i * kRow;
            float* const dev_im = block_im + i * kRow;
            float* const dev_conj = block_conj + i * kRow;
            const Deviations dev{dev_re, dev_im, dev_conj};
            // The diagonal's real parts, four channels at a time: c a - d b.
            for (std::int64_t j = diag_first; j < diag_end; j += 4) {
                const __m256d a = OPTCOMB_QUAD(dev_re + j);
                const __m256d b = OPTCOMB_QUAD(dev_im + j);
                const __m256d d = OPTCOMB_QUAD(dev_conj + j);
                const __m256d e = _mm256_sub_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(d, b));
                if (doubtful_quads(e, e)) [[unlikely]] {
                    for (std::int64_t q = j; q < j + 4 && q < kM; ++q)
                        add_real_product(dev, q, q, diag[q]);
                    continue;
                }
                add_quad(diag + j, e);
            }
            // The rows' upper elements, four at a time.
            for (std::int64_t j = first; j < end && j + 1 < kM; ++j) {
                const __m256d a = _mm256_set1_pd(static_cast<double>(dev_re[j]));
                const __m256d b = _mm256_set1_pd(static_cast<double>(dev_im[j]));
                Acc* const row_re = sum_re + j * kRow;
                Acc* const row_im = sum_im + j * kRow;
                for (std::int64_t k = j + 1; k < kM; k += 4) {
                    const __m256d c = OPTCOMB_QUAD(dev_re + k);
                    const __m256d d = OPTCOMB_QUAD(dev_conj + k);
                    // 3. e = c a - d b and f = c b + d a.
                    const __m256d e = _mm256_sub_pd(_mm256_mul_pd(c, a), _mm256_mul_pd(d, b));
                    const __m256d f = _mm256_add_pd(_mm256_mul_pd(c, b), _mm256_mul_pd(d, a));
                    if (doubtful_quads(e, f)) [[unlikely]] {
                        for (std::int64_t q = k; q < k + 4 && q < kM; ++q) {
                            add_real_product(dev, j, q, row_re[q]);
                            add_imag_product(dev, j, q, row_im[q]);
                        }
                        continue;
                    }
                    // 4. The running sums.
                    add_quad(row_re + k, e);
                    add_quad(row_im + k, f);
                }
            }
        }
    }
    for (std::int64_t q = diag_first; q < diag_end; q += 4)
        for (std::int64_t j = q; j < q + 4 && j < kM; ++j) cre[j * kM + j] = diag[j];
    for (std::int64_t j = first; j < end; ++j) {
        for (std::int64_t k = j + 1; k < kM; ++k) {
            cre[j * kM + k] = sum_re[j * kRow + k];
            cim[j * kM + k] = sum_im[j * kRow + k];
        }
    }
}
#undef OPTCOMB_QUAD

bool avx2_sums_allowed(std::int64_t m) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && avx2_covariance_allowed && m >= 3 && m <= 11;
}

// The sums for 3 to 11 channels, by channel count.
template <class Acc, bool kAllRows>
bool sums_by_count(const SampleBlock& b, const float* mre, const float* mim, Acc* cre, Acc* cim,
                   std::int64_t first, std::int64_t end) {
    const std::int64_t m = b.channel_count;
    if (!avx2_sums_allowed(m)) return false;
    using UpperSums = void (*)(const SampleBlock&, const float*, const float*, Acc*, Acc*,
                               std::int64_t, std::int64_t);
    static constexpr UpperSums kByCount[] = {
        upper_sums<Acc, 3, kAllRows>, upper_sums<Acc, 4, kAllRows>,  upper_sums<Acc, 5, kAllRows>,
        upper_sums<Acc, 6, kAllRows>, upper_sums<Acc, 7, kAllRows>,  upper_sums<Acc, 8, kAllRows>,
        upper_sums<Acc, 9, kAllRows>, upper_sums<Acc, 10, kAllRows>, upper_sums<Acc, 11, kAllRows>};
    kByCount[m - 3](b, mre, mim, cre, cim, first, end);
    return true;
}

}  // namespace

bool few_channel_sums(const SampleBlock& b, const float* mre, const float* mim, float* cre,
                      float* cim) {
    return sums_by_count<float, true>(b, mre, mim, cre, cim, 0, 0);
}

bool few_channel_sums(const SampleBlock& b, const float* mre, const float* mim, double* cre,
                      double* cim) {
    return sums_by_count<double, true>(b, mre, mim, cre, cim, 0, 0);
}

void few_channel_rows(const SampleBlock& b, const float* mre, const float* mim, float* cre,
                      float* cim, std::int64_t first, std::int64_t end) {
    sums_by_count<float, false>(b, mre, mim, cre, cim, first, end);
}

bool few_channel_sums_taken(std::int64_t m) {
    return avx2_sums_allowed(m);
}

#else

bool few_channel_sums(const SampleBlock&, const float*, const float*, float*, float*) {
    return false;
}

bool few_channel_sums(const SampleBlock&, const float*, const float*, double*, double*) {
    return false;
}

void few_channel_rows(const SampleBlock&, const float*, const float*, float*, float*, std::int64_t,
                      std::int64_t) {}

bool few_channel_sums_taken(std::int64_t) {
    return false;
}

#endif

void allow_avx2_covariance_sums(bool allowed) {
    avx2_covariance_allowed = allowed;
}

}  // namespace optcomb
