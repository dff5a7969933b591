// The samples of one run: N time stamps and N x M complex samples after the
// frequency shift, sample index first (sample i, channel j at i * M + j).
#pragma once

#include <cstdint>

namespace optcomb {

// Time stamps held as a decimal step (see time_stamps.h): with on, stamp i
// is (base + i step) / 10^digits unless i is among the odd ones, whose stamps
// are listed in order of i.
struct SteppedStamps {
    bool on = false;
    double base = 0.0;    // an integer below 2^53
    double step = 0.0;    // an integer: base + i step stays below 2^53
    unsigned digits = 0;  // K, at most 15
    std::int32_t* odd_index = nullptr;
    double* odd_value = nullptr;
    std::int64_t odd_count = 0;
    std::int64_t odd_room = 0;
};

struct SampleSet {
    std::int32_t sample_count = 0;   // N, the number of lines of the file
    std::int32_t channel_count = 0;  // M
    double* t = nullptr;             // N time stamps (but see stamps)
    float* x_re = nullptr;           // N * M real parts
    float* x_im = nullptr;           // N * M imaginary parts
    // Where stamps.on, t holds none of the stamps but the first two; they
    // are had through time_stamps_at (time_stamps.h).
    SteppedStamps stamps;
};

}  // namespace optcomb
