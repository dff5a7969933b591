// What the covariance sums share: the elements by the formula itself, one
// instant and one element at a time in the extended type (the reference of
// every quicker sum, and its fallback where it cannot vouch for an element)
// added to a single or a block's double sum, the words of the quicker sums' midpoint test, and the
// deviations of a block of instants.
#pragma once

#include <cstdint>

#include "combine/long_sums.h"
#include "numeric/extended.h"

namespace optcomb {

// The deviations of one sample instant: a_j = Re x - Re m (also c_j),
// b_j = Im x - Im m, and d_j = Im m - Im x, each rounded.
struct Deviations {
    float* re;
    float* im;
    float* conj_im;
};

inline void deviations_of(const float* __restrict xr, const float* __restrict xi,
                          const float* __restrict mre, const float* __restrict mim, std::int64_t m,
                          const Deviations& dev) {
    for (std::int64_t j = 0; j < m; ++j) {
        dev.re[j] = to_single(ext(xr[j]) - ext(mre[j]));
        dev.im[j] = to_single(ext(xi[j]) - ext(mim[j]));
        dev.conj_im[j] = to_single(ext(mim[j]) - ext(xi[j]));
    }
}

// Element (j, k) of one instant: e + i f = (c + i d) (a + i b), each part
// rounded to single.
inline float real_product(const Deviations& dev, std::int64_t j, std::int64_t k) {
    const Ext a = ext(dev.re[j]);
    const Ext b = ext(dev.im[j]);
    const Ext c = ext(dev.re[k]);
    const Ext d = ext(dev.conj_im[k]);
    return to_single(c * a - d * b);
}

inline float imag_product(const Deviations& dev, std::int64_t j, std::int64_t k) {
    const Ext a = ext(dev.re[j]);
    const Ext b = ext(dev.im[j]);
    const Ext c = ext(dev.re[k]);
    const Ext d = ext(dev.conj_im[k]);
    return to_single(c * b + d * a);
}

// The part added to its running sum: a single (the short sums) or a block's
// double sum (the long sums, long_sums.h).
template <class Acc>
inline void add_real_product(const Deviations& dev, std::int64_t j, std::int64_t k, Acc& sum) {
    add_term(sum, real_product(dev, j, k));
}

template <class Acc>
inline void add_imag_product(const Deviations& dev, std::int64_t j, std::int64_t k, Acc& sum) {
    add_term(sum, imag_product(dev, j, k));
}

// The words of the test whether an element in double may be rounded to
// single from double (doubtful_pairs in covariance_sums.cpp, which says why):
// the low word's 29 dropped bits, shifted so that those within 2 of 2^28
// fall below kDoubtNear; the high word's magnitude, shifted so that those of
// a non-zero below 2^-126 fall below kDoubtTinyTop.  Signed comparisons.
inline constexpr std::int32_t kDoubtDropped = 0x1FFFFFFF;
inline constexpr std::int32_t kDoubtMagnitude = 0x7FFFFFFF;
inline constexpr std::int32_t kDoubtShift =
    static_cast<std::int32_t>(0x80000000u - (0x10000000u - 2));
inline constexpr std::int32_t kDoubtNear = INT32_MIN + 5;
inline constexpr std::int32_t kDoubtTinyTop =
    static_cast<std::int32_t>(0x80000000u + ((1023u - 126u) << 20) - 1u);

// 1. and 2. of each element for count instants of m channels, their
// samples from xr and xi on: their deviations, single differences (a single
// difference rounded from extended precision is the correctly rounded one),
// into rows of `stride` floats, one row an instant.
inline void deviation_rows(const float* xr, const float* xi, const float* mre, const float* mim,
                           std::int64_t count, std::int64_t m, std::int64_t stride,
                           const Deviations& rows) {
    for (std::int64_t i = 0; i < count; ++i) {
        const float* r = xr + i * m;
        const float* q = xi + i * m;
        for (std::int64_t j = 0; j < m; ++j) {
            rows.re[i * stride + j] = r[j] - mre[j];
            rows.im[i * stride + j] = q[j] - mim[j];
            rows.conj_im[i * stride + j] = mim[j] - q[j];
        }
    }
}

}  // namespace optcomb
