// Covariance sums: the full element-by-element sums, and the quicker sums of
// the upper triangle mirrored into the lower one.
#include "combine/covariance_sums.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "combine/extended.h"

namespace optcomb {

namespace {

// The extended-precision products cannot be vectorised; packing their
// results into vectors for the sums only costs time (clang does it otherwise).
#if defined(__clang__)
#define OPTCOMB_SCALAR_LOOP _Pragma("clang loop vectorize(disable) interleave(disable)")
#else
#define OPTCOMB_SCALAR_LOOP
#endif

// The deviations of one sample instant: a_j = Re x - Re m (also c_j),
// b_j = Im x - Im m, and d_j = Im m - Im x, each rounded.
struct Deviations {
    float* re;
    float* im;
    float* conj_im;
};

inline void deviations_of(const float* __restrict xr, const float* __restrict xi,
                          const float* __restrict mre, const float* __restrict mim,
                          std::int64_t m, const Deviations& dev) {
    for (std::int64_t j = 0; j < m; ++j) {
        dev.re[j] = to_single(ext(xr[j]) - ext(mre[j]));
        dev.im[j] = to_single(ext(xi[j]) - ext(mim[j]));
        dev.conj_im[j] = to_single(ext(mim[j]) - ext(xi[j]));
    }
}

// Element (j, k) of one instant: e + i f = (c + i d) (a + i b), then both
// running sums rounded after the addition.
inline void add_real_product(const Deviations& dev, std::int64_t j, std::int64_t k, float& sum) {
    const Ext a = ext(dev.re[j]);
    const Ext b = ext(dev.im[j]);
    const Ext c = ext(dev.re[k]);
    const Ext d = ext(dev.conj_im[k]);
    const float e = to_single(c * a - d * b);
    sum = to_single(ext(sum) + ext(e));
}

inline void add_imag_product(const Deviations& dev, std::int64_t j, std::int64_t k, float& sum) {
    const Ext a = ext(dev.re[j]);
    const Ext b = ext(dev.im[j]);
    const Ext c = ext(dev.re[k]);
    const Ext d = ext(dev.conj_im[k]);
    const float f = to_single(c * b + d * a);
    sum = to_single(ext(sum) + ext(f));
}

// kM > 0 fixes the channel count at compile time so the small cases unroll;
// kM = 0 takes it from the sample set.  upper_only: the upper triangle of the
// real sums (diagonal included) and the strict upper triangle of the
// imaginary sums; otherwise every element.
template <std::int64_t kM, bool upper_only>
void sums_over_samples(const SampleSet& s, const float* __restrict mre, const float* __restrict mim,
                       const Deviations& dev, float* __restrict cre, float* __restrict cim) {
    const std::int64_t n = s.sample_count;
    const std::int64_t m = kM > 0 ? kM : s.channel_count;
    for (std::int64_t i = 0; i < n; ++i) {
        deviations_of(s.x_re + i * m, s.x_im + i * m, mre, mim, m, dev);
        for (std::int64_t j = 0; j < m; ++j) {
            float* __restrict row_re = cre + j * m;
            float* __restrict row_im = cim + j * m;
            if (upper_only) {
                add_real_product(dev, j, j, row_re[j]);
                OPTCOMB_SCALAR_LOOP
                for (std::int64_t k = j + 1; k < m; ++k) {
                    add_real_product(dev, j, k, row_re[k]);
                    add_imag_product(dev, j, k, row_im[k]);
                }
            } else {
                OPTCOMB_SCALAR_LOOP
                for (std::int64_t k = 0; k < m; ++k) {
                    add_real_product(dev, j, k, row_re[k]);
                    add_imag_product(dev, j, k, row_im[k]);
                }
            }
        }
    }
}

template <bool upper_only>
void sums_over_samples(const SampleSet& s, const float* mre, const float* mim, float* cre,
                       float* cim) {
    const std::int64_t m = s.channel_count;
    std::vector<float> work(static_cast<std::size_t>(3 * m));
    const Deviations dev{work.data(), work.data() + m, work.data() + 2 * m};
    switch (m) {
    case 1: return sums_over_samples<1, upper_only>(s, mre, mim, dev, cre, cim);
    case 2: return sums_over_samples<2, upper_only>(s, mre, mim, dev, cre, cim);
    case 3: return sums_over_samples<3, upper_only>(s, mre, mim, dev, cre, cim);
    case 4: return sums_over_samples<4, upper_only>(s, mre, mim, dev, cre, cim);
    default: return sums_over_samples<0, upper_only>(s, mre, mim, dev, cre, cim);
    }
}

}  // namespace

void covariance_sums_full(const SampleSet& s, const float* mre, const float* mim, float* cre,
                          float* cim) {
    sums_over_samples<false>(s, mre, mim, cre, cim);
}

void covariance_sums(const SampleSet& s, const float* mre, const float* mim, float* cre,
                     float* cim) {
    const std::int64_t m = s.channel_count;
    sums_over_samples<true>(s, mre, mim, cre, cim);
    // The lower element (k, j) adds, instant by instant, the same real product
    // and the negated imaginary product (zero signs aside).  Rounding to
    // nearest is symmetric and a sum that starts at +0 never becomes -0, so
    // its sums are exactly Re and, where not zero, -Im of (j, k); zero stays +0.
    // Only a NaN breaks this (its sign follows the operations, not the
    // symmetry): then every element is summed on its own.
    for (std::int64_t j = 0; j < m; ++j) {
        for (std::int64_t k = j; k < m; ++k) {
            if (std::isnan(cre[j * m + k]) || std::isnan(cim[j * m + k])) {
                const std::size_t bytes = static_cast<std::size_t>(m * m) * sizeof(float);
                std::memset(cre, 0, bytes);
                std::memset(cim, 0, bytes);
                covariance_sums_full(s, mre, mim, cre, cim);
                return;
            }
        }
    }
    for (std::int64_t j = 0; j < m; ++j) {
        for (std::int64_t k = j + 1; k < m; ++k) {
            cre[k * m + j] = cre[j * m + k];
            const float im = cim[j * m + k];
            cim[k * m + j] = im == 0.0f ? 0.0f : -im;
        }
    }
}

}  // namespace optcomb
