// The samples of one run: N time stamps and N x M complex samples after the
// frequency shift, sample index first (sample i, channel j at i * M + j).
#pragma once

#include <cstdint>

namespace optcomb {

struct SampleSet {
    std::int32_t sample_count = 0;   // N, the number of lines of the file
    std::int32_t channel_count = 0;  // M
    double* t = nullptr;             // N time stamps
    float* x_re = nullptr;           // N * M real parts
    float* x_im = nullptr;           // N * M imaginary parts
};

}  // namespace optcomb
