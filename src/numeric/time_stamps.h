// Time stamps that advance by a decimal step, held as that step instead of one
// double each: a capture's stamps are mostly the texts of base + i step units
// of 10^-K seconds, and the array of N doubles would be N * 8 bytes of fresh
// memory, cleared by the system page by page.  Stamp i is then the correctly
// rounded quotient (base + i step) / 10^K, the value that reading any text
// of that decimal number gives; the stamps that do not follow the step are
// kept as pairs of value and instant in the part of the array that holds no
// stamp, and where they grow too many the later stamps are stored.
#pragma once

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "numeric/sample_set.h"

namespace optcomb {

inline constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The stamp of instant i by the step: the integer and 10^K are exact doubles
// (the integer below 2^53), so this is the correctly rounded quotient.
inline double stepped_stamp(const SteppedStamps& s, std::int64_t i) {
    return (s.base + static_cast<double>(i) * s.step) / kPowersOfTen[s.digits];
}

// The stepped stamps of instants first .. first + count - 1 into out.
inline void stepped_stamps_into(const SteppedStamps& s, std::int64_t first, std::int64_t count,
                                double* out) {
    std::int64_t k = 0;
#if defined(__SSE2__)
    // Two at a time: the same products, sums and quotients in two lanes.
    const __m128d base = _mm_set1_pd(s.base);
    const __m128d step = _mm_set1_pd(s.step);
    const __m128d scale = _mm_set1_pd(kPowersOfTen[s.digits]);
    __m128d at = _mm_set_pd(static_cast<double>(first + 1), static_cast<double>(first));
    for (; k + 2 <= count; k += 2) {
        _mm_storeu_pd(out + k, _mm_div_pd(_mm_add_pd(base, _mm_mul_pd(at, step)), scale));
        at = _mm_add_pd(at, _mm_set1_pd(2.0));
    }
#endif
    for (; k < count; ++k) out[k] = stepped_stamp(s, first + k);
}

// The r-th odd stamp (in order of instants): its instant and its value.
inline std::int64_t odd_stamp_instant(const SampleSet& samples, std::int64_t r) {
    return static_cast<std::int64_t>(samples.stamp_store[3 + 2 * r]);
}
inline double odd_stamp_value(const SampleSet& samples, std::int64_t r) {
    return samples.stamp_store[2 + 2 * r];
}

// The stamps of instants first .. first + count - 1: samples.stamp_store +
// first where the store holds every one of them, else written into room
// (count doubles).
inline const double* time_stamps_at(const SampleSet& samples, std::int64_t first,
                                    std::int64_t count, double* room) {
    const SteppedStamps& s = samples.stamps;
    if (first >= s.stepped_until) return samples.stamp_store + first;
    const std::int64_t stepped = std::min(count, s.stepped_until - first);
    stepped_stamps_into(s, first, stepped, room);
    // The first odd stamp at or after first, then those up to the step's end.
    std::int64_t low = 0;
    std::int64_t high = s.odd_count;
    while (low < high) {
        const std::int64_t mid = low + (high - low) / 2;
        if (odd_stamp_instant(samples, mid) < first)
            low = mid + 1;
        else
            high = mid;
    }
    for (std::int64_t r = low; r < s.odd_count; ++r) {
        const std::int64_t i = odd_stamp_instant(samples, r);
        if (i >= first + stepped) break;
        room[i - first] = odd_stamp_value(samples, r);
    }
    // The stamps stored behind the step's end.
    std::copy(samples.stamp_store + first + stepped, samples.stamp_store + first + count,
              room + stepped);
    return room;
}

// The stamp of instant i.
inline double time_stamp_at(const SampleSet& samples, std::int64_t i) {
    double room;
    return *time_stamps_at(samples, i, 1, &room);
}

}  // namespace optcomb
