// The elements of the covariance sums by the formula itself, one instant
// and one element at a time, in the extended type: the reference of every
// quicker sum, and its fallback where a quicker sum cannot vouch for an
// element.
#pragma once

#include <cstdint>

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

}  // namespace optcomb
