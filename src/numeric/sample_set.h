// The samples of one run: N time stamps and N x M complex samples after the
// frequency shift, sample index first (sample i, channel j at i * M + j).
#pragma once

#include <cstdint>

namespace optcomb {

// Time stamps held as a decimal step (see time_stamps.h): stamp i below
// stepped_until is (base + i step) / 10^digits unless i is among the odd
// ones, and from stepped_until on every stamp is stored in stamp_store.  The
// odd stamps are kept in the part of the store that holds no stamp: the r-th
// (in order of i) as the pair store[2 + 2r] (its value) and store[3 + 2r] (i,
// as a double), all of them below stepped_until.
struct SteppedStamps {
    bool on = false;                 // the stamps being read are matched against the step
    double base = 0.0;               // an integer below 2^53
    double step = 0.0;               // an integer: base + i step stays below 2^53
    unsigned digits = 0;             // K, at most 15
    std::int64_t room = 0;           // doubles of the store; 0 when no step may be held
    std::int64_t stepped_until = 0;  // 0: every stamp is stored
    std::int64_t odd_count = 0;
};

struct SampleSet {
    std::int32_t sample_count = 0;   // N, the number of lines of the file
    std::int32_t channel_count = 0;  // M
    float* x_re = nullptr;           // N * M real parts
    float* x_im = nullptr;           // N * M imaginary parts
    // The time stamps, which are read only through time_stamps_at and
    // time_stamp_at (time_stamps.h): stamp_store holds room for N doubles,
    // every stamp where none is held as a step, and else those from
    // stamps.stepped_until on and the odd ones (see SteppedStamps).
    double* stamp_store = nullptr;
    SteppedStamps stamps;
};

}  // namespace optcomb
