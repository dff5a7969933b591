// The running sum of the combined signal's squared deviations from its mean,
// rounded per step as the variance formula rounds it.
#pragma once

#include <cstdint>

namespace optcomb {

// v_0 = 0; for every instant i: dr = yr_i - mean_re and di = yi_i - mean_im in
// double, u = dr^2 + v (pow(dr, 2.0), rounded to double), v = di^2 + u (rounded
// to single), each formula in the extended type.  Returns v_n.
float variance_sum(const float* yr, const float* yi, std::int64_t n, float mean_re, float mean_im);

// The same sum by the formula step by step alone, for comparison.
float variance_sum_literal(const float* yr, const float* yi, std::int64_t n, float mean_re,
                           float mean_im);

}  // namespace optcomb
