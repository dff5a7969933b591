// Where a run's samples come from, as the statistics and the combining take
// them: the planes of a capture read whole, or a capture that hands out the
// samples of a block of instants at a time (a recording, decoded from its
// data file into room the caller gives).  Either way the samples come in
// blocks of consecutive instants, sample index first.
#pragma once

#include <cstdint>

#include "numeric/sample_set.h"

namespace optcomb {

// The samples of instants first .. first + count - 1: channel j of instant
// first + i at x_re[i * M + j] and x_im[i * M + j].
struct SampleBlock {
    std::int64_t first = 0;
    std::int64_t count = 0;
    std::int32_t channel_count = 0;  // M
    const float* x_re = nullptr;
    const float* x_im = nullptr;
};

// Decodes the samples of instants first .. first + count - 1 of a capture
// into re and im (count * M floats each).
using BlockDecoder = void (*)(const void* capture, std::int64_t first, std::int64_t count,
                              float* re, float* im);

// Tells a capture that the instants first .. end - 1 have been read in the
// order of a pass: it may hand their pages back to the system.
using BlockRelease = void (*)(const void* capture, std::int64_t first, std::int64_t end);

struct SampleSource {
    std::int64_t sample_count = 0;   // N
    std::int32_t channel_count = 0;  // M
    // The planes of all N instants, where the capture is held whole ...
    const float* x_re = nullptr;
    const float* x_im = nullptr;
    // ... else the capture's decoder, and the instants it decodes at a time
    // (0: as many as suit the channel count).
    BlockDecoder decode = nullptr;
    const void* capture = nullptr;
    std::int64_t decode_instants = 0;
    BlockRelease release = nullptr;  // none: nothing to hand back
};

// The instants first .. end - 1 have been read (on the thread that walks the
// blocks in order, once every block before end is done).
inline void release_instants(const SampleSource& s, std::int64_t first, std::int64_t end) {
    if (s.release != nullptr) s.release(s.capture, first, end);
}

// The source of planes held whole.
inline SampleSource planes_source(std::int64_t n, std::int32_t m, const float* x_re,
                                  const float* x_im) {
    SampleSource s;
    s.sample_count = n;
    s.channel_count = m;
    s.x_re = x_re;
    s.x_im = x_im;
    return s;
}

// The source of a sample set's planes.
inline SampleSource planes_source(const SampleSet& samples) {
    return planes_source(samples.sample_count, samples.channel_count, samples.x_re, samples.x_im);
}

// Room for the samples of up to `instants` instants of a decoded capture.
struct BlockRoom {
    float* re = nullptr;
    float* im = nullptr;
    std::int64_t instants = 0;
};

// The samples of instants first .. first + count - 1 (count at most the
// room's instants where the capture is decoded): in the planes themselves,
// or decoded into room.
inline SampleBlock sample_block(const SampleSource& s, std::int64_t first, std::int64_t count,
                                const BlockRoom& room) {
    const std::int64_t m = s.channel_count;
    if (s.x_re != nullptr)
        return {first, count, s.channel_count, s.x_re + first * m, s.x_im + first * m};
    s.decode(s.capture, first, count, room.re, room.im);
    return {first, count, s.channel_count, room.re, room.im};
}

}  // namespace optcomb
