// The running sum of the combined signal's squared deviations from its mean,
// rounded per step as the variance formula rounds it, or held in blocks for a
// long capture.
#pragma once

#include <cstdint>

#include "numeric/extended.h"

namespace optcomb {

// v_0 = 0; for every instant i: dr = yr_i - mean_re and di = yi_i - mean_im in
// double, u = dr^2 + v (pow(dr, 2.0), rounded to double), v = di^2 + u (rounded
// to single), each formula in the extended type.  Returns v_n.
// v is the sum of the instants before these (0 for the first): the sum may
// be taken a block of instants at a time.
float variance_sum(const float* yr, const float* yi, std::int64_t n, float mean_re, float mean_im,
                   float v = 0.0f);

// The same sum by the formula step by step alone, for comparison.
float variance_sum_literal(const float* yr, const float* yi, std::int64_t n, float mean_re,
                           float mean_im);

// The long sums (long_sums.h), for a capture whose sums are held in blocks:
// in double precision, dr = yr_i - mean_re and di = yi_i - mean_im, and block
// by block the double sum of the dr * dr and that of the di * di, each added
// to the extended total in that order.  (The squares of the short sum are the
// library's pow, which leaves an exact midpoint between doubles, frequent
// among squares of single differences, to either side; the products are
// correctly rounded and as fast as the sums.)  Returns the total.
Ext variance_total(const float* yr, const float* yi, std::int64_t n, float mean_re, float mean_im);

// The same total by the formula step by step alone, for comparison.
Ext variance_total_literal(const float* yr, const float* yi, std::int64_t n, float mean_re,
                           float mean_im);

// The same sums a part of a block of the long sums at a time: count instants
// added to the block's two double sums; then, once its last instant is in,
// the block's sums added to the total (and cleared).
struct VarianceBlockSums {
    double re = 0.0;
    double im = 0.0;
};
void add_variance_block(const float* yr, const float* yi, std::int64_t count, float mean_re,
                        float mean_im, VarianceBlockSums& sums);
void add_variance_block_sums(Ext& total, VarianceBlockSums& sums);

}  // namespace optcomb
