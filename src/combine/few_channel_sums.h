// The covariance sums of three to eleven channels, the upper triangle, in the
// instructions of AVX2: the double arithmetic of the wide sums, four elements
// of a row side by side, each element vouched for by the same test or summed
// by the formula (covariance_elements.h).
#pragma once

#include <cstdint>

#include "numeric/sample_source.h"

namespace optcomb {

// The instants of the block added to the running upper sums in
// cre and cim (the diagonal's real parts, the strict upper triangle's both
// parts), as covariance_sums adds them before its mirror: single sums, or a
// block's double sums.  False, nothing written, where the processor lacks
// AVX2, it is not allowed (see allow_avx2_covariance_sums) or M is outside
// 3 to 11.
bool few_channel_sums(const SampleBlock& b, const float* mre, const float* mim, float* cre,
                      float* cim);
bool few_channel_sums(const SampleBlock& b, const float* mre, const float* mim, double* cre,
                      double* cim);

// The same single sums for rows first .. end - 1 alone (0 <= first < end <=
// M), where few_channel_sums_taken(M): their upper elements, and the
// diagonal's real parts of the four channels from each multiple of four
// among them; nothing else is read or written.  Rows cut into runs this way,
// one a thread, give every element exactly once, summed as few_channel_sums
// sums it.
void few_channel_rows(const SampleBlock& b, const float* mre, const float* mim, float* cre,
                      float* cim, std::int64_t first, std::int64_t end);

// Whether few_channel_sums takes the blocks of m channels.
bool few_channel_sums_taken(std::int64_t m);

// Whether covariance_sums may take the instructions of AVX2 for 3 to 11
// channels where the processor has them (the default); false keeps it to the
// baseline set, as for tests of both.  The sums are the same.
void allow_avx2_covariance_sums(bool allowed);

}  // namespace optcomb
