// How the running sums of the statistics and the combining are held: in
// single precision for captures of up to 2^20 instants, in blocks beyond.
//
// A single running sum stalls once it is about 2^24 times its terms (each
// addition is rounded to a single), which a capture of tens of millions of
// instants reaches.  So past kSingleSumInstants instants every running sum
// (channel sums, covariance sums, the combined signal's mean and variance)
// is held in blocks:
//   1. the instants are cut into blocks of kSumBlock, from instant 0 on;
//   2. within a block a sum adds its terms in the order of the instants in
//      double precision, each addition an IEEE double addition (rounded once
//      to double), starting from +0;
//   3. the blocks' sums are added in the order of the blocks in the extended
//      type, starting from +0;
//   4. the total is divided by N in the extended type and rounded to single
//      where the value is stored, as the short sums are.
// The terms are those of the short sums (the samples, the covariance
// products rounded to single), but for the variance, whose squared
// deviations are double products (variance_sum.h says why); every value
// depends only on the order of the instants, however the blocks are computed.
//
// Error: a block's double sum is off by at most 4095 * 2^-53 of the sum of
// its terms' magnitudes, and the extended sum of the at most 2^19 blocks of
// 2^31 instants adds 2^20 * 2^-64 (two sums a block for the variance); so
// every total is within 5e-13 of the sum of its terms' magnitudes.  That is
// a relative error below 5e-13 for the sums whose terms share a sign (a
// covariance diagonal, the variance), and for the others (the mean of a
// noise, the covariance of uncorrelated channels) an error below the single
// rounding of the stored value while the sum stays above 10^-5 of its terms'
// magnitudes (the mean of a noise over 10^9 instants is about 3 * 10^-5 of
// them).
#pragma once

#include <cstdint>

#include "numeric/extended.h"

namespace optcomb {

// Up to this many instants the running sums are singles.
inline constexpr std::int64_t kSingleSumInstants = std::int64_t{1} << 20;

// The instants of one block of the long sums.
inline constexpr std::int64_t kSumBlock = 4096;

// Whether the running sums of N instants are held in blocks.
inline constexpr bool sums_in_blocks(std::int64_t n) {
    return n > kSingleSumInstants;
}

// The instants of the block that begins at instant first (a multiple of
// kSumBlock) among n.
inline constexpr std::int64_t sum_block_count(std::int64_t first, std::int64_t n) {
    return n - first < kSumBlock ? n - first : kSumBlock;
}

// 2. A term added to a running sum: a single sum rounds the addition to
// single (the extended sum of two singles rounds to the correctly rounded
// single sum), a block's double sum rounds it to double.
inline void add_term(float& sum, float term) {
    sum = to_single(ext(sum) + ext(term));
}
inline void add_term(double& sum, float term) {
    sum = sum + static_cast<double>(term);
}
inline void add_term(double& sum, double term) {
    sum = sum + term;
}

// 3. One block's sum added to the total of the blocks before it.
inline void add_block_sum(Ext& total, double block_sum) {
    total = total + ext(block_sum);
}

// 4. A total divided by the number of instants, rounded to single.
inline float mean_of_total(Ext total, Ext n) {
    return to_single(total / n);
}

}  // namespace optcomb
