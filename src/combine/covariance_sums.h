// The covariance sums of the channel statistics: for every pair of channels
// (j, k) the running sums over the samples, in file order, of
// (x(i,j) - m_j) * conj(x(i,k) - m_k), each product and each sum rounded.
#pragma once

#include "numeric/sample_set.h"

namespace optcomb {

// Every element of the M x M sums, each as its own running sum (cre and cim
// zero on entry).  The imaginary parts of the diagonal are left as summed.
void covariance_sums_full(const SampleSet& s, const float* mre, const float* mim, float* cre,
                          float* cim);

// The same sums computed for the upper triangle only and mirrored (the lower
// element of a pair takes the same products with the imaginary part negated,
// so its sums are exactly the conjugate), falling back to the full sums when a
// NaN makes the mirror image uncertain.  The imaginary parts of the diagonal
// are left at 0, since they are cleared after the normalisation anyway.
void covariance_sums(const SampleSet& s, const float* mre, const float* mim, float* cre,
                     float* cim);

}  // namespace optcomb
