// Time stamps that advance by a decimal step, held as that step instead of one
// double each: a capture's stamps are mostly the texts of base + i step units
// of 10^-K seconds, and the array of N doubles would be N * 8 bytes of fresh
// memory, cleared by the system page by page.  Stamp i is then the correctly
// rounded quotient (base + i step) / 10^K, the value that reading any text
// of that decimal number gives; the stamps that do not follow the step are
// kept in a list of their own.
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

// The stamps of instants first .. first + count - 1: samples.t + first where
// the set holds every stamp, else written into room (count doubles).
inline const double* time_stamps_at(const SampleSet& samples, std::int64_t first,
                                    std::int64_t count, double* room) {
    const SteppedStamps& s = samples.stamps;
    if (!s.on) return samples.t + first;
    std::int64_t k = 0;
#if defined(__SSE2__)
    // Two at a time: the same products, sums and quotients in two lanes.
    const __m128d base = _mm_set1_pd(s.base);
    const __m128d step = _mm_set1_pd(s.step);
    const __m128d scale = _mm_set1_pd(kPowersOfTen[s.digits]);
    __m128d at = _mm_set_pd(static_cast<double>(first + 1), static_cast<double>(first));
    for (; k + 2 <= count; k += 2) {
        _mm_storeu_pd(room + k, _mm_div_pd(_mm_add_pd(base, _mm_mul_pd(at, step)), scale));
        at = _mm_add_pd(at, _mm_set1_pd(2.0));
    }
#endif
    for (; k < count; ++k) room[k] = stepped_stamp(s, first + k);
    const std::int32_t* const odd_begin = s.odd_index;
    const std::int32_t* const odd_end = odd_begin + s.odd_count;
    for (const std::int32_t* q = std::lower_bound(odd_begin, odd_end, first);
         q != odd_end && *q < first + count; ++q)
        room[*q - first] = s.odd_value[q - odd_begin];
    return room;
}

}  // namespace optcomb
