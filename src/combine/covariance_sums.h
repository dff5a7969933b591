// The covariance sums of the channel statistics: for every pair of channels
// (j, k) the running sums over the samples, in file order, of
// (x(i,j) - m_j) * conj(x(i,k) - m_k), each product rounded; single sums for
// short captures, totals of double block sums for long ones (long_sums.h).
#pragma once

#include "numeric/extended.h"
#include "numeric/sample_source.h"

namespace optcomb {

// Every element of the M x M single sums over all instants, each as its own
// running sum (cre and cim zero on entry).  The imaginary parts of the
// diagonal are left as summed.
void covariance_sums_full(const SampleSource& s, const float* mre, const float* mim, float* cre,
                          float* cim);

// The same sums computed for the upper triangle only and mirrored (the lower
// element of a pair takes the same products with the imaginary part negated,
// so its sums are exactly the conjugate), falling back to the full sums when a
// NaN makes the mirror image uncertain.  The imaginary parts of the diagonal
// are left at 0, since they are cleared after the normalisation anyway.
void covariance_sums(const SampleSource& s, const float* mre, const float* mim, float* cre,
                     float* cim);

// The long sums: every element's total of its double block sums, element by
// element by the formula (tre and tim zero on entry).
void covariance_totals_full(const SampleSource& s, const float* mre, const float* mim, Ext* tre,
                            Ext* tim);

// The same totals by the quicker sums of the upper triangle, mirrored as
// covariance_sums mirrors its sums.
void covariance_totals(const SampleSource& s, const float* mre, const float* mim, Ext* tre,
                       Ext* tim);

}  // namespace optcomb
